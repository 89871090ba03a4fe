#include "media/localmedia.h"

namespace Studio {

LocalMedia::LocalMedia(Project* owner, QObject* parent)
    : QObject(parent)
    , project(owner)
{
}

LocalMedia::~LocalMedia() = default;

void LocalMedia::enqueue(const QString&, const QString&)
{
    // pending: copying remote files; until then every asset is read where it is
}

} // namespace Studio
