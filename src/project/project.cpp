/*
 * Holds the edit transaction, the undo history and the basic lookups of the open project. An edit
 * takes a copy of the current composition, changes it, writes it back with storeComposition and
 * ends in markChanged, which raises the revision and emits the signals that refresh models and
 * views. commitEdit wraps such an edit, validates the resulting document and puts the saved state
 * back on refusal. Undo and redo exchange whole-document snapshots, so pushUndo has to run before
 * the document is touched.
 */
#include "project/project.h"

#include "media/audioanalyzer.h"
#include "media/mediastore.h"
#include "platform/gpu.h"
#include "project/cliptime.h"
#include "project/gpuname.h"
#include "project/jsonread.h"
#include "project/params.h"
#include "project/timecodetext.h"

#include <QAudioOutput>
#include <QFile>
#include <QJsonArray>
#include <QLockFile>
#include <QMediaPlayer>
#include <QProcess>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace Studio {
namespace {

constexpr int kUndoLimit = 100;
constexpr int kMaxFrames = 10368000;

using json::readInt;
using json::readNumber;

} // namespace

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The length is the largest start + duration among the clips: clips at 0 for 150 and at 100 for
// 200 frames give 300. An empty composition still lasts 1 frame. The sum is made in 64 bits, so
// two large values cannot overflow before the cap applies.
int compositionDuration(const QJsonObject& composition)
{
    qint64 end = 1;
    const QJsonArray clips = composition.value("clips").toArray();
    for (const QJsonValue& value : clips) {
        const QJsonObject clip = value.toObject();
        end = std::max(end, qint64(readInt(clip.value("start"), 0)) + readInt(clip.value("duration"), 0));
    }
    return int(std::min<qint64>(end, kMaxFrames));
}

// Gives an empty object for an index outside the list; trackLocked then reads "not locked" and
// trackAccepts refuses.
QJsonObject trackAt(const QJsonObject& composition, int index)
{
    const QJsonArray tracks = composition.value("tracks").toArray();
    if (index < 0 || index >= tracks.size())
        return {};
    return tracks.at(index).toObject();
}

bool trackLocked(const QJsonObject& composition, int index)
{
    return trackAt(composition, index).value("locked").toBool(false);
}

// A composition clip fits on any existing track. For the rest, the comparison of two booleans
// demands both or neither: audio clips go on audio tracks only, every other type on non-audio
// tracks only.
bool trackAccepts(const QJsonObject& composition, int index, const QString& clipType)
{
    const QJsonObject track = trackAt(composition, index);
    if (track.isEmpty())
        return false;
    if (clipType == QLatin1String("composition"))
        return true;
    return (clipType == QLatin1String("audio")) == (track.value("type").toString() == QLatin1String("audio"));
}

bool assetHasAudio(const QJsonObject& document, const QString& assetId)
{
    const QJsonArray assets = document.value("assets").toArray();
    for (const QJsonValue& value : assets) {
        const QJsonObject asset = value.toObject();
        if (asset.value("id").toString() == assetId)
            return asset.value("hasAudio").toBool(false);
    }
    return false;
}

// Builds the default document, then wires timers and signals. The autosave timer runs from here
// on, while the playback and export timers only get their interval and handler.
Project::Project(std::shared_ptr<MediaStore> mediaStore, QObject* parent)
    : QObject(parent)
    , document(defaultDocument())
    , currentComposition(QStringLiteral("main"))
    , gpuName(pickGpuName(platform::graphicsAdapters()))
    , media(std::move(mediaStore))
{
    // Property types QML must know by name.
    qRegisterMetaType<QAbstractItemModel*>();
    qRegisterMetaType<AudioMonitor*>();

    registerDefaultShortcuts(preferences);

    connect(&audioMonitor, &AudioMonitor::routeChanged, this, [this] {
        const QAudioDevice device = audioMonitor.outputDevice();
        for (const PreviewPlayer& entry : std::as_const(previewPlayers)) {
            if (entry.output)
                entry.output->setDevice(device);
        }
    });
    // Volume and mute reach the preview players only during playback; a route change above applies
    // at any time.
    connect(&audioMonitor, &AudioMonitor::preferencesChanged, this, [this] {
        if (!playing)
            return;
        for (const PreviewPlayer& entry : std::as_const(previewPlayers)) {
            if (entry.output) {
                entry.output->setVolume(float(audioMonitor.volume()));
                entry.output->setMuted(audioMonitor.muted());
            }
        }
    });

    playbackTimer.setInterval(10);
    playbackTimer.setTimerType(Qt::PreciseTimer);
    connect(&playbackTimer, &QTimer::timeout, this, &Project::advancePlayback);

    startRecoveryLock();

    autosaveTimer.setInterval(30000);
    connect(&autosaveTimer, &QTimer::timeout, this, [this] { saveRecovery(); });
    autosaveTimer.start();

    connect(this, &Project::changed, this, &Project::syncModels);
    // Filled once by hand, because no changed signal has been emitted yet.
    syncModels();

    exportPollTimer.setInterval(200);
    connect(&exportPollTimer, &QTimer::timeout, this, &Project::pollExportStatus);

    // Queued, so the revision is raised from this object's event loop and not inside the
    // analyzer's emit.
    connect(AudioAnalyzer::instance(), &AudioAnalyzer::ready, this, [this](const QString&) {
        ++waveformRevision;
        Q_EMIT waveformChanged();
    }, Qt::QueuedConnection);
}

