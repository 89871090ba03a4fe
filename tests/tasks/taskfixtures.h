#pragma once

// Shared by the media task tests: the stand-in "ffmpeg" on the search path or
// Debian's own, media made with the real ffmpeg, and files of the work folder.

#include "common/testfiles.h"
#include "document/cliptime.h"
#include "project/editsession.h"
#include "project/workflowfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace taskfixtures {

// The stand-in's folder (tests/tasks/standins/bin).
inline QString standInBin()
{
    return qEnvironmentVariable("STUDIO_TEST_SOURCE_DIR") + QStringLiteral("/tasks/standins/bin");
}

// The stand-in tracking runtime (tests/tasks/standins/runtime): "bin/python3"
// linking Debian's interpreter, stand-in "stabilize.py" and "tags.py", and an
// empty "yolo26m.onnx".
inline QString standInRuntime()
{
    return qEnvironmentVariable("STUDIO_TEST_SOURCE_DIR") + QStringLiteral("/tasks/standins/runtime");
}

// While it lives, the tasks find ffmpeg in folder first (the stand-in's, or
// an empty one for "no ffmpeg at all").
class SearchPath
{
public:
    explicit SearchPath(const QString& folder, bool only = false)
        : saved(qgetenv("PATH"))
    {
        qputenv("PATH", only ? folder.toLocal8Bit() : (folder + QLatin1Char(':')).toLocal8Bit() + saved);
    }
    ~SearchPath() { qputenv("PATH", saved); }
    SearchPath(const SearchPath&) = delete;
    SearchPath& operator=(const SearchPath&) = delete;

private:
    QByteArray saved;
};

// While it lives, the environment variable holds value.
class Variable
{
public:
    Variable(const char* name, const QString& value)
        : variable(name)
    {
        qputenv(name, value.toLocal8Bit());
    }
    ~Variable() { qunsetenv(variable); }
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

private:
    const char* variable;
};

// The argument lists the stand-in "ffmpeg" recorded, one per run.
inline QList<QStringList> recorded(const QString& file)
{
    QList<QStringList> runs;
    for (const QByteArray& line : fixtures::readAll(file).split('\n')) {
        if (line.isEmpty())
            continue;
        QStringList arguments;
        for (const QJsonValue& value : QJsonDocument::fromJson(line).array())
            arguments << value.toString();
        runs << arguments;
    }
    return runs;
}

// Debian's ffmpeg and ffprobe, whatever stands first on the search path.
inline QString realTool(const char* name)
{
    for (const char* folder : {"/usr/bin", "/usr/local/bin"}) {
        const QString path = QStringLiteral("%1/%2").arg(QLatin1String(folder), QLatin1String(name));
        if (QFileInfo(path).isExecutable())
            return path;
    }
    return QStandardPaths::findExecutable(QLatin1String(name));
}

// Runs the real ffmpeg to make test media; false when it failed.
inline bool makeMedia(const QStringList& arguments)
{
    QProcess ffmpeg;
    ffmpeg.start(realTool("ffmpeg"), QStringList{"-nostdin", "-loglevel", "error", "-y"} + arguments);
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

inline QString ffprobe(const QStringList& arguments)
{
    QProcess probe;
    probe.start(realTool("ffprobe"), QStringList{"-v", "error"} + arguments);
    probe.waitForFinished(60000);
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
}

// A new file name in the work folder's "/derived" (or another sub-folder), made.
inline QString workFile(const QString& suffix, const char* folder = "derived")
{
    const QString dir = Studio::workflowFolder() + QLatin1Char('/') + QLatin1String(folder);
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces) + suffix;
}

// A new folder named by an id in the work folder's "/media-work/", made.
inline QString jobFolder()
{
    const QString dir = Studio::workflowFolder() + QStringLiteral("/media-work/")
                        + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(dir);
    return dir;
}

// A clip of the session's defaults showing assetId, with these members on top.
inline QJsonObject clipOf(const Studio::EditSession& session, const QString& type, const QString& assetId,
                          const QJsonObject& members)
{
    QJsonObject clip = session.newClip(type);
    clip["assetId"] = assetId;
    for (auto it = members.begin(); it != members.end(); ++it)
        clip[it.key()] = it.value();
    return clip;
}

// The id of the asset made from file (its absolute path); empty when none.
inline QString assetIdOf(const Studio::EditSession& session, const QString& file)
{
    for (const QJsonValue& value : session.document().value("assets").toArray()) {
        if (value.toObject().value("path").toString() == QFileInfo(file).absoluteFilePath())
            return value.toObject().value("id").toString();
    }
    return {};
}

} // namespace taskfixtures
