#pragma once

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>

namespace Studio {

// The media registry: asset id to media file. Shared-owned by the project, the
// image providers and background work; one mutex guards it.
class MediaStore
{
public:
    MediaStore() = default;
    MediaStore(const MediaStore&) = delete;
    MediaStore& operator=(const MediaStore&) = delete;

    void setPath(const QString& id, const QString& path);
    void retain(const QSet<QString>& ids);
    void clear();
    QString path(const QString& id) const;
    QString lastError() const;

private:
    mutable QMutex mutex;
    QHash<QString, QString> paths;
    QString error;
    // pending: decoder pool and frame cache
};

} // namespace Studio
