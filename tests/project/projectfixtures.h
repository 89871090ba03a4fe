#pragma once

// Small builders shared by the project tests and the child editor process.

#include "common/testfiles.h"
#include "media/mediastore.h"
#include "platform/diagnostics.h"
#include "app/errorreport.h"
#include "studio/project.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <memory>

namespace fixtures {

// The application identity, and diagnostics recorded as the editor records them.
inline void setIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Vornhelm"));
    QCoreApplication::setApplicationName(QStringLiteral("VornhelmStudio"));
    Studio::platform::setDiagnosticsSink(&Studio::ErrorReport::report);
}

// A fresh project on the default document with a media store of its own.
inline std::unique_ptr<Studio::Project> newProject()
{
    return std::make_unique<Studio::Project>(std::make_shared<Studio::MediaStore>());
}

// A title clip on the caption track of the default document.
inline QJsonObject textClip(const Studio::Project& project, const QString& text, int start, int duration)
{
    QJsonObject clip = project.editSession().newClip(QStringLiteral("text"));
    clip["name"] = text;
    clip["text"] = text;
    clip["start"] = start;
    clip["duration"] = duration;
    return clip;
}

// Appends clips to the current composition as one validated, undoable edit.
inline bool addClips(Studio::Project& project, const QList<QJsonObject>& clips)
{
    Studio::EditSession& session = project.editSession();
    QJsonObject comp = session.composition();
    QJsonArray list = comp.value("clips").toArray();
    for (const QJsonObject& clip : clips)
        list.append(clip);
    comp["clips"] = list;
    return session.commitEdit([&] {
        session.pushUndo();
        session.storeComposition(comp);
        session.markChanged();
    });
}

// Gives the first clip of the current composition a new text: the smallest real edit.
inline void retitleFirstClip(Studio::Project& project, const QString& text)
{
    Studio::EditSession& session = project.editSession();
    QJsonObject comp = session.composition();
    QJsonArray list = comp.value("clips").toArray();
    QJsonObject clip = list.at(0).toObject();
    clip["text"] = text;
    list[0] = clip;
    comp["clips"] = list;
    session.change([&] {
        session.storeComposition(comp);
        session.markChanged();
    }, Studio::EditSession::Check::Trusted);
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
