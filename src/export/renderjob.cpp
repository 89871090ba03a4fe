#include "export/renderjob.h"

#include <QDebug>

namespace Studio {

int renderJob(const QString& jobFolder)
{
    // pending: the whole render worker (request, offscreen scene, frame loop,
    // encoder, audio and loudness passes, job status)
    qWarning().noquote() << "render job refused: this build has no export worker yet (job folder:" << jobFolder
                         << ")";
    return 1;
}

} // namespace Studio
