#pragma once

#include "animation/clipanimation.h"
#include "edit/timeline.h"
#include "export/audiopreview.h"
#include "export/delivery.h"
#include "export/interchangefiles.h"
#include "tracking/mattes.h"
#include "media/projectluts.h"
#include "project/timecodesettings.h"
#include "export/exportqueue.h"
#include "media/audiomonitor.h"
#include "media/canvasbridge.h"
#include "media/mediaimport.h"
#include "media/playback.h"
#include "project/editsession.h"
#include "project/projectfiles.h"
#include "project/readmodels.h"
#include "speech/transcriptediting.h"
#include "tasks/mediatasks.h"
#include "tracking/motiontracking.h"
#include "workspace/projectsafety.h"
#include "workspace/projecttools.h"
#include "workspace/workspacepreferences.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

namespace Studio {

class MediaStore;

// The open project as QML sees it: the context property "studio". It owns the
// edit session and every subsystem's state, publishes their readers, forwards
// each invokable to the session or the subsystem that does the work, and is
// the one object that emits the published signals.
//
// Every change of the document runs through the session's transaction: a kept
// change is told once, a refused one only through its message. Operations that
// return a success flag have changed nothing when they return false.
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
    using Snapshot = EditSession::Snapshot;

    explicit Project(std::shared_ptr<MediaStore> mediaStore, QObject* parent = nullptr);
    ~Project() override;

    // The invokable setProperty below would hide QObject's; keep both.
    using QObject::setProperty;

    // ------------------------------------------------------------ invokables
    // Everything QML may call, in the order QML sees it. Parameter names and
    // default arguments are part of that interface.

    // edit transaction and core operations
    Q_INVOKABLE void newProject();
    Q_INVOKABLE void select(QString id);
    Q_INVOKABLE void undo();
    Q_INVOKABLE void redo();
    Q_INVOKABLE void openComposition(QString id);
    Q_INVOKABLE void configure(int width, int height, int fpsNum, int fpsDen);
    Q_INVOKABLE void clearMessage();
    Q_INVOKABLE void notify(QString text);

    // keyframes
    Q_INVOKABLE void addKeyframe(QString name, QString easing = QStringLiteral("easeInOut"));
    Q_INVOKABLE void removeKeyframe(QString name, int frame);
    Q_INVOKABLE void setKeyframeCurve(QString name, int frame, double x1, double y1, double x2, double y2);
    Q_INVOKABLE void moveKeyframe(QString name, int frame, int toFrame, double value);
    Q_INVOKABLE void updateKeyframe(QString name, int frame, double value, QString easing);

    // per-frame sampler
    Q_INVOKABLE double evaluated(QString name);

    // file load and save
    Q_INVOKABLE bool load(QString file);
    Q_INVOKABLE bool save(QString file = QString());
    Q_INVOKABLE void loadDemo();

    // autosave and crash recovery
    Q_INVOKABLE bool saveRecovery();
    Q_INVOKABLE QVariantList recoveries();
    Q_INVOKABLE bool restoreRecovery(QString file);
    Q_INVOKABLE void discardRecovery(QString file);

    // timecode text
    Q_INVOKABLE QString timecode(int frame);

    // file manager
    Q_INVOKABLE void revealFile(QString file);

    // project tools
    Q_INVOKABLE QString collectProject(QUrl destination);
    Q_INVOKABLE QVariantList compareVersion(QString file);
    Q_INVOKABLE QVariantList preflight();

    // media import
    Q_INVOKABLE void importFiles(QVariantList files);
    Q_INVOKABLE QString importCloudFile(QString file, QString cloudId, QString sha);
    Q_INVOKABLE void importAndPlace(QVariantList files, int track, int frame);
    Q_INVOKABLE void importSubtitles(QString file);

    // audio output diagnostics
    Q_INVOKABLE QString audioDiagnostics();
    Q_INVOKABLE void copyAudioDiagnostics();

    // playback transport
    Q_INVOKABLE void setFrame(int value);
    Q_INVOKABLE void togglePlayback();
    Q_INVOKABLE void stop();

    // effect plugins
    Q_INVOKABLE QString pluginShaderUrl(QString id);
    Q_INVOKABLE void reloadPlugins();
    Q_INVOKABLE QString pluginFolder();

    // external image editor
    Q_INVOKABLE bool editInCanvas(QString assetId);
    Q_INVOKABLE bool canvasAvailable();
    Q_INVOKABLE bool reloadAsset(QString assetId);

