#pragma once

#include "media/audiomonitor.h"
#include "project/variantlistmodel.h"
#include "workspace/projectsafety.h"
#include "workspace/workspacepreferences.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

class QAudioOutput;
class QFileSystemWatcher;
class QLockFile;
class QMediaPlayer;
class QProcess;

namespace Studio {

class MediaStore;

// The open project and all editor state around it.
//
// The mutation contract: every change of the document ends in markChanged().
// A change the validator could refuse runs inside commitEdit(), which either
// keeps the whole change or restores document, both selections, the current
// composition, both undo stacks, the revision and the dirty flag exactly as
// they were, and tells the user why. Operations that return a success flag
// have changed nothing when they return false.
//
// Members are declared in construction order, grouped by the subsystem that
// owns them; each subsystem defines its own members in its own folder.
class Project : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double fps READ fps NOTIFY changed)
    Q_PROPERTY(int duration READ duration NOTIFY changed)
    Q_PROPERTY(int canvasWidth READ canvasWidth NOTIFY changed)
    Q_PROPERTY(int canvasHeight READ canvasHeight NOTIFY changed)
    Q_PROPERTY(QVariantMap selected READ selectedMap NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedId READ selectedIdText WRITE select NOTIFY selectionChanged)
    Q_PROPERTY(QString message READ messageText NOTIFY messageChanged)
    Q_PROPERTY(QString gpuName READ gpuNameText NOTIFY gpuChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY changed)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY changed)

