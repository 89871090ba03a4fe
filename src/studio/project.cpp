/*
 * Puts one object in front of QML and joins the parts that do the work around a shared
 * EditSession. Calls from QML are mostly forwarded to the part in charge, and the parts reach each
 * other through callbacks set up in installServices(). The session reports what changed as flags
 * to announce(), which refreshes the audio preview and emits the matching signals; changed() in
 * turn brings the read models up to date. The destructor ends running work while the parts still
 * exist.
 */
#include "studio/project.h"

#include "animation/keyframes.h"
#include "document/cliptime.h"
#include "document/jsonread.h"
#include "document/lookups.h"
#include "document/sampler.h"
#include "document/sourcerange.h"
#include "document/validate.h"
#include "media/audioanalyzer.h"
#include "media/mediaregistration.h"
#include "media/mediastore.h"
#include "media/pluginregistry.h"
#include "media/probe.h"
#include "platform/gpu.h"
#include "project/dialogfolders.h"
#include "project/layertime.h"
#include "project/paths.h"
#include "speech/speechfunctions.h"
#include "studio/compositortables.h"
#include "studio/gpuname.h"
#include "workspace/revealfile.h"

#include <QDir>
#include <QJSValue>
#include <QSettings>
#include <QStandardPaths>

namespace Studio {
namespace {

// A list or a record that a view passes for a variant arrives as a script
// value; the commands take plain variants.
QVariant plainVariant(const QVariant& value)
{
    // Only a QJSValue is unwrapped, so a script array becomes a variant list and a script object a
    // variant map; numbers, strings and other plain variants pass through as they are.
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return value.value<QJSValue>().toVariant();
    return value;
}

} // namespace

// Members are built in the order the class declares them, whatever the order of this list.
// mediaImport and canvas dereference the member media, so it must be declared ahead of them and
// the store passed in must not be null. The mediaStore parameter is moved from and empty after
// that.
Project::Project(std::shared_ptr<MediaStore> mediaStore, QObject* parent)
    : QObject(parent)
    , files(session, safety)
    , timeline(session)
    , mediaTasks(session, timeline, this)
    , gpuName(pickGpuName(platform::graphicsAdapters()))
    , playback(session, audioMonitor)
    , audioPreview(session, playback, this)
    , exports(session, this)
    , media(std::move(mediaStore))
    , animation(session)
    , delivery(session, audioPreview)
    , projectLuts(session)
    , mattes(session)
    , interchange(session)
    , timecodeSettings(session)
    , tracking(session)
    , transcript(session)
    , tools(session, safety, animation)
    , mediaImport(session, *media)
    , canvas(session, *media)
{
    // Property types QML must know by name, and the tables the compositor's
    // QML reads, before any scene of this project loads.
    qRegisterMetaType<QAbstractItemModel*>();
    qRegisterMetaType<AudioMonitor*>();
    registerCompositorTables();
    registerSpeechFunctions();

    registerDefaultShortcuts(preferences);

    // Comes before the change handlers and the first sync below, so that the parts already have
    // their callbacks when those are set up.
    installServices();

    // These two report through a single handler each, apart from the Services structs; several
    // kinds of progress share workflowChanged().
    audioPreview.setChangedHandler([this] { Q_EMIT workflowChanged(); });
    exports.setChangedHandler([this] { Q_EMIT exportChanged(); });

    // Qt calls slots in the order they were connected. Because this connection is made in the
    // constructor, the models are synced before a view that connects later hears changed() and
    // reads them.
    connect(this, &Project::changed, this, [this] { models.sync(session); });
    // No changed() has been emitted from here for the starting document, so the models are filled
    // once by hand.
    models.sync(session);

    // The queued connection runs the handler later, from this object's event loop, whichever
    // thread emits ready. The revision goes up before the signal, so a listener that reads it on
    // waveformChanged() sees the new number.
    connect(AudioAnalyzer::instance(), &AudioAnalyzer::ready, this, [this](const QString&) {
        ++waveformRevision;
        Q_EMIT waveformChanged();
    }, Qt::QueuedConnection);
}

// Each need of a room below, and the handler up here that serves it.
void Project::installServices()
{
    // The lambdas here and below capture this and use sibling members, so they may only be called
    // while the project and those members are alive. Each struct is filled before it is handed
    // over.
    EditSession::Services sessionNeeds;
    sessionNeeds.stopPlayback = [this] { playback.stop(); };
    // The session asks for registration and Project carries it out, since the media store, the
    // playback and the effective paths it needs are held up here.
    sessionNeeds.registerMedia = [this](bool reset) { registerMedia(reset); };
    // The way back for edits: the session's flags go to announce(), the one place that turns them
    // into signals.
    sessionNeeds.changed = [this](Changes changes) { announce(changes); };
    sessionNeeds.messageChanged = [this] { Q_EMIT messageChanged(); };
    session.setServices(sessionNeeds);

    ProjectFiles::Services fileNeeds;
    fileNeeds.probe = [](const QString& path) { return probeMedia(path, nullptr); };
    // Ends the work tied to the open document: the running media task and the prepared audio mix.
    // The destructor ends the same two.
    fileNeeds.endDocumentWork = [this] {
        mediaTasks.cancelMediaTask();
        audioPreview.discardAudioPreview();
    };
    // The asset keeps its id while its file changes place. The store is pointed to the new path
    // first, then the preview players whose source is the old file are dropped. Both sides go
    // through fileKey(), so the match is made on keys and not on the raw path text.
    fileNeeds.assetMoved = [this](const QString& assetId, const QString& oldPath, const QString& newPath) {
        media->setPath(assetId, newPath);
        playback.dropPlayers([&](const QString&, const Playback::PreviewPlayer& entry) {
            return fileKey(entry.source) == fileKey(oldPath);
        });
    };
    files.setServices(fileNeeds);

    MediaTasks::Services taskNeeds;
    taskNeeds.workflowChanged = [this] { Q_EMIT workflowChanged(); };
    // Registers the media again inside a session change. The two flags are touched by hand:
    // ProjectChanged leads announce() to emit changed() and FrameChanged to emit frameChanged(),
    // so that both the lists and the picture are read again with the new paths.
    taskNeeds.mediaPathsChanged = [this] {
        session.change([&] {
            session.registerMedia(false);
            session.touch(ProjectChanged | FrameChanged);
        }, EditSession::Check::Trusted);
    };
    mediaTasks.setServices(taskNeeds);

    Playback::Services playbackNeeds;
    playbackNeeds.playingChanged = [this] { Q_EMIT playingChanged(); };
    playbackNeeds.workflowChanged = [this] { Q_EMIT workflowChanged(); };
    playbackNeeds.audioLevelChanged = [this] { Q_EMIT audioLevelChanged(); };
    // audioPreview takes playback in its constructor, so playback cannot take audioPreview in its
    // own. It reaches the preview mix through this callback and the next one instead.
    playbackNeeds.prepareAudioPreview = [this] { return audioPreview.prepareAudioPreview(); };
    playbackNeeds.mixPreparing = [this] { return audioPreview.preparing(); };
    playback.setServices(playbackNeeds);

    ProjectLuts::Services lutNeeds;
    lutNeeds.media = media;
    projectLuts.setServices(lutNeeds);

    Mattes::Services matteNeeds;
    matteNeeds.media = media;
    // Mattes gets its tracking data from the same call that Project::trackingSource() offers to
    // QML, so both see the same source for a clip.
    matteNeeds.trackingSource = [this](const QString& clipId) { return tracking.trackingSource(clipId); };
    mattes.setServices(matteNeeds);

    InterchangeFiles::Services interchangeNeeds;
    // Media named by an interchange file comes in through the ordinary import. The result is
    // handed back here, whereas Project::importFiles() drops it.
    interchangeNeeds.importFiles = [this](const QVariantList& files) { return mediaImport.importFiles(files); };
    interchange.setServices(interchangeNeeds);

    MediaImport::Services importNeeds;
    importNeeds.separateAudio = [this] { return timeline.separateAudio(); };
    // The composition is a mutable reference, so whatever the timeline adds to it lands in the
    // object the import is working on, not in a copy.
    importNeeds.withLinkedAudio = [this](QJsonObject& composition, const QJsonObject& clip) {
        return timeline.withLinkedAudio(composition, clip);
    };
    mediaImport.setServices(importNeeds);

    Timeline::Services timelineNeeds;
    timelineNeeds.templatesChanged = [this] { Q_EMIT textTemplatesChanged(); };
    timeline.setServices(timelineNeeds);

    ClipAnimation::Services animationNeeds;
    animationNeeds.discardAudioPreview = [this] { audioPreview.discardAudioPreview(); };
    // Clips created by the animation part are appended by the timeline, so that appending stays in
    // one place.
    animationNeeds.appendClip = [this](const QJsonObject& clip) { return timeline.appendClip(clip); };
    animation.setServices(animationNeeds);
}

// The media task and the audio preview are ended first, because their callbacks use other members,
// and those are still whole while this body runs. Players and exports are stopped here for the
// same reason, not left to the member destructors.
Project::~Project()
{
    mediaTasks.cancelMediaTask();
    audioPreview.discardAudioPreview();
    // With unsaved edits the autosave stays on disk, so that the work can still be recovered;
    // without them it has no further use.
    if (!session.isDirty())
        files.removeOwnAutosave();
    playback.pausePreviewPlayers();
    exports.cancelForShutdown();
}

// Changes is a set of flags, and one call emits each signal at most once, in a fixed order.
// ProjectChanged | FrameChanged gives changed() and then frameChanged(). changed() goes ahead of
// the other two because its first listener syncs the models, so slots for the selection and the
// frame find them up to date.
void Project::announce(Changes changes)
{
    // A playing preview mixes the changed document before anyone redraws.
    if (changes & DocumentEdited)
        audioPreview.documentChanged();
    if (changes & ProjectChanged)
        Q_EMIT changed();
    if (changes & SelectionChanged)
        Q_EMIT selectionChanged();
    if (changes & FrameChanged)
        Q_EMIT frameChanged();
}

// The path to register comes from mediaTasks.effectiveMediaPath() and not straight from the asset
// record, so the media task part decides which file stands for an asset. The store and the
// playback are updated by the same call, and reset is passed on unchanged.
void Project::registerMedia(bool reset)
{
    registerDocumentMedia(*media, playback, session.document(),
                          [this](const QJsonObject& asset) { return mediaTasks.effectiveMediaPath(asset); }, reset);
}

bool Project::validate(const QJsonObject& document, QString* error)
{
    return validateDocument(document, error);
}

// Replaces the whole set, so a hook left empty in hooks is empty afterwards even if it was set
// before. requestMatte() checks for that case.
void Project::setHooks(ProjectHooks hooks)
{
    session.hooks() = std::move(hooks);
}

// An empty name keeps the one picked from the adapters in the constructor, and an equal name emits
// nothing.
void Project::setGpuName(const QString& name)
{
    if (name.isEmpty() || name == gpuName)
        return;
    gpuName = name;
    Q_EMIT gpuChanged();
}

// The early return keeps an assignment of the same value from notifying the views again.
void Project::setRenderHighPrecision(bool enabled)
{
    if (renderHighPrecision == enabled)
        return;
    renderHighPrecision = enabled;
    Q_EMIT workflowChanged();
}

// The records are built from the session; the revision is added here because the media store, not
// the document, holds it. A changed generation gives QML a different value to react to even when
// the path and id stay the same.
QVariantList Project::assets() const
{
    QVariantList list = ReadModels::assets(session);
    for (QVariant& entry : list) {
        QVariantMap asset = entry.toMap();
        asset.insert(QStringLiteral("mediaRevision"), media->generation(asset.value("id").toString()));
        // toMap() returned a copy, so the extended map has to be written back into the list.
        entry = asset;
    }
    return list;
}

QVariantList Project::renderLayers() const
{
    return models.layers(session.document(), session.currentComposition(), 0);
}

QString Project::projectName() const
{
    return json::readText(session.document().value("name"));
}

// A document without the field, or with something other than a boolean in it, counts as off.
bool Project::linearBlending() const
{
    return session.document().value("linearBlending").toBool(false);
}

// The setter's result says whether the signal is due, so a false result stays silent. The view
// length and linked editing below follow the same pattern, the latter through workflowChanged().
void Project::setSeparateAudio(bool value)
{
    if (timeline.setSeparateAudio(value))
        Q_EMIT separateAudioChanged();
}

void Project::setTimelineViewMinutes(int value)
{
    if (timeline.setViewMinutes(value))
        Q_EMIT timelineViewMinutesChanged();
}

void Project::setLinkedEditing(bool value)
{
    if (session.setLinkedEditing(value))
        Q_EMIT workflowChanged();
}

// The registry is shared by the whole process and is not part of the session, so the list does not
// depend on which document is open.
QVariantList Project::effectPlugins() const
{
    return PluginRegistry::instance().plugins();
}

// Emits changed() although the document was not edited, so that the models are synced and views
// read their effects again with the new plugins. Going past announce() leaves the audio preview
// alone, as DocumentEdited is not involved.
void Project::reloadPlugins()
{
    PluginRegistry::instance().reload();
    Q_EMIT pluginsChanged();
    Q_EMIT changed();
}

// The hook is optional. Without one the caller gets a message to show and nothing is started; with
// one the hook's own text is returned unchanged.
QString Project::requestMatte(QString id)
{
    const auto& hook = session.hooks().matteRequestHook;
    if (!hook)
        return QStringLiteral("解析エンジンを利用できません");
    return hook(id);
}

// ------------------------------------------------------------ invokables

void Project::newProject()
{
    files.newProject();
}

// Selecting one clip goes straight to the session; toggling clips and selecting all of them go
// through the timeline.
void Project::select(QString id)
{
    session.select(id);
}

void Project::undo()
{
    session.undo();
}

void Project::redo()
{
    session.redo();
}

void Project::openComposition(QString id)
{
    session.openComposition(id);
}

void Project::configure(int width, int height, int fpsNum, int fpsDen)
{
    session.configure(width, height, fpsNum, fpsDen);
}

void Project::clearMessage()
{
    session.clearMessage();
}

void Project::notify(QString text)
{
    session.notify(text);
}

// Studio:: is needed here and in the four methods below. Inside the class the plain name finds the
// member, which hides the free function of the same name, and the call with session would not
// compile.
void Project::addKeyframe(QString name, QString easing)
{
    Studio::addKeyframe(session, name, easing);
}

void Project::removeKeyframe(QString name, int frame)
{
    Studio::removeKeyframe(session, name, frame);
}

void Project::setKeyframeCurve(QString name, int frame, double x1, double y1, double x2, double y2)
{
    Studio::setKeyframeCurve(session, name, frame, x1, y1, x2, y2);
}

void Project::moveKeyframe(QString name, int frame, int toFrame, double value)
{
    Studio::moveKeyframe(session, name, frame, toFrame, value);
}

void Project::updateKeyframe(QString name, int frame, double value, QString easing)
{
    Studio::updateKeyframe(session, name, frame, value, easing);
}

// Reads the selected clip at the session's current frame, so the result changes with the playhead
// and the selection and must be asked for again after either moves.
double Project::evaluated(QString name)
{
    return keyframedValue(session.selectedClip(), name, session.frame());
}

bool Project::load(QString file)
{
    return files.load(file);
}

bool Project::save(QString file)
{
    return files.save(file);
}

void Project::loadDemo()
{
    files.loadDemo();
}

bool Project::saveRecovery()
{
    return files.saveRecovery();
}

QVariantList Project::recoveries()
{
    return files.recoveries();
}

bool Project::restoreRecovery(QString file)
{
    return files.restoreRecovery(file);
}

void Project::discardRecovery(QString file)
{
    files.discardRecovery(file);
}

QString Project::timecode(int frame)
{
    return documentTimecode(session.document(), frame);
}

void Project::revealFile(QString file)
{
    revealContainingFolder(file);
}

// Gathers the candidates and leaves the choice to dialogStartFolder(): the caller's preference,
// the remembered folder, the project's file path, the system's movies folder and the home folder.
// A kind without a settings key has no remembered folder, and the settings are not read for it.
QUrl Project::dialogFolder(QString kind, QUrl preferred) const
{
    const QString key = dialogFolderKey(kind);
    const QString remembered = key.isEmpty() ? QString() : QSettings().value(key).toString();
    return QUrl::fromLocalFile(dialogStartFolder(localFilePath(preferred.toString()), remembered, session.filePath(),
                                                 QStandardPaths::writableLocation(QStandardPaths::MoviesLocation),
                                                 QDir::homePath()));
}

// Stores under the key that dialogFolder() reads, so both must be given the same kind. isFolder
// tells chosenFolder() how to take the choice. If the key or the folder comes out empty nothing is
// written, and an earlier remembered folder stays.
void Project::rememberDialogFolder(QString kind, QUrl choice, bool isFolder)
{
    const QString key = dialogFolderKey(kind);
    const QString folder = chosenFolder(choice.toString(), isFolder);
    if (!key.isEmpty() && !folder.isEmpty())
        QSettings().setValue(key, folder);
}

QString Project::collectProject(QUrl destination)
{
    return tools.collectProject(destination);
}

QVariantList Project::compareVersion(QString file)
{
    return tools.compareVersion(file);
}

QVariantList Project::preflight()
{
    return tools.preflight();
}

// The import's result is dropped here, so QML learns the outcome from the signals.
void Project::importFiles(QVariantList files)
{
    mediaImport.importFiles(files);
}

QString Project::importCloudFile(QString file, QString cloudId, QString sha)
{
    return mediaImport.importCloudFile(file, cloudId, sha);
}

void Project::importAndPlace(QVariantList files, int track, int frame)
{
    mediaImport.importAndPlace(files, track, frame);
}

void Project::importSubtitles(QString file)
{
    mediaImport.importSubtitles(file);
}

QString Project::audioDiagnostics()
{
    return playback.audioDiagnostics();
}

void Project::copyAudioDiagnostics()
{
    playback.copyAudioDiagnostics();
}

void Project::setFrame(int value)
{
    session.setFrame(value);
}

void Project::togglePlayback()
{
    playback.togglePlayback();
}

// The session reaches the same playback.stop() through its stopPlayback callback, so it may run
// with nothing playing.
void Project::stop()
{
    playback.stop();
}

QString Project::pluginShaderUrl(QString id)
{
    return PluginRegistry::instance().shaderUrl(id);
}

QString Project::pluginFolder()
{
    return userPluginFolder();
}

bool Project::editInCanvas(QString assetId)
{
    return canvas.editInCanvas(assetId);
}

bool Project::canvasAvailable()
{
    return canvas.canvasAvailable();
}

bool Project::reloadAsset(QString assetId)
{
    return canvas.reloadAsset(assetId);
}

void Project::toggleSelect(QString id)
{
    timeline.toggleSelect(id);
}

void Project::selectAll()
{
    timeline.selectAll();
}

void Project::moveSelectedBy(int frames)
{
    timeline.moveSelectedBy(frames);
}

void Project::offsetSelected(double dx, double dy)
{
    timeline.offsetSelected(dx, dy);
}

bool Project::setTransition(QString id, QString edge, QString type, double seconds)
{
    return timeline.setTransition(id, edge, type, seconds);
}

QVariantMap Project::textStyle(QString id)
{
    return timeline.textStyle(id);
}

bool Project::applyTextStyle(QVariantMap style, QString scope)
{
    return timeline.applyTextStyle(style, scope);
}

bool Project::saveTextTemplate(QString name)
{
    return timeline.saveTextTemplate(name);
}

void Project::removeTextTemplate(QString name)
{
    timeline.removeTextTemplate(name);
}

bool Project::saveMotionTemplate(QString name)
{
    return timeline.saveMotionTemplate(name);
}

bool Project::insertMotionTemplate(QString name)
{
    return timeline.insertMotionTemplate(name);
}

bool Project::removeMotionTemplate(QString name)
{
    return timeline.removeMotionTemplate(name);
}

bool Project::exportMotionTemplate(QString name, QString file)
{
    return timeline.exportMotionTemplate(name, file);
}

bool Project::importMotionTemplate(QString file)
{
    return timeline.importMotionTemplate(file);
}

bool Project::setTextAnimation(QString id, QString inType, QString outType, double seconds)
{
    return timeline.setTextAnimation(id, inType, outType, seconds);
}

void Project::addAsset(QString assetId, int track, int at)
{
    timeline.addAsset(assetId, track, at);
}

void Project::removeAsset(QString assetId)
{
    timeline.removeAsset(assetId);
}

void Project::addText()
{
    timeline.addText();
}

void Project::addShape()
{
    timeline.addShape();
}

void Project::addAdjustmentLayer()
{
    timeline.addAdjustmentLayer();
}

bool Project::createMulticam(QString sync)
{
    return timeline.createMulticam(sync);
}

bool Project::switchAngle(int angle, bool audioToo)
{
    return timeline.switchAngle(angle, audioToo);
}

QVariantMap Project::multicamView()
{
    return timeline.multicamView();
}

void Project::addParticles(QString style)
{
    timeline.addParticles(style);
}

void Project::shuttle(int direction)
{
    playback.shuttle(direction);
}

bool Project::placeAssetRange(QString id, double inSeconds, double outSeconds, QString mode)
{
    return timeline.placeAssetRange(id, inSeconds, outSeconds, mode);
}

bool Project::rippleTrim(QString id, QString edge, int delta)
{
    return timeline.rippleTrim(id, edge, delta);
}

bool Project::rollEdit(QString id, QString edge, int delta)
{
    return timeline.rollEdit(id, edge, delta);
}

bool Project::slipClip(QString id, int delta)
{
    return timeline.slipClip(id, delta);
}

bool Project::slideClip(QString id, int delta)
{
    return timeline.slideClip(id, delta);
}

bool Project::trimToPlayhead(QString edge)
{
    return timeline.trimToPlayhead(edge);
}

void Project::moveClip(QString id, int start, int track)
{
    timeline.moveClip(id, start, track);
}

void Project::trimClip(QString id, int start, int duration, double sourceIn)
{
    timeline.trimClip(id, start, duration, sourceIn);
}

void Project::splitSelected()
{
    timeline.splitSelected();
}

void Project::removeSelected(bool ripple)
{
    timeline.removeSelected(ripple);
}

void Project::duplicateSelected()
{
    timeline.duplicateSelected();
}

// The selected id is looked up at the moment of the call and passed on unchecked. A bare QVariant
// can hold a script value, hence plainVariant(); without it a list from QML would reach the
// timeline as a QJSValue.
void Project::setProperty(QString name, QVariant value)
{
    timeline.setClipProperty(session.selectedId(), name, plainVariant(value));
}

// Names its clip, so a view can edit one that is not selected; the value gets the same unwrapping
// as in setProperty().
void Project::setClipProperty(QString id, QString name, QVariant value)
{
    timeline.setClipProperty(id, name, plainVariant(value));
}

// An argument declared as double is converted by the QML engine at the call, so unlike the bare
// QVariant above it needs no plainVariant().
void Project::setParam(QString name, double value)
{
    timeline.setParam(name, value);
}

void Project::setParams(QVariantMap values)
{
    timeline.setParams(values);
}

void Project::applyPreset(QString preset)
{
    timeline.applyPreset(preset);
}

// Track settings have different owners: flags and mix belong to the timeline, the bus to delivery
// and the role to transcript. A change to how tracks are stored has to be followed through all
// three.
void Project::setTrackFlag(int track, QString flag, bool enabled)
{
    timeline.setTrackFlag(track, flag, enabled);
}

void Project::setTrackMix(int track, double volume, double pan)
{
    timeline.setTrackMix(track, volume, pan);
}

void Project::addTrack(bool audio)
{
    timeline.addTrack(audio);
}

void Project::makeComposition()
{
    timeline.makeComposition();
}

void Project::addComposition(QString id)
{
    timeline.addComposition(id);
}

void Project::detachAudio(QString id)
{
    timeline.detachAudio(id);
}

bool Project::addMask(QString id, QString kind, QVariantList points)
{
    return animation.addMask(id, kind, points);
}

bool Project::setMaskPoints(QString id, int index, QVariantList points)
{
    return animation.setMaskPoints(id, index, points);
}

bool Project::addMaskKey(QString id, int index)
{
    return animation.addMaskKey(id, index);
}

bool Project::removeMask(QString id, int index)
{
    return animation.removeMask(id, index);
}

bool Project::setMaskMode(QString id, int index, QString mode)
{
    return animation.setMaskMode(id, index, mode);
}

bool Project::linkMaskTrack(QString id, QString sourceId, QString trackId)
{
    return animation.linkMaskTrack(id, sourceId, trackId);
}

QVariantMap Project::sample(QVariantMap clip, double frame)
{
    return animation.sample(clip, frame);
}

bool Project::setClipExpression(QString id, QString parameter, QString source)
{
    return animation.setClipExpression(id, parameter, source);
}

bool Project::bakeClipExpression(QString id, QString parameter)
{
    return animation.bakeClipExpression(id, parameter);
}

QVariantMap Project::expressionPreview(QString id, QString parameter, QString source)
{
    return animation.expressionPreview(id, parameter, source);
}

bool Project::previewTransformEditable(QString mode)
{
    return animation.previewTransformEditable(mode);
}

QVariantList Project::parentCandidates(QString id)
{
    return animation.parentCandidates(id);
}

bool Project::setClipParent(QString id, QString parent)
{
    return animation.setClipParent(id, parent);
}

QString Project::addTransformController()
{
    return animation.addTransformController();
}

double Project::sourceTime(QVariantMap clip, double frame)
{
    return animation.sourceTime(clip, frame);
}

QVariantMap Project::timeRemapInfo(QString id)
{
    return animation.timeRemapInfo(id);
}

QVariantMap Project::previewTimeRemap(QString id, QVariantList points)
{
    return animation.previewTimeRemap(id, points);
}

bool Project::setTimeRemap(QString id, QVariantList points)
{
    return animation.setTimeRemap(id, points);
}

bool Project::seekTimecode(QString text)
{
    return timecodeSettings.seekTimecode(text);
}

bool Project::setAudioDelivery(QVariantMap settings)
{
    return delivery.setAudioDelivery(settings);
}

bool Project::setTrackBus(int index, QString bus)
{
    return delivery.setTrackBus(index, bus);
}

bool Project::queueStems(QUrl folder)
{
    return exports.queueStems(folder);
}

bool Project::saveLoudnessReport(QVariantMap report, QString destination)
{
    return exports.saveLoudnessReport(report, destination);
}

bool Project::retryExport(int index, QString destination)
{
    return exports.retryExport(index, destination);
}

bool Project::exportSubtitles(QString file, int start, int end)
{
    return interchange.exportSubtitles(file, start, end);
}

QString Project::importLut(QString file)
{
    return projectLuts.importLut(file);
}

bool Project::colorMatch(QString targetId, QString referenceId)
{
    return projectLuts.colorMatch(targetId, referenceId);
}

void Project::clearColorMatch(QString id)
{
    projectLuts.clearColorMatch(id);
}

QVariantMap Project::shortPlan(QVariantMap options)
{
    return exports.shortPlan(options);
}

bool Project::createShort(QVariantMap options)
{
    return exports.createShort(options);
}

bool Project::queueExport(QVariantMap options)
{
    return exports.queueExport(options);
}

void Project::removeQueuedExport(int index)
{
    exports.removeQueuedExport(index);
}

void Project::clearFinishedExports()
{
    exports.clearFinishedExports();
}

bool Project::queueShortExport(QVariantMap options, QString name)
{
    return exports.queueShortExport(options, name);
}

void Project::clearMatte(QString id)
{
    mattes.clearMatte(id);
}

bool Project::setMotionBlur(QVariantMap settings)
{
    return delivery.setMotionBlur(settings);
}

void Project::clearRemoval(QString id)
{
    mattes.clearRemoval(id);
}

bool Project::exportInterchange(QString file)
{
    return interchange.exportInterchange(file);
}

bool Project::importInterchange(QString file)
{
    return interchange.importInterchange(file);
}

void Project::exportVideo(QString file, QString encoder)
{
    exports.exportVideo(file, encoder);
}

// Cancels at the user's request; the destructor uses cancelForShutdown() instead.
void Project::cancelExport()
{
    exports.cancelExport();
}

QVariantList Project::missingAssets()
{
    return mediaTasks.missingAssets();
}

bool Project::replaceAssetFile(QString id, QString file)
{
    return mediaTasks.replaceAssetFile(id, file);
}

// Goes to mediaTasks, while placeAssetRange(), which takes a mode in place of a track, goes to the
// timeline.
bool Project::addAssetRange(QString id, double inSeconds, double outSeconds, int track)
{
    return mediaTasks.addAssetRange(id, inSeconds, outSeconds, track);
}

QUrl Project::assetSourceUrl(QString id)
{
    return mediaTasks.assetSourceUrl(id);
}

bool Project::createProxy(QString id)
{
    return mediaTasks.createProxy(id);
}

// Also called by files when the document's work ends and by the destructor, both without asking
// whether a task is running, so it has to cope with there being none.
void Project::cancelMediaTask()
{
    mediaTasks.cancelMediaTask();
}

bool Project::retimeMedia(QString id, QString mode, double from, double to)
{
    return mediaTasks.retimeMedia(id, mode, from, to);
}

bool Project::freezeFrame(QString id)
{
    return mediaTasks.freezeFrame(id);
}

bool Project::stabilizeClip(QString id, int smoothness, QString crop, QString mode)
{
    return mediaTasks.stabilizeClip(id, smoothness, crop, mode);
}

bool Project::detectScenes(QString id, double threshold, QString action)
{
    return mediaTasks.detectScenes(id, threshold, action);
}

QVariantList Project::sceneFrames()
{
    return mediaTasks.sceneFrames();
}

bool Project::convertHdr(QString assetId)
{
    return mediaTasks.convertHdr(assetId);
}

// Takes a list of points as setTimeRemap() does, but is served by mediaTasks and not by animation.
bool Project::retimeCurve(QString id, QVariantList points)
{
    return mediaTasks.retimeCurve(id, points);
}

QVariantList Project::searchMedia(QString text)
{
    return mediaTasks.searchMedia(text);
}

bool Project::analyzeAssetContent(QString assetId)
{
    return mediaTasks.analyzeAssetContent(assetId);
}

int Project::analyzeAllAssets()
{
    return mediaTasks.analyzeAllAssets();
}

QVariantMap Project::trackingSource(QString id)
{
    return tracking.trackingSource(id);
}

QVariantList Project::motionTracks()
{
    return tracking.motionTracks();
}

bool Project::followMotion(QString target, QString source, QString track, double offsetX, double offsetY, double anchor, int smoothing, bool hold)
{
    return tracking.followMotion(target, source, track, offsetX, offsetY, anchor, smoothing, hold);
}

void Project::detachMotion(QString target)
{
    tracking.detachMotion(target);
}

QVariantList Project::privacyRegions(QVariantMap clip, double frame)
{
    return tracking.privacyRegions(clip, frame);
}

bool Project::setPrivacy(QString id, QVariantList regions)
{
    return tracking.setPrivacy(id, regions);
}

QVariantList Project::captionRows(QString language)
{
    return transcript.captionRows(language);
}

bool Project::updateCaption(QString id, QString language, QString text, QString speaker, int start, int duration)
{
    return transcript.updateCaption(id, language, text, speaker, start, duration);
}

bool Project::setCaptionLanguage(QString language)
{
    return transcript.setCaptionLanguage(language);
}

bool Project::styleCaptions(QVariantMap style)
{
    return transcript.styleCaptions(style);
}

bool Project::exportCaptionLanguage(QUrl file, QString language, QString format)
{
    return transcript.exportCaptionLanguage(file, language, format);
}

QVariantMap Project::silencePreview(QString id, double thresholdDb, double minSilence, double padding)
{
    return transcript.silencePreview(id, thresholdDb, minSilence, padding);
}

bool Project::removeSilence(QString id, double thresholdDb, double minSilence, double padding, bool rippleAll)
{
    return transcript.removeSilence(id, thresholdDb, minSilence, padding, rippleAll);
}

bool Project::cutRanges(QString id, QVariantList ranges, bool rippleAll)
{
    return transcript.cutRanges(id, ranges, rippleAll);
}

bool Project::setTranscript(QString assetId, QVariantList segments)
{
    return transcript.setTranscript(assetId, segments);
}

QVariantMap Project::transcriptView()
{
    return transcript.transcriptView();
}

bool Project::cutTranscriptRows(QVariantList rows)
{
    return transcript.cutTranscriptRows(rows);
}

bool Project::moveTranscriptRow(int row, int direction)
{
    return transcript.moveTranscriptRow(row, direction);
}

void Project::importTranscriptSrt(QString file)
{
    transcript.importTranscriptSrt(file);
}

int Project::captionsFromTranscript(QString style)
{
    return transcript.captionsFromTranscript(style);
}

void Project::addMarker(int frame, QString label)
{
    transcript.addMarker(frame, label);
}

void Project::removeMarkers(QString kind)
{
    transcript.removeMarkers(kind);
}

int Project::detectBeats(QString id)
{
    return transcript.detectBeats(id);
}

void Project::setTrackRole(int track, QString role)
{
    transcript.setTrackRole(track, role);
}

// Computes a trim without writing it to the document: the clip comes in as a map, and only the
// session's frame rate is added. A view can therefore call it repeatedly during a drag. Of the
// four results, start, duration and sourceIn match the arguments of trimClip(), which has none for
// animationOffset.
QVariantMap Project::trimSourceRange(QVariantMap clip, double wantedStart)
{
    const TrimmedIn trimmed = trimmedIn(QJsonObject::fromVariantMap(clip), wantedStart, session.fps());
    return {{"start", trimmed.start},
            {"sourceIn", trimmed.sourceIn},
            {"duration", trimmed.duration},
            {"animationOffset", trimmed.animationOffset}};
}

// Returns a list of two, the start first. Like the trim above it works on the map it is given and
// the session's frame rate, so the clip need not be in the document in that form.
QVariantList Project::sourceRange(QVariantMap clip)
{
    const auto [from, to] = clipSourceRange(QJsonObject::fromVariantMap(clip), session.fps());
    return {from, to};
}

// Studio:: again picks the free function over this member. The struct is spread into a map because
// QML cannot read a plain C++ struct. The keys are the contract with the QML side: a misspelt or
// renamed key reads as undefined there and gives no error at compile time.
QVariantMap Project::layerTime(QVariantMap layer, double frame)
{
    const LayerTime time = Studio::layerTime(session.document(), QJsonObject::fromVariantMap(layer), frame);
    return {{"shown", time.shown},
            {"source", time.source},
            {"removal", time.removal},
            {"picture", time.picture},
            {"matte", time.matte},
            {"matteSeconds", time.matteSeconds},
            {"localFrame", time.localFrame},
            {"localSeconds", time.localSeconds},
            {"childFrame", time.childFrame}};
}

// Depends only on its arguments and not on the session, so points that are still being edited can
// be evaluated before they are stored. The list is turned into a JSON array because that is the
// form remapSeconds() takes.
double Project::timeRemapSeconds(QVariantList points, double frame)
{
    return remapSeconds(QJsonArray::fromVariantList(points), frame);
}

} // namespace Studio