    // timeline editing: selection
    Q_INVOKABLE void toggleSelect(QString id);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void moveSelectedBy(int frames);
    Q_INVOKABLE void offsetSelected(double dx, double dy);
    // timeline editing: transitions, text styles and templates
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
    // timeline editing: adding clips
    Q_INVOKABLE void addAsset(QString assetId, int track = -1, int at = -1);
    Q_INVOKABLE void removeAsset(QString assetId);
    Q_INVOKABLE void addText();
    Q_INVOKABLE void addShape();
    Q_INVOKABLE void addAdjustmentLayer();
    // timeline editing: multicam, particles, shuttle
    Q_INVOKABLE bool createMulticam(QString sync = QStringLiteral("auto"));
    Q_INVOKABLE bool switchAngle(int angle, bool audioToo = false);
    Q_INVOKABLE QVariantMap multicamView();
    Q_INVOKABLE void addParticles(QString style);
    Q_INVOKABLE void shuttle(int direction);
    // timeline editing: move, trim, split, duplicate, remove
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
    // timeline editing: clip properties and parameters
    Q_INVOKABLE void setProperty(QString name, QVariant value);
    Q_INVOKABLE void setClipProperty(QString id, QString name, QVariant value);
    Q_INVOKABLE void setParam(QString name, double value);
    Q_INVOKABLE void setParams(QVariantMap values);
    Q_INVOKABLE void applyPreset(QString preset);
    // timeline editing: tracks, compositions, separated sound
    Q_INVOKABLE void setTrackFlag(int track, QString flag, bool enabled);
    Q_INVOKABLE void setTrackMix(int track, double volume, double pan);
    Q_INVOKABLE void addTrack(bool audio = false);
    Q_INVOKABLE void makeComposition();
    Q_INVOKABLE void addComposition(QString id);
    Q_INVOKABLE void detachAudio(QString id);

    // clip animation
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

    // export and delivery: timecode entry
    Q_INVOKABLE bool seekTimecode(QString text);
    // export and delivery: audio delivery and buses, stems, retries and
    // loudness report, subtitle files
    Q_INVOKABLE bool setAudioDelivery(QVariantMap settings);
    Q_INVOKABLE bool setTrackBus(int index, QString bus);
    Q_INVOKABLE bool queueStems(QUrl folder);
    Q_INVOKABLE bool saveLoudnessReport(QVariantMap report, QString destination);
    Q_INVOKABLE bool retryExport(int index, QString destination = QString());
    Q_INVOKABLE bool exportSubtitles(QString file, int start = -1, int end = -1);
    // export and delivery: LUTs and colour match
    Q_INVOKABLE QString importLut(QString file);
    Q_INVOKABLE bool colorMatch(QString targetId, QString referenceId);
    Q_INVOKABLE void clearColorMatch(QString id);
    // export and delivery: short versions and the export queue
    Q_INVOKABLE QVariantMap shortPlan(QVariantMap options);
    Q_INVOKABLE bool createShort(QVariantMap options);
    Q_INVOKABLE bool queueExport(QVariantMap options);
    Q_INVOKABLE void removeQueuedExport(int index);
    Q_INVOKABLE void clearFinishedExports();
    Q_INVOKABLE bool queueShortExport(QVariantMap options, QString name);
    // export and delivery: mattes and removal, motion blur, interchange, export
    Q_INVOKABLE void clearMatte(QString id);
    Q_INVOKABLE bool setMotionBlur(QVariantMap settings);
    Q_INVOKABLE void clearRemoval(QString id);
    Q_INVOKABLE bool exportInterchange(QString file);
    Q_INVOKABLE bool importInterchange(QString file);
    Q_INVOKABLE void exportVideo(QString file, QString encoder = QStringLiteral("auto"));
    Q_INVOKABLE void cancelExport();

    // media processing tasks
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

    // motion tracking and privacy
    Q_INVOKABLE QString requestMatte(QString id);
    Q_INVOKABLE QVariantMap trackingSource(QString id);
    Q_INVOKABLE QVariantList motionTracks();
    Q_INVOKABLE bool followMotion(QString target, QString source, QString track, double offsetX, double offsetY,
                                  double anchor, int smoothing, bool hold);
    Q_INVOKABLE void detachMotion(QString target);
    Q_INVOKABLE QVariantList privacyRegions(QVariantMap clip, double frame);
    Q_INVOKABLE bool setPrivacy(QString id, QVariantList regions);

    // speech, transcript and captions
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
    // The timeline's trial of a left-edge trim: {"start", "sourceIn", "duration",
    // "animationOffset"} of the clip with its in point moved towards wantedStart
    // as far as a trim takes it.
    Q_INVOKABLE QVariantMap trimSourceRange(QVariantMap clip, double wantedStart);
    // The source seconds [from, to] the clip covers through its speed, as its
    // waveform draws them.
    Q_INVOKABLE QVariantList sourceRange(QVariantMap clip);

