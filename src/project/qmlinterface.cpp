/*
 * Answers property reads from the document and the helper processes, and filters writes to the
 * view and workflow settings. Those setters return early on an unchanged value and otherwise store
 * before emitting, so handlers read the new value and a two-way binding settles instead of
 * looping. Matte requests go through a hook and plugin queries to the shared registry.
 */
#include "project/project.h"

#include "media/pluginregistry.h"
#include "project/jsonread.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <algorithm>

namespace Studio {
namespace {

constexpr int kMinViewMinutes = 1;
constexpr int kMaxViewMinutes = 120;

bool running(const QProcess* process)
{
    // A null process counts as idle, while one that is still starting already counts as running.
    return process && process->state() != QProcess::NotRunning;
}

} // namespace

QVariantMap Project::documentMap() const
{
    return document.toVariantMap();
}

QString Project::projectName() const
{
    return json::readText(document.value("name"));
}

bool Project::linearBlending() const
{
    return document.value("linearBlending").toBool(false);
}

bool Project::exporting() const
{
    return running(exportProcess);
}

bool Project::mediaBusy() const
{
    return running(mediaProcess);
}

bool Project::audioPreparing() const
{
    return running(mixProcess);
}

void Project::setSeparateAudio(bool value)
{
    if (separateAudio == value)
        return;
    separateAudio = value;
    Q_EMIT separateAudioChanged();
}

void Project::setTimelineViewMinutes(int value)
{
    // Clamping comes before the comparison: with 120 shown, a request for 500 becomes 120 and
    // emits nothing.
    value = std::clamp(value, kMinViewMinutes, kMaxViewMinutes);
    if (timelineViewMinutes == value)
        return;
    timelineViewMinutes = value;
    Q_EMIT timelineViewMinutesChanged();
}

void Project::setLinkedEditing(bool value)
{
    if (linkedEditing == value)
        return;
    linkedEditing = value;
    Q_EMIT workflowChanged();
}

void Project::setMediaStatus(const QString& value)
{
    if (mediaStatus == value)
        return;
    mediaStatus = value;
    Q_EMIT workflowChanged();
}

void Project::setMediaProgress(double value)
{
    // A NaN on either side compares unequal, so it always counts as a change.
    if (value == mediaProgress)
        return;
    mediaProgress = value;
    Q_EMIT workflowChanged();
}

void Project::revealFile(QString file)
{
    const QUrl url(file, QUrl::TolerantMode);
    // Accepts both forms: a file URL is converted to a local path, anything else is taken as a
    // path already.
    const QString path = url.isLocalFile() ? url.toLocalFile() : file;
    const QFileInfo info(path);
    // A folder opens itself; a file, or a path that does not exist, gives its parent folder.
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    // Only ever hand a folder to the desktop: when the "containing folder" of a
    // made-up path is in fact a file, opening it would launch that file.
    if (!QFileInfo(folder).isDir())
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void Project::setProperty(QString name, QVariant value)
{
    setClipProperty(selectedId, name, value);
}

QString Project::requestMatte(QString id)
{
    // Calling an empty std::function would throw, so without a hook the caller gets an error text
    // as the result.
    if (!matteRequestHook)
        return QStringLiteral("解析エンジンを利用できません");
    return matteRequestHook(id);
}

QVariantList Project::effectPlugins() const
{
    return PluginRegistry::instance().plugins();
}

QString Project::pluginShaderUrl(QString id)
{
    return PluginRegistry::instance().shaderUrl(id);
}

void Project::reloadPlugins()
{
    PluginRegistry::instance().reload();
    // Signalled only after the reload, so handlers that query the registry see its new state.
    Q_EMIT pluginsChanged();
    Q_EMIT changed();
}

QString Project::pluginFolder()
{
    return userPluginFolder();
}

} // namespace Studio
