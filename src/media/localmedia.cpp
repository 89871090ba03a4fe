#include "media/localmedia.h"

namespace Studio {

LocalMedia::LocalMedia(EditSession* owner, QObject* parent)
    : QObject(parent)
    , session(owner)
{
}

LocalMedia::~LocalMedia() = default;

void LocalMedia::enqueue(const QString&, const QString&)
{
    // pending: copying remote files; until then every asset is read where it is
}

} // namespace Studio
