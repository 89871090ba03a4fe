#pragma once

// Whole-file reads and writes for test fixtures.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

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

// A new empty folder for each call, all below one temporary folder, named by
// their canonical path, so that the cases of a test never share files.
class FreshFolders
{
public:
    bool isValid() const { return root.isValid(); }
    QString next()
    {
        const QString folder = root.filePath(QStringLiteral("case%1").arg(++counter));
        QDir().mkpath(folder);
        return QFileInfo(folder).canonicalFilePath();
    }

private:
    QTemporaryDir root;
    int counter = 0;
};

// Runs Debian's python3 (which has the standard library the tests rely on)
// on a script; its standard output, or its error output after "failed: " when
// it did not end with exit code 0 within 30 seconds.
inline QByteArray runPython(const QString& script, const QStringList& arguments, bool* ok)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + arguments);
    *ok = python.waitForFinished(30000) && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
    return *ok ? python.readAllStandardOutput() : "failed: " + python.readAllStandardError();
}

} // namespace fixtures
