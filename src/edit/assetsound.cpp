#include "edit/timeline.h"

#include "document/cliptime.h"
#include "document/jsonread.h"
#include "media/audioanalyzer.h"
#include "media/envelope.h"
#include "project/editsession.h"

namespace Studio {

std::shared_ptr<const Envelope> Timeline::envelopeForAsset(const QString& assetId, bool wait) const
{
    // An asset without sound is never handed to the analyser.
    const QJsonObject asset = assetById(session.document(), assetId);
    if (asset.value("hasAudio") != QJsonValue(true))
        return nullptr;
    return AudioAnalyzer::instance()->envelope(json::readText(asset.value("path")), wait);
}

} // namespace Studio