    // file dialogs: the folder one opens in for a kind of file, and the
    // folder of an accepted choice kept for the next opening of that kind
    Q_INVOKABLE QUrl dialogFolder(QString kind, QUrl preferred = QUrl()) const;
    Q_INVOKABLE void rememberDialogFolder(QString kind, QUrl choice, bool isFolder = false);
    // What a render layer shows at a timeline frame: {"shown", "source",
    // "removal", "picture", "matte", "matteSeconds", "localFrame",
    // "localSeconds", "childFrame"}, as the compositor draws it.
    Q_INVOKABLE QVariantMap layerTime(QVariantMap layer, double frame);
    // The seconds a time curve being edited, {"frame", "seconds"} points in
    // rising clip frames, gives at a clip frame.
    Q_INVOKABLE double timeRemapSeconds(QVariantList points, double frame);

    // ------------------------------------------------------ property readers
    QObject* safetyObject() { return &safety; }
    QObject* preferencesObject() { return &preferences; }
    QVariantMap audioDelivery() const { return delivery.audioDelivery(); }
    bool dropFrameTimecode() const { return timecodeSettings.dropFrameTimecode(); }
    void setDropFrameTimecode(bool value) { timecodeSettings.setDropFrameTimecode(value); }
    bool supportsDropFrame() const { return timecodeSettings.supportsDropFrame(); }
    QVariantMap documentMap() const { return session.document().toVariantMap(); }
    // The document's assets, each with "mediaRevision": rises when its file is
    // read anew (reloaded or relinked), so that a thumbnail's address changes.
    QVariantList assets() const;
    QVariantList clips() const { return ReadModels::clips(session); }
    QVariantList tracks() const { return ReadModels::tracks(session); }
    QVariantList compositions() const { return ReadModels::compositions(session); }
    QVariantList renderLayers() const;
    QAbstractItemModel* layerModelObject() { return &models.layerModel(); }
    QAbstractItemModel* clipModelObject() { return &models.clipModel(); }
    QVariantMap selectedMap() const { return session.selectedClip().toVariantMap(); }
    QString selectedIdText() const { return session.selectedId(); }
    QString currentCompositionId() const { return session.currentComposition(); }
    QString projectName() const;
    QString filePathText() const { return session.filePath(); }
    bool isDirty() const { return session.isDirty(); }
    int revisionNumber() const { return session.revision(); }
    int playheadFrame() const { return session.frame(); }
    int duration() const { return session.duration(); }
    double fps() const { return session.fps(); }
    int canvasWidth() const { return session.canvasWidth(); }
    int canvasHeight() const { return session.canvasHeight(); }
    bool isPlaying() const { return playback.isPlaying(); }
    double playbackSpeed() const { return playback.rate(); }
    AudioMonitor* audioMonitorObject() { return &audioMonitor; }
    bool canUndo() const { return session.canUndo(); }
    bool canRedo() const { return session.canRedo(); }
    QString messageText() const { return session.message(); }
    QString gpuNameText() const { return gpuName; }
    bool exporting() const { return exports.exporting(); }
    double exportProgressValue() const { return exports.progress(); }
    QString exportStatusText() const { return exports.status(); }
    bool separateAudioEnabled() const { return timeline.separateAudio(); }
    void setSeparateAudio(bool value);
    int timelineViewMinutesValue() const { return timeline.viewMinutes(); }
    void setTimelineViewMinutes(int value);
    QStringList selectedIds() const { return session.selectedIds(); }
    int waveformRevisionNumber() const { return waveformRevision; }
    double audioLevelValue() const { return playback.audioLevel(); }
    QVariantList markers() const { return transcript.markers(); }
    QVariantList textTemplates() const { return timeline.textTemplates(); }
    QVariantList motionTemplates() const { return timeline.motionTemplates(); }
    QVariantList effectPlugins() const;
    QVariantList luts() const { return projectLuts.luts(); }
    QVariantList exportQueue() const { return exports.exportQueue(); }
    bool linkedEditingEnabled() const { return session.linkedEditing(); }
    void setLinkedEditing(bool value);
    bool proxiesEnabled() const { return mediaTasks.proxiesEnabled(); }
    void setProxyEnabled(bool value) { mediaTasks.setProxyEnabled(value); }
    bool mediaBusy() const { return mediaTasks.busy(); }
    QString mediaStatusText() const { return mediaTasks.status(); }
    void setMediaStatus(const QString& value) { mediaTasks.setStatus(value); }
    double mediaProgressValue() const { return mediaTasks.progress(); }
    void setMediaProgress(double value) { mediaTasks.setProgress(value); }
    bool audioPreparing() const { return playback.waitingForMix(); }
    bool previewLoudnormEnabled() const { return audioPreview.loudnormEnabled(); }
    void setPreviewLoudnorm(bool value) { audioPreview.setPreviewLoudnorm(value); }
    bool renderHighPrecisionEnabled() const { return renderHighPrecision; }
    bool linearBlending() const;
    void setLinearBlending(bool value) { timeline.setLinearBlending(value); }
    QVariantMap motionBlur() const { return delivery.motionBlur(); }

