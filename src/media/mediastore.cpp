#include "media/mediastore.h"

#include <QMutexLocker>

namespace Studio {

void MediaStore::setPath(const QString& id, const QString& path)
{
    QMutexLocker lock(&mutex);
    if (paths.value(id) == path)
        return;
    paths.insert(id, path);
}

void MediaStore::retain(const QSet<QString>& ids)
{
    QMutexLocker lock(&mutex);
    for (auto it = paths.begin(); it != paths.end();) {
        if (ids.contains(it.key()))
            ++it;
        else
            it = paths.erase(it);
    }
}

void MediaStore::clear()
{
    QMutexLocker lock(&mutex);
    paths.clear();
    error.clear();
}

QString MediaStore::path(const QString& id) const
{
    QMutexLocker lock(&mutex);
    return paths.value(id);
}

QString MediaStore::lastError() const
{
    QMutexLocker lock(&mutex);
    return error;
}

} // namespace Studio