Project::~Project()
{
    cancelMediaTask();

    discardAudioPreview();
    // A project with unsaved changes keeps its autosave.
    if (!dirty)
        removeOwnAutosave();
    pausePreviewPlayers();

    if (exportProcess) {
        // Disconnected first, so that the waits below cannot call back into a project that is
        // being destroyed.
        disconnect(exportProcess, nullptr, this, nullptr);
        if (exportProcess->state() != QProcess::NotRunning) {
            if (!exportJobFolder.isEmpty()) {
                QFile cancel(exportJobFolder + QStringLiteral("/cancel"));
                if (cancel.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    cancel.write("cancel");
            }
            exportStatus = QStringLiteral("書き出しを中止しています");
            Q_EMIT exportChanged();
            // The process gets 4 seconds to end by itself after the cancel file is written, then
            // it is killed and given 1 more second, so closing is held up for about 5 seconds at
            // most.
            if (!exportProcess->waitForFinished(4000)) {
                exportProcess->kill();
                exportProcess->waitForFinished(1000);
            }
        }
    }
}

// Runs the edit on a copy of the clip and stores it only if something differs. An unknown id or an
// unchanged clip does nothing; a locked track is refused with a message. When timing changed and
// linked editing is on, the linked partner receives the same change in the same step, so both
// clips stay aligned.
void Project::editClip(const QString& clipId, const std::function<void(QJsonObject&)>& edit, bool withUndo)
{
    QJsonObject comp = composition();
    QJsonArray clips = comp.value("clips").toArray();
    int index = -1;
    for (int i = 0; i < clips.size(); ++i) {
        if (clips.at(i).toObject().value("id").toString() == clipId) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return;

    QJsonObject clip = clips.at(index).toObject();
    if (trackLocked(comp, readInt(clip.value("track"), 0))) {
        notify(QStringLiteral("トラックがロックされています"));
        return;
    }

    const QJsonObject before = clip;
    edit(clip);
    if (clip == before)
        return;

    const bool timingChanged = clip.value("start") != before.value("start")
                               || clip.value("duration") != before.value("duration")
                               || clip.value("sourceIn") != before.value("sourceIn")
                               || clip.value("speed") != before.value("speed");
    // The partner search walks the whole composition: only timing needs it.
    if (linkedEditing && timingChanged) {
        // Searched with the clip as it was before the edit, when the pair still matched.
        const QJsonObject partner = linkedPartner(comp, before);
        if (!partner.isEmpty()) {
            // Nothing has been stored yet, so returning here drops the change to both clips.
            if (trackLocked(comp, readInt(partner.value("track"), 0))) {
                notify(QStringLiteral("連動するクリップのトラックがロックされています"));
                return;
            }
            for (int i = 0; i < clips.size(); ++i) {
                if (clips.at(i).toObject().value("id") != partner.value("id"))
                    continue;
                auto whole = [](const QJsonObject& c, const char* key) { return readInt(c.value(key), 0); };
                auto number = [](const QJsonObject& c, const char* key, double fallback) {
                    return readNumber(c.value(key), fallback);
                };
                const double oldSpeed = number(before, "speed", 1.0);
                const double partnerSpeed = number(partner, "speed", 1.0);
                QJsonObject moved = partner;
                // The partner moves by the difference, not to the same value, which preserves an
                // offset between the two: if the clip goes from 100 to 120, a partner at 105 goes
                // to 125.
                moved["start"] = whole(partner, "start") + whole(clip, "start") - whole(before, "start");
                moved["duration"] = whole(partner, "duration") + whole(clip, "duration") - whole(before, "duration");
                // Source positions are scaled by the speed ratio so both clips skip the same
                // timeline length. With the clip at speed 2 and its partner at 1, moving sourceIn
                // from 4 to 6 moves the partner's by 1 * 2 / 2 = 1.
                moved["sourceIn"] = number(partner, "sourceIn", 0.0)
                                    + partnerSpeed * (number(clip, "sourceIn", 0.0) - number(before, "sourceIn", 0.0))
                                          / oldSpeed;
                // Keeps the ratio of the speeds: 2 to 3 on the clip takes a partner from 1 to 1.5.
                moved["speed"] = number(clip, "speed", 1.0) * partnerSpeed / oldSpeed;
                moved["animationOffset"] = whole(partner, "animationOffset") + whole(clip, "animationOffset")
                                           - whole(before, "animationOffset");
                clips[i] = moved;
                break;
            }
        }
    }

    clips[index] = clip;
    comp["clips"] = clips;
    if (withUndo) {
        // The snapshot is pushed inside the transaction, so a refused edit takes its undo entry
        // away again.
        commitEdit([&] {
            pushUndo();
            storeComposition(comp);
            markChanged();
        });
    } else {
        storeComposition(comp);
        markChanged();
    }
}

// Saves the state, runs the edit and validates afterwards. The copies are cheap because Qt
// containers share their data until one side changes. Only the members saved here are restored, so
// an edit that alters other state must undo that itself when this returns false.
bool Project::commitEdit(const std::function<void()>& edit)
{
    const QJsonObject savedDocument = document;
    const QString savedSelectedId = selectedId;
    const QString savedComposition = currentComposition;
    const QList<Snapshot> savedUndo = undoStack;
    const QList<Snapshot> savedRedo = redoStack;
    const QStringList savedFurther = furtherSelectedIds;
    const int savedRevision = revision;
    const bool savedDirty = dirty;

    edit();

    QString error;
    if (validate(document, &error))
        return true;

    document = savedDocument;
    selectedId = savedSelectedId;
    furtherSelectedIds = savedFurther;
    currentComposition = savedComposition;
    undoStack = savedUndo;
    redoStack = savedRedo;
    revision = savedRevision;
    dirty = savedDirty;
    // The restored revision number will be handed out again by the next edit, so an index stamped
    // with it could pass as current. No revision is -1.
    clipIndexRevision = -1;
    // The edit may already have announced the refused state through markChanged, so everything is
    // announced again.
    Q_EMIT changed();
    Q_EMIT selectionChanged();
    Q_EMIT frameChanged();
    notify(error);
    return false;
}

// Records the state before a change. The 101st entry pushes out the oldest, and clearing the redo
// stack drops states that no longer follow from the new edit.
void Project::pushUndo()
{
    undoStack.append(Snapshot{document, selectedId, currentComposition});
    while (undoStack.size() > kUndoLimit)
        undoStack.removeFirst();
    redoStack.clear();
}

void Project::undo()
{
    if (undoStack.isEmpty())
        return;
    // Appended directly, since pushUndo would clear the redo stack being built here.
    redoStack.append(Snapshot{document, selectedId, currentComposition});
    restoreSnapshot(undoStack.takeLast());
}

void Project::redo()
{
    if (redoStack.isEmpty())
        return;
    undoStack.append(Snapshot{document, selectedId, currentComposition});
    restoreSnapshot(redoStack.takeLast());
}

// Shared by undo and redo, which must save the current state first because it is overwritten here.
// Snapshots hold only the primary selection, so the further ones are cleared.
void Project::restoreSnapshot(const Snapshot& snapshot)
{
    stop();
    document = snapshot.document;
    selectedId = snapshot.selectedId;
    currentComposition = snapshot.currentComposition;
    furtherSelectedIds.clear();
    if (!document.value("compositions").toObject().contains(currentComposition))
        currentComposition = QStringLiteral("main");
    // The restored composition may be shorter: at 300 frames the last valid playhead position is
    // 299.
    frame = std::min(frame, duration() - 1);
    refreshMedia();
    markChanged();
}

// Stores under currentComposition, whichever composition was passed, and recomputes the duration
// so callers need not. JSON values are copies, hence the write back from the inner object
// outwards.
void Project::storeComposition(QJsonObject composition)
{
    composition["duration"] = compositionDuration(composition);
    QJsonObject compositions = document.value("compositions").toObject();
    compositions.insert(currentComposition, composition);
    document["compositions"] = compositions;
}

// Ends a document change. The audio mix is prepared again if playback runs or waits for it, before
// listeners hear of the change. Selection and frame signals go out too, because what they show is
// read from the document.
void Project::markChanged()
{
    ++revision;
    clipIndexRevision = -1;
    dirty = true;
    if (playing || playWhenMixReady) {
        // Read before the call, which may alter the flag. If preparation returns false, playback
        // goes on waiting only while a mix process is still running.
        const bool waiting = playWhenMixReady;
        if (!prepareAudioPreview() && waiting)
            playWhenMixReady = mixProcess && mixProcess->state() != QProcess::NotRunning;
    }
    Q_EMIT changed();
    Q_EMIT selectionChanged();
    Q_EMIT frameChanged();
}

void Project::notify(QString text)
{
    message = std::move(text);
    Q_EMIT messageChanged();
}

void Project::clearMessage()
{
    message.clear();
    Q_EMIT messageChanged();
}

// An empty id means the current composition; an unknown one gives an empty object.
QJsonObject Project::composition(const QString& id) const
{
    const QString key = id.isEmpty() ? currentComposition : id;
    return document.value("compositions").toObject().value(key).toObject();
}

// Validates a copy first, so a refusal leaves the project and its undo history untouched and needs
// no restore.
void Project::configure(int width, int height, int fpsNum, int fpsDen)
{
    QJsonObject copy = document;
    copy["width"] = width;
    copy["height"] = height;
    copy["fpsNumerator"] = fpsNum;
    copy["fpsDenominator"] = fpsDen;
    if (!isDropFrameRate(fpsNum, fpsDen))
        copy["dropFrameTimecode"] = false;

    QString error;
    if (!validate(copy, &error)) {
        notify(error);
        return;
    }
    pushUndo();
    stop();
    document = copy;
    markChanged();
}

void Project::newProject()
{
    // If the recovery copy cannot be saved, the open project stays as it is.
    if (!saveRecovery())
        return;
    safety.releaseAll();
    startRecoveryLock();
    cancelMediaTask();
    discardAudioPreview();
    ++documentGeneration;
    stop();
    // The old document goes on the undo stack, so undo can bring it back after a new project.
    pushUndo();
    document = defaultDocument();
    currentComposition = QStringLiteral("main");
    selectedId.clear();
    furtherSelectedIds.clear();
    filePath.clear();
    frame = 0;
    resetMedia();
    markChanged();
    // markChanged has just set the flag, but a new project has nothing to save; the second signal
    // lets views read the corrected value.
    dirty = false;
    Q_EMIT changed();
}

// Changes only the view, so there is no undo entry, new revision or dirty flag. Unknown ids are
// ignored.
void Project::openComposition(QString id)
{
    if (!document.value("compositions").toObject().contains(id))
        return;
    stop();
    currentComposition = std::move(id);
    selectedId.clear();
    furtherSelectedIds.clear();
    frame = 0;
    Q_EMIT changed();
    Q_EMIT selectionChanged();
    Q_EMIT frameChanged();
}

// The id is not checked; one that is not in the current composition makes selectedClip return an
// empty object.
void Project::select(QString id)
{
    selectedId = std::move(id);
    furtherSelectedIds.clear();
    Q_EMIT selectionChanged();
}

QJsonObject Project::selectedClip() const
{
    const QJsonArray clips = composition().value("clips").toArray();
    for (const QJsonValue& value : clips) {
        const QJsonObject clip = value.toObject();
        if (clip.value("id").toString() == selectedId)
            return clip;
    }
    return {};
}

QVariantMap Project::selectedMap() const
{
    return selectedClip().toVariantMap();
}

double Project::fps() const
{
    return documentFps(document);
}

int Project::duration() const
{
    return composition().value("duration").toInt(360);
}

int Project::canvasWidth() const
{
    return document.value("width").toInt(1920);
}

int Project::canvasHeight() const
{
    return document.value("height").toInt(1080);
}

// An empty name is ignored, so the name found at start-up survives.
void Project::setGpuName(const QString& name)
{
    if (name.isEmpty() || name == gpuName)
        return;
    gpuName = name;
    Q_EMIT gpuChanged();
}

// The players are deleted before the hash is cleared, as its entries are plain pointers that would
// otherwise be lost until the project itself is destroyed.
void Project::resetMedia()
{
    pausePreviewPlayers();
    for (const PreviewPlayer& entry : std::as_const(previewPlayers)) {
        delete entry.player;
        delete entry.output;
    }
    previewPlayers.clear();
    media->clear();
    refreshMedia();
}

// Builds a clip at the playhead without adding it to the document. It lasts five seconds in whole
// frames: 29.97 fps gives 149.85, rounded to 150.
QJsonObject Project::newClip(const QString& type) const
{
    return QJsonObject{
        {"id", newId()},
        {"type", type},
        {"name", type},
        {"start", frame},
        {"duration", int(std::round(fps() * 5))},
        {"track", 2},
        {"sourceIn", 0.0},
        {"speed", 1.0},
        {"animationOffset", 0},
        {"params", defaultParams()},
        {"keyframes", QJsonObject{}},
        {"color", "#ffffff"},
        {"outlineColor", "#181823"},
        {"keyColor", "#00ff00"},
        {"font", "Yu Gothic UI"},
        {"bold", true},
        {"text", QStringLiteral("新しいテロップ")},
        {"textAlign", 1},
    };
}

} // namespace Studio
