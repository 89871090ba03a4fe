#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <functional>

class QObject;
class QProcess;

namespace Studio {

class EditSession;
class Timeline;

// The media task runner: one media task at a time in a child process
// (proxies, retiming, freeze frames, HDR conversion, scene detection,
// stabilisation, tagging), its status line and progress, and the tasks'
// results applied through the session. Also missing media, relinking and the
// choice between an asset's file and its proxy.
class MediaTasks
{
public:
    // What the tasks tell the floor above; an empty entry is never called.
    struct Services {
        std::function<void()> workflowChanged;   // busy, status, progress or the proxy switch
        std::function<void()> mediaPathsChanged; // the files assets are read from changed
    };

    // owner becomes the parent of the task process; results that add clips
    // place them through timeline.
    MediaTasks(EditSession& session, Timeline& timeline, QObject* owner);
    MediaTasks(const MediaTasks&) = delete;
    MediaTasks& operator=(const MediaTasks&) = delete;

    void setServices(Services services);

    bool busy() const;
    const QString& status() const { return mediaStatus; }
    void setStatus(const QString& value);
    double progress() const { return mediaProgress; }
    void setProgress(double value);
    bool proxiesEnabled() const { return proxyEnabled; }

    void cancelMediaTask();
    QString effectiveMediaPath(const QJsonObject& asset) const;
    QVariantList missingAssets();
    bool replaceAssetFile(const QString& id, const QString& file);
    bool addAssetRange(const QString& id, double inSeconds, double outSeconds, int track);
    QUrl assetSourceUrl(const QString& id);
    bool createProxy(const QString& id);
    bool retimeMedia(const QString& id, const QString& mode, double from, double to);
    bool freezeFrame(const QString& id);
    bool stabilizeClip(const QString& id, int smoothness, const QString& crop, const QString& mode);
    bool detectScenes(const QString& id, double threshold, const QString& action);
    bool convertHdr(const QString& assetId);
    bool retimeCurve(const QString& id, const QVariantList& points);
    QVariantList searchMedia(const QString& text);
    bool analyzeAssetContent(const QString& assetId);
    int analyzeAllAssets();
    QVariantList sceneFrames();
    void setProxyEnabled(bool value);

private:
    void announce();

    EditSession& session;
    Timeline& timeline;
    QObject* owner;
    Services services;

    bool proxyEnabled = false;
    QProcess* mediaProcess = nullptr;
    QString mediaStatus;
    QString mediaOutputPath;
    QString mediaWorkFolder;
    double mediaProgress = 0;
    double mediaDuration = 0;
    QList<int> sceneFrameList;
    QStringList analysisQueue;
};

} // namespace Studio
