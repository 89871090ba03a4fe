#pragma once

#include "media/audiomonitor.h"
#include "project/rowcache.h"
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
#include <QUrl>
#include <QVariant>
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

    // ------------------------------------------------------------ properties
    // The published properties, in the order QML sees them.
    Q_PROPERTY(QObject* safety READ safetyObject CONSTANT)
    Q_PROPERTY(QObject* preferences READ preferencesObject CONSTANT)
    Q_PROPERTY(QVariantMap audioDelivery READ audioDelivery NOTIFY changed)
    Q_PROPERTY(bool dropFrameTimecode READ dropFrameTimecode WRITE setDropFrameTimecode NOTIFY changed)
    Q_PROPERTY(bool supportsDropFrame READ supportsDropFrame NOTIFY changed)
    Q_PROPERTY(QVariantMap document READ documentMap NOTIFY changed)
    Q_PROPERTY(QVariantList assets READ assets NOTIFY changed)
    Q_PROPERTY(QVariantList clips READ clips NOTIFY changed)
    Q_PROPERTY(QVariantList tracks READ tracks NOTIFY changed)
    Q_PROPERTY(QVariantList compositions READ compositions NOTIFY changed)
    Q_PROPERTY(QVariantList renderLayers READ renderLayers NOTIFY changed)
    Q_PROPERTY(QAbstractItemModel* layerModel READ layerModelObject CONSTANT)
    Q_PROPERTY(QAbstractItemModel* clipModel READ clipModelObject CONSTANT)
    Q_PROPERTY(QVariantMap selected READ selectedMap NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedId READ selectedIdText WRITE select NOTIFY selectionChanged)
    Q_PROPERTY(QString currentComposition READ currentCompositionId NOTIFY changed)
    Q_PROPERTY(QString projectName READ projectName NOTIFY changed)
    Q_PROPERTY(QString filePath READ filePathText NOTIFY changed)
    Q_PROPERTY(bool dirty READ isDirty NOTIFY changed)
    Q_PROPERTY(int revision READ revisionNumber NOTIFY changed)
    Q_PROPERTY(int frame READ playheadFrame WRITE setFrame NOTIFY frameChanged)
    Q_PROPERTY(int duration READ duration NOTIFY changed)
    Q_PROPERTY(double fps READ fps NOTIFY changed)
    Q_PROPERTY(int canvasWidth READ canvasWidth NOTIFY changed)
    Q_PROPERTY(int canvasHeight READ canvasHeight NOTIFY changed)
    Q_PROPERTY(bool playing READ isPlaying NOTIFY playingChanged)
    Q_PROPERTY(double playbackRate READ playbackSpeed NOTIFY playingChanged)
    Q_PROPERTY(Studio::AudioMonitor* audioMonitor READ audioMonitorObject CONSTANT)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY changed)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY changed)
    Q_PROPERTY(QString message READ messageText NOTIFY messageChanged)
    Q_PROPERTY(QString gpuName READ gpuNameText NOTIFY gpuChanged)
    Q_PROPERTY(bool exporting READ exporting NOTIFY exportChanged)
    Q_PROPERTY(double exportProgress READ exportProgressValue NOTIFY exportChanged)
    Q_PROPERTY(QString exportStatus READ exportStatusText NOTIFY exportChanged)
    Q_PROPERTY(bool separateAudio READ separateAudioEnabled WRITE setSeparateAudio NOTIFY separateAudioChanged)
    Q_PROPERTY(int timelineViewMinutes READ timelineViewMinutesValue WRITE setTimelineViewMinutes NOTIFY
                   timelineViewMinutesChanged)
    Q_PROPERTY(QStringList selectedIds READ selectedIds NOTIFY selectionChanged)
    Q_PROPERTY(int waveformRevision READ waveformRevisionNumber NOTIFY waveformChanged)
    Q_PROPERTY(double audioLevel READ audioLevelValue NOTIFY audioLevelChanged)
    Q_PROPERTY(QVariantList markers READ markers NOTIFY changed)
    Q_PROPERTY(QVariantList textTemplates READ textTemplates NOTIFY textTemplatesChanged)
    Q_PROPERTY(QVariantList motionTemplates READ motionTemplates NOTIFY textTemplatesChanged)
    Q_PROPERTY(QVariantList effectPlugins READ effectPlugins NOTIFY pluginsChanged)
    Q_PROPERTY(QVariantList luts READ luts NOTIFY changed)
    Q_PROPERTY(QVariantList exportQueue READ exportQueue NOTIFY exportChanged)
    Q_PROPERTY(bool linkedEditing READ linkedEditingEnabled WRITE setLinkedEditing NOTIFY workflowChanged)
    Q_PROPERTY(bool proxyEnabled READ proxiesEnabled WRITE setProxyEnabled NOTIFY workflowChanged)
    Q_PROPERTY(bool mediaBusy READ mediaBusy NOTIFY workflowChanged)
    Q_PROPERTY(QString mediaStatus READ mediaStatusText WRITE setMediaStatus NOTIFY workflowChanged)
    Q_PROPERTY(double mediaProgress READ mediaProgressValue WRITE setMediaProgress NOTIFY workflowChanged)
    Q_PROPERTY(bool audioPreparing READ audioPreparing NOTIFY workflowChanged)
    Q_PROPERTY(bool previewLoudnorm READ previewLoudnormEnabled WRITE setPreviewLoudnorm NOTIFY workflowChanged)
    Q_PROPERTY(bool renderHighPrecision READ renderHighPrecisionEnabled NOTIFY workflowChanged)
    Q_PROPERTY(bool linearBlending READ linearBlending WRITE setLinearBlending NOTIFY changed)
    Q_PROPERTY(QVariantMap motionBlur READ motionBlur NOTIFY changed)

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

    // The invokable setProperty below would hide QObject's; keep both.
    using QObject::setProperty;

    // ------------------------------------------------------------ invokables
    // Everything QML may call, in the order QML sees it. Parameter names and
    // default arguments are part of that interface. Each group names the file
    // that defines it.

    // edit transaction and core operations (project/project.cpp)
    Q_INVOKABLE void newProject();
    Q_INVOKABLE void select(QString id);
    Q_INVOKABLE void undo();
    Q_INVOKABLE void redo();
    Q_INVOKABLE void openComposition(QString id);
    Q_INVOKABLE void configure(int width, int height, int fpsNum, int fpsDen);
    Q_INVOKABLE void clearMessage();
    Q_INVOKABLE void notify(QString text);

    // keyframes (project/keyframes.cpp)
    Q_INVOKABLE void addKeyframe(QString name, QString easing = QStringLiteral("easeInOut"));
    Q_INVOKABLE void removeKeyframe(QString name, int frame);
    Q_INVOKABLE void setKeyframeCurve(QString name, int frame, double x1, double y1, double x2, double y2);
    Q_INVOKABLE void moveKeyframe(QString name, int frame, int toFrame, double value);
    Q_INVOKABLE void updateKeyframe(QString name, int frame, double value, QString easing);

    // per-frame sampler (project/sampler.cpp)
    Q_INVOKABLE double evaluated(QString name);

    // file load and save (project/projectfile.cpp)
    Q_INVOKABLE bool load(QString file);
    Q_INVOKABLE bool save(QString file = QString());
    Q_INVOKABLE void loadDemo();

    // autosave and crash recovery (project/recovery.cpp)
    Q_INVOKABLE bool saveRecovery();
    Q_INVOKABLE QVariantList recoveries();
    Q_INVOKABLE bool restoreRecovery(QString file);
    Q_INVOKABLE void discardRecovery(QString file);

    // timecode text (project/timecode.cpp)
    Q_INVOKABLE QString timecode(int frame);

    // file manager (project/qmlinterface.cpp)
    Q_INVOKABLE void revealFile(QString file);

    // project tools (workspace/projecttools.cpp)
    Q_INVOKABLE QString collectProject(QUrl destination);
    Q_INVOKABLE QVariantList compareVersion(QString file);
    Q_INVOKABLE QVariantList preflight();

    // media import (media/mediaimport.cpp)
    Q_INVOKABLE void importFiles(QVariantList files);
    Q_INVOKABLE QString importCloudFile(QString file, QString cloudId, QString sha);
    Q_INVOKABLE void importAndPlace(QVariantList files, int track, int frame);
    Q_INVOKABLE void importSubtitles(QString file);

    // audio output diagnostics (media/audiodiagnostics.cpp)
    Q_INVOKABLE QString audioDiagnostics();
    Q_INVOKABLE void copyAudioDiagnostics();

    // playback transport (media/playback.cpp)
    Q_INVOKABLE void setFrame(int value);
    Q_INVOKABLE void togglePlayback();
    Q_INVOKABLE void stop();

    // effect plugins (project/qmlinterface.cpp, forwarding to media/pluginregistry.h)
    Q_INVOKABLE QString pluginShaderUrl(QString id);
    Q_INVOKABLE void reloadPlugins();
    Q_INVOKABLE QString pluginFolder();

    // external image editor (media/canvasbridge.cpp)
    Q_INVOKABLE bool editInCanvas(QString assetId);
    Q_INVOKABLE bool canvasAvailable();
    Q_INVOKABLE bool reloadAsset(QString assetId);

    // timeline editing: selection (edit/selection.cpp)
    Q_INVOKABLE void toggleSelect(QString id);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void moveSelectedBy(int frames);
    Q_INVOKABLE void offsetSelected(double dx, double dy);
    // timeline editing: transitions (edit/transitions.cpp), text styles and templates
    // (edit/texttemplates.cpp, edit/motiontemplates.cpp)
    Q_INVOKABLE bool setTransition(QString id, QString edge, QString type, double seconds);
    Q_INVOKABLE QVariantMap textStyle(QString id);
    Q_INVOKABLE bool applyTextStyle(QVariantMap style, QString scope);
    Q_INVOKABLE bool saveTextTemplate(QString name);
    Q_INVOKABLE void removeTextTemplate(QString name);
    Q_INVOKABLE bool saveMotionTemplate(QString name);
    Q_INVOKABLE bool insertMotionTemplate(QString name);
    Q_INVOKABLE bool removeMotionTemplate(QString name);
    Q_INVOKABLE bool exportMotionTemplate(QString name, QString file);
    Q_INVOKABLE bool importMotionTemplate(QString file);
    Q_INVOKABLE bool setTextAnimation(QString id, QString inType, QString outType, double seconds);
    // timeline editing: adding clips (edit/addclips.cpp)
    Q_INVOKABLE void addAsset(QString assetId, int track = -1, int at = -1);
    Q_INVOKABLE void removeAsset(QString assetId);
    Q_INVOKABLE void addText();
    Q_INVOKABLE void addShape();
    Q_INVOKABLE void addAdjustmentLayer();
    // timeline editing: multicam (edit/multicam.cpp), particles (edit/addclips.cpp),
    // shuttle (edit/timelinecommands.cpp)
    Q_INVOKABLE bool createMulticam(QString sync = QStringLiteral("auto"));
    Q_INVOKABLE bool switchAngle(int angle, bool audioToo = false);
    Q_INVOKABLE QVariantMap multicamView();
    Q_INVOKABLE void addParticles(QString style);
    Q_INVOKABLE void shuttle(int direction);
    // timeline editing: move, trim, split, duplicate, remove (edit/timelinecommands.cpp)
    Q_INVOKABLE bool placeAssetRange(QString id, double inSeconds, double outSeconds, QString mode);
    Q_INVOKABLE bool rippleTrim(QString id, QString edge, int delta);
    Q_INVOKABLE bool rollEdit(QString id, QString edge, int delta);
    Q_INVOKABLE bool slipClip(QString id, int delta);
    Q_INVOKABLE bool slideClip(QString id, int delta);
    Q_INVOKABLE bool trimToPlayhead(QString edge);
    Q_INVOKABLE void moveClip(QString id, int start, int track);
    Q_INVOKABLE void trimClip(QString id, int start, int duration, double sourceIn);
    Q_INVOKABLE void splitSelected();
    Q_INVOKABLE void removeSelected(bool ripple = false);
    Q_INVOKABLE void duplicateSelected();
    // timeline editing: clip properties and parameters (edit/clipproperties.cpp;
    // setProperty in project/qmlinterface.cpp)
    Q_INVOKABLE void setProperty(QString name, QVariant value);
    Q_INVOKABLE void setClipProperty(QString id, QString name, QVariant value);
    Q_INVOKABLE void setParam(QString name, double value);
    Q_INVOKABLE void setParams(QVariantMap values);
    Q_INVOKABLE void applyPreset(QString preset);
    // timeline editing: tracks (edit/tracks.cpp), compositions (edit/compositions.cpp),
    // separated sound (edit/linkedaudio.cpp)
    Q_INVOKABLE void setTrackFlag(int track, QString flag, bool enabled);
    Q_INVOKABLE void setTrackMix(int track, double volume, double pan);
    Q_INVOKABLE void addTrack(bool audio = false);
    Q_INVOKABLE void makeComposition();
    Q_INVOKABLE void addComposition(QString id);
    Q_INVOKABLE void detachAudio(QString id);

    // clip animation (animation/clipanimation.cpp)
    Q_INVOKABLE bool addMask(QString id, QString kind, QVariantList points = QVariantList());
    Q_INVOKABLE bool setMaskPoints(QString id, int index, QVariantList points);
    Q_INVOKABLE bool addMaskKey(QString id, int index);
    Q_INVOKABLE bool removeMask(QString id, int index);
    Q_INVOKABLE bool setMaskMode(QString id, int index, QString mode);
    Q_INVOKABLE bool linkMaskTrack(QString id, QString sourceId, QString trackId);
    Q_INVOKABLE QVariantMap sample(QVariantMap clip, double frame);
    Q_INVOKABLE bool setClipExpression(QString id, QString parameter, QString source);
    Q_INVOKABLE bool bakeClipExpression(QString id, QString parameter);
    Q_INVOKABLE QVariantMap expressionPreview(QString id, QString parameter, QString source);
    Q_INVOKABLE bool previewTransformEditable(QString mode);
    Q_INVOKABLE QVariantList parentCandidates(QString id);
    Q_INVOKABLE bool setClipParent(QString id, QString parent);
    Q_INVOKABLE QString addTransformController();
    Q_INVOKABLE double sourceTime(QVariantMap clip, double frame);
    Q_INVOKABLE QVariantMap timeRemapInfo(QString id);
    Q_INVOKABLE QVariantMap previewTimeRemap(QString id, QVariantList points);
    Q_INVOKABLE bool setTimeRemap(QString id, QVariantList points);

    // export and delivery: timecode entry (export/timecodesettings.cpp)
    Q_INVOKABLE bool seekTimecode(QString text);
    // export and delivery: audio delivery and buses (export/delivery.cpp), stems, retries and
    // loudness report (export/stems.cpp), subtitle files (export/interchange.cpp)
    Q_INVOKABLE bool setAudioDelivery(QVariantMap settings);
    Q_INVOKABLE bool setTrackBus(int index, QString bus);
    Q_INVOKABLE bool queueStems(QUrl folder);
    Q_INVOKABLE bool saveLoudnessReport(QVariantMap report, QString destination);
    Q_INVOKABLE bool retryExport(int index, QString destination = QString());
    Q_INVOKABLE bool exportSubtitles(QString file, int start = -1, int end = -1);
    // export and delivery: LUTs and colour match (export/colormatch.cpp)
    Q_INVOKABLE QString importLut(QString file);
    Q_INVOKABLE bool colorMatch(QString targetId, QString referenceId);
    Q_INVOKABLE void clearColorMatch(QString id);
    // export and delivery: short versions (export/shorts.cpp) and the export queue
    // (export/exportqueue.cpp)
    Q_INVOKABLE QVariantMap shortPlan(QVariantMap options);
    Q_INVOKABLE bool createShort(QVariantMap options);
    Q_INVOKABLE bool queueExport(QVariantMap options);
    Q_INVOKABLE void removeQueuedExport(int index);
    Q_INVOKABLE void clearFinishedExports();
    Q_INVOKABLE bool queueShortExport(QVariantMap options, QString name);
    // export and delivery: mattes and removal (export/mattes.cpp), motion blur
    // (export/delivery.cpp), interchange (export/interchange.cpp), export (export/exportqueue.cpp)
    Q_INVOKABLE void clearMatte(QString id);
    Q_INVOKABLE bool setMotionBlur(QVariantMap settings);
    Q_INVOKABLE void clearRemoval(QString id);
    Q_INVOKABLE bool exportInterchange(QString file);
    Q_INVOKABLE bool importInterchange(QString file);
    Q_INVOKABLE void exportVideo(QString file, QString encoder = QStringLiteral("auto"));
    Q_INVOKABLE void cancelExport();

    // media processing tasks (tasks/mediatasks.cpp; cancelMediaTask in tasks/mediatask.cpp)
    Q_INVOKABLE QVariantList missingAssets();
    Q_INVOKABLE bool replaceAssetFile(QString id, QString file);
    Q_INVOKABLE bool addAssetRange(QString id, double inSeconds, double outSeconds, int track = -1);
    Q_INVOKABLE QUrl assetSourceUrl(QString id);
    Q_INVOKABLE bool createProxy(QString id);
    Q_INVOKABLE void cancelMediaTask();
    Q_INVOKABLE bool retimeMedia(QString id, QString mode, double from = 1.0, double to = 1.0);
    Q_INVOKABLE bool freezeFrame(QString id);
    Q_INVOKABLE bool stabilizeClip(QString id, int smoothness = 30, QString crop = QStringLiteral("auto"),
                                   QString mode = QStringLiteral("smooth"));
    Q_INVOKABLE bool detectScenes(QString id, double threshold = 10.0, QString action = QStringLiteral("split"));
    Q_INVOKABLE QVariantList sceneFrames();
    Q_INVOKABLE bool convertHdr(QString assetId);
    Q_INVOKABLE bool retimeCurve(QString id, QVariantList points);
    Q_INVOKABLE QVariantList searchMedia(QString text);
    Q_INVOKABLE bool analyzeAssetContent(QString assetId);
    Q_INVOKABLE int analyzeAllAssets();

    // motion tracking and privacy (tracking/trackinginvokables.cpp; requestMatte in
    // project/qmlinterface.cpp)
    Q_INVOKABLE QString requestMatte(QString id);
    Q_INVOKABLE QVariantMap trackingSource(QString id);
    Q_INVOKABLE QVariantList motionTracks();
    Q_INVOKABLE bool followMotion(QString target, QString source, QString track, double offsetX, double offsetY,
                                  double anchor, int smoothing, bool hold);
    Q_INVOKABLE void detachMotion(QString target);
    Q_INVOKABLE QVariantList privacyRegions(QVariantMap clip, double frame);
    Q_INVOKABLE bool setPrivacy(QString id, QVariantList regions);

    // speech, transcript and captions (speech/captions.cpp, speech/silence.cpp,
    // speech/transcript.cpp, speech/markers.cpp)
    Q_INVOKABLE QVariantList captionRows(QString language);
    Q_INVOKABLE bool updateCaption(QString id, QString language, QString text, QString speaker, int start,
                                   int duration);
    Q_INVOKABLE bool setCaptionLanguage(QString language);
    Q_INVOKABLE bool styleCaptions(QVariantMap style);
    Q_INVOKABLE bool exportCaptionLanguage(QUrl file, QString language, QString format);
    Q_INVOKABLE QVariantMap silencePreview(QString id, double thresholdDb, double minSilence, double padding);
    Q_INVOKABLE bool removeSilence(QString id, double thresholdDb, double minSilence, double padding,
                                   bool rippleAll);
    Q_INVOKABLE bool cutRanges(QString id, QVariantList ranges, bool rippleAll);
    Q_INVOKABLE bool setTranscript(QString assetId, QVariantList segments);
    Q_INVOKABLE QVariantMap transcriptView();
    Q_INVOKABLE bool cutTranscriptRows(QVariantList rows);
    Q_INVOKABLE bool moveTranscriptRow(int row, int direction);
    Q_INVOKABLE void importTranscriptSrt(QString file);
    Q_INVOKABLE int captionsFromTranscript(QString style = QStringLiteral("normal"));
    Q_INVOKABLE void addMarker(int frame, QString label = QString());
    Q_INVOKABLE void removeMarkers(QString kind);
    Q_INVOKABLE int detectBeats(QString id);
    Q_INVOKABLE void setTrackRole(int track, QString role);

    // ------------------------------------------------------ property readers
    // Readers and writers of the properties above. A reader whose name would
    // clash with the member it reads carries another name; the property name
    // is what QML sees.

    // the project's own state (project/qmlinterface.cpp, project/project.cpp)
    QObject* safetyObject() { return &safety; }
    QObject* preferencesObject() { return &preferences; }
    QVariantMap documentMap() const;
    QAbstractItemModel* layerModelObject() { return &layerModel; }
    QAbstractItemModel* clipModelObject() { return &clipModel; }
    QVariantMap selectedMap() const;
    QString selectedIdText() const { return selectedId; }
    QString currentCompositionId() const { return currentComposition; }
    QString projectName() const;
    QString filePathText() const { return filePath; }
    bool isDirty() const { return dirty; }
    int revisionNumber() const { return revision; }
    int playheadFrame() const { return frame; }
    bool isPlaying() const { return playing; }
    double playbackSpeed() const { return playbackRate; }
    AudioMonitor* audioMonitorObject() { return &audioMonitor; }
    bool canUndo() const { return !undoStack.isEmpty(); }
    bool canRedo() const { return !redoStack.isEmpty(); }
    QString messageText() const { return message; }
    QString gpuNameText() const { return gpuName; }
    bool exporting() const;
    double exportProgressValue() const { return exportProgress; }
    QString exportStatusText() const { return exportStatus; }
    bool separateAudioEnabled() const { return separateAudio; }
    void setSeparateAudio(bool value);
    int timelineViewMinutesValue() const { return timelineViewMinutes; }
    void setTimelineViewMinutes(int value);
    int waveformRevisionNumber() const { return waveformRevision; }
    double audioLevelValue() const { return audioLevel; }
    QVariantList effectPlugins() const;
    bool linkedEditingEnabled() const { return linkedEditing; }
    void setLinkedEditing(bool value);
    bool proxiesEnabled() const { return proxyEnabled; }
    bool mediaBusy() const;
    QString mediaStatusText() const { return mediaStatus; }
    void setMediaStatus(const QString& value);
    double mediaProgressValue() const { return mediaProgress; }
    void setMediaProgress(double value);
    bool audioPreparing() const;
    bool previewLoudnormEnabled() const { return previewLoudnorm; }
    bool renderHighPrecisionEnabled() const { return renderHighPrecision; }
    bool linearBlending() const;

    // read models (project/models.cpp)
    QVariantList assets() const;
    QVariantList clips() const;
    QVariantList tracks() const;
    QVariantList compositions() const;
    QVariantList renderLayers() const;

    // timeline editing (edit/selection.cpp, edit/texttemplates.cpp, edit/motiontemplates.cpp,
    // edit/clipproperties.cpp)
    QStringList selectedIds() const;
    QVariantList textTemplates() const;
    QVariantList motionTemplates() const;
    void setLinearBlending(bool value);

    // export and delivery (export/timecodesettings.cpp, export/delivery.cpp,
    // export/colormatch.cpp, export/exportqueue.cpp, export/audiopreview.cpp)
    QVariantMap audioDelivery() const;
    bool dropFrameTimecode() const;
    void setDropFrameTimecode(bool value);
    bool supportsDropFrame() const;
    QVariantList luts() const;
    QVariantList exportQueue() const;
    void setPreviewLoudnorm(bool value);
    QVariantMap motionBlur() const;

    // media processing tasks (tasks/proxies.cpp)
    void setProxyEnabled(bool value);

    // markers (speech/markers.cpp)
    QVariantList markers() const;

    // ------------------------------------------------ not published to QML

    // --- edit transaction (project/project.cpp)
    void editClip(const QString& clipId, const std::function<void(QJsonObject&)>& edit, bool withUndo);
    bool commitEdit(const std::function<void()>& edit);
    void pushUndo();
    void restoreSnapshot(const Snapshot& snapshot);
    void storeComposition(QJsonObject composition);
    void markChanged();

    // --- lookups and core operations (project/project.cpp)
    QJsonObject composition(const QString& id = {}) const;
    QJsonObject selectedClip() const;
    double fps() const;
    int duration() const;
    int canvasWidth() const;
    int canvasHeight() const;
    void setGpuName(const QString& name);
    void resetMedia();
    QJsonObject newClip(const QString& type) const;

    // --- the per-frame sampler (project/sampler.cpp): defaults, keyframes,
    // expressions, follow, mask track, then transitions, text animation and
    // reframe. A fresh map per call; never fails.
    QVariantMap evaluateClip(const QVariantMap& clip, double frame) const;
    QVariantMap evaluateClip(const QJsonObject& clip, double frame) const;
    // The sampler's expression step (animation/expressionstage.cpp).
    void applyExpressions(const QJsonObject& clip, double frame, QVariantMap& sample) const;

    // --- linked clips (project/linkedclips.cpp)
    QJsonObject linkedPartner(const QJsonObject& composition, const QJsonObject& clip) const;
    QStringList withLinkedClips(const QStringList& ids) const;

    // The document validator (project/validate.cpp): pure and static.
    static bool validate(const QJsonObject& document, QString* error);

    // --- file load and save (project/projectfile.cpp)
    // Every refusal leaves the open project exactly as it was and tells the user why.
    bool adoptDocument(QJsonObject document, const QString& baseFolder, QString* error = nullptr);
    void refreshMedia();
    bool replaceAssetPath(const QString& assetId, const QString& oldPath, const QString& newPath);

    // --- autosave and crash recovery (project/recovery.cpp)
    void startRecoveryLock();
    void removeOwnAutosave();

    // --- read models (project/models.cpp)
    // The render layers of a composition, drawing order, nested up to depth 8.
    QVariantList layers(const QString& compositionId, int depth) const;
    void syncModels();

    // --- playback transport (media/playback.cpp)
    void pausePreviewPlayers();
    void advancePlayback();

    // --- export and audio preview (export/)
    QString lutPath(const QString& id) const;
    void discardAudioPreview();
    bool prepareAudioPreview();
    void pollExportStatus();

    // --- media processing tasks (tasks/)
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

    // rows of the read models from the last refresh, reused for unchanged clips
    // (project/models.cpp)
    mutable RowCache rowCache;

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
