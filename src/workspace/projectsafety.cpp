#include "workspace/projectsafety.h"

#include "project/paths.h"

namespace Vornhelm {

QString ProjectSafety::lockKey(const QString& path)
{
    return Studio::canonicalFilePath(path).toCaseFolded();
}

bool ProjectSafety::writable() const
{
    return path.isEmpty() || heldLocks.count(lockKey(path)) > 0;
}

void ProjectSafety::releaseAll()
{
    heldLocks.clear();
    knownHashes.clear();
    path.clear();
    Q_EMIT changed();
}

} // namespace Vornhelm