public:
    // One undo or redo entry. Copies share the document until one side changes.
    struct Snapshot {
        QJsonObject document;
        QString selectedId;
        QString currentComposition;
    };

    // One audio preview player; player and output are children of the project.
    struct PreviewPlayer {
        QMediaPlayer* player = nullptr;
        QAudioOutput* output = nullptr;
        QString source;
    };

    explicit Project(std::shared_ptr<MediaStore> mediaStore, QObject* parent = nullptr);
    ~Project() override;

    // --- edit transaction (project/project.cpp)
    void editClip(const QString& clipId, const std::function<void(QJsonObject&)>& edit, bool withUndo);
    bool commitEdit(const std::function<void()>& edit);
    void pushUndo();
    Q_INVOKABLE void undo();
    Q_INVOKABLE void redo();
    void restoreSnapshot(const Snapshot& snapshot);
    void storeComposition(QJsonObject composition);
    void markChanged();
    Q_INVOKABLE void notify(QString text);
    Q_INVOKABLE void clearMessage();

    // --- lookups and core operations (project/project.cpp)
    QJsonObject composition(const QString& id = {}) const;
    Q_INVOKABLE void configure(int width, int height, int fpsNum, int fpsDen);
    Q_INVOKABLE void newProject();
    Q_INVOKABLE void openComposition(QString id);
    Q_INVOKABLE void select(QString id);
    QJsonObject selectedClip() const;
    double fps() const;
    int duration() const;
    int canvasWidth() const;
    int canvasHeight() const;
    void setGpuName(const QString& name);
    void resetMedia();
    QJsonObject newClip(const QString& type) const;

    // --- linked clips (project/linkedclips.cpp)
    QJsonObject linkedPartner(const QJsonObject& composition, const QJsonObject& clip) const;
    QStringList withLinkedClips(const QStringList& ids) const;

    // The document validator (project/validate.cpp): pure and static.
    static bool validate(const QJsonObject& document, QString* error);

    // --- keyframes (project/keyframes.cpp), the per-frame sampler (project/sampler.cpp),
    // timecode text (project/timecode.cpp). The keyframe edits act on the selected
    // clip; a refused argument does nothing and says nothing.
    Q_INVOKABLE void addKeyframe(QString name, QString easing = QStringLiteral("easeInOut"));
    Q_INVOKABLE void removeKeyframe(QString name, int frame);
    Q_INVOKABLE void setKeyframeCurve(QString name, int frame, double x1, double y1, double x2, double y2);
    Q_INVOKABLE void moveKeyframe(QString name, int frame, int toFrame, double value);
    Q_INVOKABLE void updateKeyframe(QString name, int frame, double value, QString easing);
    // The clip sample at a timeline frame: defaults, keyframes, expressions,
    // follow, mask track, then transitions, text animation and reframe. A fresh
    // map per call; never fails.
    QVariantMap evaluateClip(const QVariantMap& clip, double frame) const;
    QVariantMap evaluateClip(const QJsonObject& clip, double frame) const;
    // The keyframed value of the selected clip's parameter at the playhead.
    Q_INVOKABLE double evaluated(QString name);
    Q_INVOKABLE QString timecode(int frame);

    // --- clip animation: the sampler's expression step (animation/expressionstage.cpp)
    // and the parented sample (project/sampler.cpp)
    void applyExpressions(const QJsonObject& clip, double frame, QVariantMap& sample) const;
    Q_INVOKABLE QVariantMap sample(QVariantMap clip, double frame);

    // --- timeline editing: text animation (edit/textanimation.cpp)
    Q_INVOKABLE bool setTextAnimation(QString id, QString inType, QString outType, double seconds);

    // --- property readers whose member carries the property's name
    QVariantMap selectedMap() const;
    QString selectedIdText() const { return selectedId; }
    QString messageText() const { return message; }
    QString gpuNameText() const { return gpuName; }
    bool canUndo() const { return !undoStack.isEmpty(); }
    bool canRedo() const { return !redoStack.isEmpty(); }

    // --- file load and save (project/projectfile.cpp)
    // Every refusal leaves the open project exactly as it was and tells the user why.
    Q_INVOKABLE bool load(QString file);
    Q_INVOKABLE void loadDemo();
    Q_INVOKABLE bool save(QString file = QString());
    bool adoptDocument(QJsonObject document, const QString& baseFolder, QString* error = nullptr);
    void refreshMedia();
    bool replaceAssetPath(const QString& assetId, const QString& oldPath, const QString& newPath);

    // --- autosave and crash recovery (project/recovery.cpp)
    void startRecoveryLock();
    Q_INVOKABLE bool saveRecovery();
    void removeOwnAutosave();
    Q_INVOKABLE QVariantList recoveries();
    Q_INVOKABLE bool restoreRecovery(QString file);
    Q_INVOKABLE void discardRecovery(QString file);

    // --- read models (project/models.cpp)
    void syncModels();

    // --- playback transport (media/playback.cpp)
    Q_INVOKABLE void stop();
    void pausePreviewPlayers();
    void advancePlayback();

    // --- export and audio preview (export/)
    QString lutPath(const QString& id) const;
    void discardAudioPreview();
    bool prepareAudioPreview();
    void pollExportStatus();

    // --- media processing tasks (tasks/)
    Q_INVOKABLE void cancelMediaTask();
    QString effectiveMediaPath(const QJsonObject& asset) const;

    // ---------------------------------------------------------------- state
    // workspace services
    Vornhelm::WorkspacePreferences preferences;
    Vornhelm::ProjectSafety safety;

    // hooks filled by start-up; an empty hook is never called
    std::function<void(const QString& assetId, const QString& filePath)> assetFileHook;
    std::function<QString(const QString& clipId)> matteRequestHook;
    std::function<QString(const QString& clipId, double startSeconds, double endSeconds)> trackingAnalysisHook;
    std::function<QJsonObject()> trackingStatusHook;

    // editing switches, playback speed, render precision
    bool linkedEditing = true;
    bool proxyEnabled = false;
    bool previewLoudnorm = false;
    double playbackRate = 1.0;
    bool renderHighPrecision = false;

    // crash recovery
    QString recoveryId;
    QString restoredAutosavePath;
    std::unique_ptr<QLockFile> recoveryLock;

    // media task
    QProcess* mediaProcess = nullptr;
    QString mediaStatus;
    QString mediaOutputPath;
    QString mediaWorkFolder;
    double mediaProgress = 0;

    // audio preview mix
    QProcess* mixProcess = nullptr;
    QString mixCacheKey;
    QString mixPath;
    QString mixFolder;
    bool playWhenMixReady = false;
    double mediaDuration = 0;
    QList<int> sceneFrameList;
    QStringList analysisQueue;

    // the document and its editing state
    QJsonObject document;
    QString currentComposition;
    QString selectedId;
    QString filePath;
    QString message;
    QString exportStatus;
    QString exportJobFolder;
    QString exportOutputFile;
    QString gpuName;
    bool dirty = false;
    bool playing = false;
    bool exportDone = false;
    bool exportOk = false;
    bool separateAudio = true;
    int revision = 0;
    int frame = 0;
    int playbackStartFrame = 0;
    int autosavedRevision = -1;

    // sampling caches (clip animation)
    int clipIndexRevision = -1;
    QHash<QString, QJsonObject> clipIndex;
    QHash<QString, QString> clipComposition;
    QHash<QString, QVariantMap> sampleCache;
    double sampleCacheFrame = 0;
    int documentGeneration = 0;
    int timelineViewMinutes = 10;

    // list models read by QML
    VariantListModel layerModel;
    VariantListModel clipModel;
    double exportProgress = 0;

    // undo history, oldest first
    QList<Snapshot> undoStack;
    QList<Snapshot> redoStack;

    // timers and the playback clock
    QTimer playbackTimer;
    QTimer autosaveTimer;
    QTimer exportPollTimer;
    QElapsedTimer playbackClock;

    // media, image editor, render worker, preview players
    std::shared_ptr<MediaStore> media;
    QFileSystemWatcher* canvasWatcher = nullptr;
    QSet<QString> canvasChangedFiles;
    QProcess* exportProcess = nullptr;
    QHash<QString, PreviewPlayer> previewPlayers;
    AudioMonitor audioMonitor;

    // further selected clips besides selectedId (the property `selectedIds`
    // reads the primary one first, then these)
    QStringList furtherSelectedIds;
    int waveformRevision = 0;
    double audioLevel = 0;
    int tickCount = 0;
    QList<QJsonObject> exportJobs;
    int runningExportIndex = -1;

Q_SIGNALS:
    void workflowChanged();
    void changed();
    void selectionChanged();
    void frameChanged();
    void playingChanged();
    void messageChanged();
    void exportChanged();
    void gpuChanged();
    void separateAudioChanged();
    void timelineViewMinutesChanged();
    void waveformChanged();
    void audioLevelChanged();
    void textTemplatesChanged();
    void pluginsChanged();
};

// A new id: a random UUID as 36 lower-case characters without braces.
QString newId();

// Length of a composition from its clips: 1 .. 10368000 frames.
int compositionDuration(const QJsonObject& composition);

QJsonObject trackAt(const QJsonObject& composition, int index);
bool trackLocked(const QJsonObject& composition, int index);
bool trackAccepts(const QJsonObject& composition, int index, const QString& clipType);
bool assetHasAudio(const QJsonObject& document, const QString& assetId);

} // namespace Studio