    // ------------------------------------------------ not published to QML
    // The parts behind the facade, for start-up, the render worker and tests:
    // they change the project only through their own public operations.
    EditSession& editSession() { return session; }
    const EditSession& editSession() const { return session; }
    ProjectFiles& projectFiles() { return files; }
    const ReadModels& readModels() const { return models; }
    Vornhelm::ProjectSafety& projectSafety() { return safety; }
    Vornhelm::WorkspacePreferences& workspacePreferences() { return preferences; }
    AudioMonitor& monitor() { return audioMonitor; }
    MediaImport& importer() { return mediaImport; }
    Playback& transport() { return playback; }
    const Playback& transport() const { return playback; }
    AudioPreview& previewMix() { return audioPreview; }
    const ExportQueue& exportJobs() const { return exports; }
    ExportQueue& exportJobs() { return exports; }
    const std::shared_ptr<MediaStore>& mediaStore() const { return media; }
    MediaTasks& tasks() { return mediaTasks; }

    // The tracking worker's matte and object-removal results; see
    // Mattes::addMatte and Mattes::addRemoval.
    bool addMatte(const QString& clipId, const QString& path, double start, double end, double fps)
    {
        return mattes.addMatte(clipId, path, start, end, fps);
    }
    bool addRemoval(const QString& clipId, const QJsonObject& result) { return mattes.addRemoval(clipId, result); }
    // The tracking worker's track results; see MotionTracking::addMotionTrack
    // and MotionTracking::addMotionTracks.
    bool addMotionTrack(const QString& clipId, const QJsonObject& result)
    {
        return tracking.addMotionTrack(clipId, result);
    }
    QStringList addMotionTracks(const QString& clipId, const QJsonArray& tracks, const QString& name, bool privacy)
    {
        return tracking.addMotionTracks(clipId, tracks, name, privacy);
    }
    // The file of an imported LUT; empty for an id no entry has.
    QString lutPath(const QString& id) const { return projectLuts.lutPath(id); }

    // The audio envelope of an asset's media; see Timeline::envelopeForAsset.
    std::shared_ptr<const Envelope> envelopeForAsset(const QString& assetId, bool wait) const
    {
        return timeline.envelopeForAsset(assetId, wait);
    }
    // Captions from a translation run; see TranscriptEditing::captionsFromSegments.
    int captionsFromSegments(const QString& clipId, const QVariantList& segments, const QString& style)
    {
        return transcript.captionsFromSegments(clipId, segments, style);
    }
    // Caption clips from timed rows; see TranscriptEditing::placeCaptions.
    int placeCaptions(const QVariantList& rows, const QString& style) { return transcript.placeCaptions(rows, style); }

    // The document validator; see validateDocument.
    static bool validate(const QJsonObject& document, QString* error);

    // The four hooks start-up fills; an empty hook is never called.
    const ProjectHooks& hooks() const { return session.hooks(); }
    void setHooks(ProjectHooks hooks);
    void clearHooks() { setHooks({}); }

    // The renderer's name, once the window knows it.
    void setGpuName(const QString& name);
    // 16-bit float compositor textures, which the render worker turns on for
    // 16-bit exports.
    void setRenderHighPrecision(bool enabled);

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

private:
    // Hands each room the handlers of its services, by name.
    void installServices();
    // Turns a kept change of the session into the published signals.
    void announce(Changes changes);
    void registerMedia(bool reset);

    // Members in construction order; destruction runs the other way.
    Vornhelm::WorkspacePreferences preferences;
    Vornhelm::ProjectSafety safety;
    EditSession session;
    ProjectFiles files;
    Timeline timeline;
    MediaTasks mediaTasks;
    QString gpuName;
    ReadModels models;
    AudioMonitor audioMonitor;
    Playback playback;
    AudioPreview audioPreview;
    ExportQueue exports;
    std::shared_ptr<MediaStore> media;
    ClipAnimation animation;
    Delivery delivery;
    ProjectLuts projectLuts;
    Mattes mattes;
    InterchangeFiles interchange;
    TimecodeSettings timecodeSettings;
    MotionTracking tracking;
    TranscriptEditing transcript;
    ProjectTools tools;
    MediaImport mediaImport;
    CanvasBridge canvas;
    int waveformRevision = 0;
    bool renderHighPrecision = false;
};

} // namespace Studio
