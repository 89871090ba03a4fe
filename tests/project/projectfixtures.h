#pragma once

// Small builders shared by the project tests and the child editor process.

#include "common/testfiles.h"
#include "media/mediastore.h"
#include "project/project.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <memory>

namespace fixtures {

inline void setIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Vornhelm"));
    QCoreApplication::setApplicationName(QStringLiteral("VornhelmStudio"));
}

// A fresh project on the default document with a media store of its own.
inline std::unique_ptr<Studio::Project> newProject()
{
    return std::make_unique<Studio::Project>(std::make_shared<Studio::MediaStore>());
}

// A title clip on the caption track of the default document.
inline QJsonObject textClip(const Studio::Project& project, const QString& text, int start, int duration)
{
    QJsonObject clip = project.newClip(QStringLiteral("text"));
    clip["name"] = text;
    clip["text"] = text;
    clip["start"] = start;
    clip["duration"] = duration;
    return clip;
}

// Appends clips to the current composition as one validated, undoable edit.
inline bool addClips(Studio::Project& project, const QList<QJsonObject>& clips)
{
    QJsonObject comp = project.composition();
    QJsonArray list = comp.value("clips").toArray();
    for (const QJsonObject& clip : clips)
        list.append(clip);
    comp["clips"] = list;
    return project.commitEdit([&] {
        project.pushUndo();
        project.storeComposition(comp);
        project.markChanged();
    });
}

// Gives the first clip of the current composition a new text: the smallest real edit.
inline void retitleFirstClip(Studio::Project& project, const QString& text)
{
    QJsonObject comp = project.composition();
    QJsonArray list = comp.value("clips").toArray();
    QJsonObject clip = list.at(0).toObject();
    clip["text"] = text;
    list[0] = clip;
    comp["clips"] = list;
    project.storeComposition(comp);
    project.markChanged();
}

inline QString firstClipText(const QJsonObject& document)
{
    return document.value("compositions")
        .toObject()
        .value("main")
        .toObject()
        .value("clips")
        .toArray()
        .at(0)
        .toObject()
        .value("text")
        .toString();
}

inline QJsonObject readJson(const QString& path)
{
    return QJsonDocument::fromJson(readAll(path)).object();
}

// The diagnostics file of this run; a failure that must leave no record may not change it.
inline QString diagnosticsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
           + QStringLiteral("/logs/diagnostics.jsonl");
}

#ifdef STUDIO_EDITOR_CHILD
// Starts the child editor (tests/project/editorchild.cpp) and waits for its first
// line; that line is returned in reply. The child is owned by the caller.
inline bool startChild(QProcess& child, const QStringList& arguments, QByteArray* reply)
{
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(STUDIO_EDITOR_CHILD), arguments);
    if (!child.waitForStarted(5000))
        return false;
    while (!child.canReadLine()) {
        if (!child.waitForReadyRead(10000))
            return false;
    }
    *reply = child.readLine().trimmed();
    return true;
}
#endif

} // namespace fixtures
