#pragma once

#include "tasks/mediarunner.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <functional>

class QObject;

namespace Studio {

class EditSession;
class Timeline;
struct RetimeSource;

// The media tasks: proxies, freeze frames, HDR conversion, scene detection,
// retimed copies, stabilisation and object tagging, each run in the one
// media-task slot of the runner, with their results applied through the
// session only to the project they started from. Also missing media,
// relinking, the source monitor's file and the choice between an asset's file
// and its proxy.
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

    // The media-task slot the tasks run in.
    MediaTaskRunner& runner() { return taskRunner; }
    const MediaTaskRunner& runner() const { return taskRunner; }

    bool busy() const { return taskRunner.busy(); }
    const QString& status() const { return taskRunner.status(); }
    void setStatus(const QString& value) { taskRunner.setStatus(value); }
    double progress() const { return taskRunner.progress(); }
    void setProgress(double value) { taskRunner.setProgress(value); }
    bool proxiesEnabled() const { return proxyEnabled; }

    void cancelMediaTask();
    QString effectiveMediaPath(const QJsonObject& asset) const;
    QVariantList missingAssets() const;
    bool replaceAssetFile(const QString& id, const QString& file);
    bool addAssetRange(const QString& id, double inSeconds, double outSeconds, int track);
    QUrl assetSourceUrl(const QString& id) const;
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
    QVariantList sceneFrames() const;
    // Asset ids waiting for object tagging, front first.
    const QStringList& tagQueue() const { return queuedTags; }
    void setProxyEnabled(bool value);

    // The derived-copy commit: the new asset list and one changed composition
    // (stored as the current one) in one validated undo step, playback
    // stopped and the media registered anew. False, with the validator's
    // message, when the document refuses it.
    bool commitDerivedCopy(const QJsonArray& assets, const QJsonObject& composition);

private:
    // What a run's result depends on, recorded at its start.
    struct RunSnapshot {
        int generation = 0;
        int revision = 0;
        QString composition;
    };
    RunSnapshot snapshot() const;
    // Only the generation: the same project is open.
    bool sameProject(const RunSnapshot& run) const;
    // Generation, revision and composition: nothing was edited meanwhile.
    bool unchanged(const RunSnapshot& run) const;
    // False with the message "素材が見つかりません: <name>" unless the asset's
    // file may be handed to ffmpeg.
    bool checkSource(const QJsonObject& asset);
    // The clip's asset and the stretch of it a retimed copy renders (file,
    // start, span, rate, sound); false with the message shown when the clip
    // reaches past its media or the file may not be used.
    bool retimeSource(const QJsonObject& clip, QJsonObject& asset, RetimeSource& source);
    void announce();
    // The retimed copy at output as a new asset (named name, or as probed when
    // empty) shown by the clips named in ids from source 0 at speed 1 for
    // seconds, each also given the members of extra; false when nothing was applied.
    bool applyRetimed(const RunSnapshot& run, const QString& output, const QString& name, const QStringList& ids,
                      double seconds, const QJsonObject& extra, bool dropAnalysis);
    // The id at the front of the tagging queue, analysed; false when the queue is empty.
    bool analyzeNextQueued();

    EditSession& session;
    Timeline& timeline;
    Services services;
    MediaTaskRunner taskRunner;

    bool proxyEnabled = false;
    QList<int> lastSceneFrames;
    QStringList queuedTags;
};

} // namespace Studio
