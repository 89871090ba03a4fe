#pragma once

// Whole-file reads and writes for test fixtures.

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace fixtures {

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The objects of a file of JSON lines (diagnostics records, request logs);
// none when it cannot be read.
inline QList<QJsonObject> jsonLines(const QString& path)
{
    QList<QJsonObject> objects;
    for (const QByteArray& line : readAll(path).split('\n')) {
        if (!line.isEmpty())
            objects << QJsonDocument::fromJson(line).object();
    }
    return objects;
}

} // namespace fixtures
