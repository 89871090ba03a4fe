/*
 * Holds the open project's editing state and puts each change of it through a transaction.
 * change() saves a copy of the state, runs the edit, then keeps the result or puts the copy back.
 * The mutators called in between alter the state and mostly collect flags in pending, which the
 * outermost change reports once. Operations such as editClip, undo and configure are built from
 * these calls. The message, the linked-editing switch and the clip index hint lie outside the
 * saved state, so a refusal does not take them back.
 */
#include "project/editsession.h"

#include "document/cliptime.h"
#include "document/clipview.h"
#include "document/compositionview.h"
#include "document/documentview.h"
#include "document/limits.h"
#include "document/linkedclips.h"
#include "document/lookups.h"
#include "document/params.h"
#include "document/refusals.h"
#include "document/timecodetext.h"
#include "document/validate.h"

#include <QJsonArray>
#include <QLoggingCategory>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace Studio {
namespace {

Q_LOGGING_CATEGORY(lcSession, "studio.session")

constexpr int kUndoLimit = 100;

} // namespace

EditSession::EditSession()
{
    // Set directly, outside a change: no service is attached yet that could be told.
    current.document = defaultDocument();
    current.currentComposition = QStringLiteral("main");
}

void EditSession::setServices(Services given)
{
    services = std::move(given);
}

void EditSession::setRestoreCarry(RestoreCarry carry)
{
    restoreCarry = std::move(carry);
}

QJsonObject EditSession::composition(const QString& id) const
{
    return compositionIn(current.document, id.isEmpty() ? current.currentComposition : id);
}

QStringList EditSession::selectedIds() const
{
    // The stored selection may name clips the composition no longer holds. With primary "a",
    // further "b", "a", "c" and only a and b present, the result is a, b.
    QSet<QString> present;
    const QJsonObject comp = composition();
    const QJsonArray clipArray = CompositionView(comp).clips();
    for (const QJsonValue& value : clipArray)
        present.insert(value.toObject().value(ClipView::kId).toString());

    QStringList ids;
    if (present.contains(current.selectedId))
        ids.append(current.selectedId);
    for (const QString& id : current.furtherSelectedIds) {
        if (present.contains(id) && !ids.contains(id))
            ids.append(id);
    }
    return ids;
}

QJsonObject EditSession::selectedClip() const
{
    const QJsonObject comp = composition();
    const QJsonArray clips = CompositionView(comp).clips();
    for (const QJsonValue& value : clips) {
        const QJsonObject clip = value.toObject();
        if (ClipView(clip).id() == current.selectedId)
            return clip;
    }
    // The selected id is empty or belongs to no clip of the current composition.
    return {};
}

double EditSession::fps() const
{
    return documentFps(current.document);
}

int EditSession::duration() const
{
    const QJsonObject comp = composition();
    return CompositionView(comp).duration(360);
}

int EditSession::canvasWidth() const
{
    return Studio::canvasWidth(current.document);
}

int EditSession::canvasHeight() const
{
    return Studio::canvasHeight(current.document);
}

// ------------------------------------------------------------ the transaction

bool EditSession::change(const std::function<void()>& edit, Check check)
{
    // The copy is cheap, since Qt's containers share their data until one side is written. pending
    // and revised are saved too, so that a refused inner change takes back its own flags and
    // leaves those of the outer one.
    levels.push_back(Level{current, pending, revised, false, {}});
    edit();

    QString error;
    bool kept = false;
    // An explicit refusal comes before the check, so it also stops a Trusted change, and its
    // message is not replaced by the validator's.
    if (levels.back().refused)
        error = levels.back().refusal;
    else
        kept = check == Check::Trusted || validateDocument(current.document, &error);
    // Taken off before anything is reported: once the outermost change is done, a callback that
    // starts a change opens a new outermost one.
    Level level = std::move(levels.back());
    levels.pop_back();
    // Raised for a refusal too, because something cached while the edit ran may describe a state
    // that is now restored.
    ++stamp;

    if (!kept) {
        current = std::move(level.saved);
        pending = level.changesBefore;
        revised = level.revisedBefore;
        notify(error);
        return false;
    }
    // An inner change leaves its flags in pending for the outermost one to report.
    if (!levels.empty())
        return true;

    // Copied and cleared before the callback, which may run changes that collect flags of their
    // own. A change that set no flag is kept without a report.
    const Changes report = pending;
    pending = 0;
    revised = false;
    if (report && services.changed)
        services.changed(report);
    return true;
}

void EditSession::requireChange(const char* operation) const
{
    // Every change of the state goes through change(); a call outside one would
    // reach no observer and could not be taken back.
    if (levels.empty())
        qCCritical(lcSession) << operation << "called outside a change";
    Q_ASSERT(!levels.empty());
}

// Only marks the innermost open change. The edit still runs to its end and is restored afterwards,
// so the caller has to return by itself if later steps should not run. A second refusal replaces
// the first message.
void EditSession::refuse(QString message)
{
    requireChange("refuse");
    levels.back().refused = true;
    levels.back().refusal = std::move(message);
}

void EditSession::pushUndo()
{
    requireChange("pushUndo");
    // Records the state as it is now, so this has to come before the edit writes anything. The
    // playhead and the further selected clips are not part of an entry.
    current.undoStack.append(Snapshot{current.document, current.selectedId, current.currentComposition});
    while (current.undoStack.size() > kUndoLimit)
        current.undoStack.removeFirst();
    // The redo entries continue from a state that the new edit leaves behind.
    current.redoStack.clear();
}

// Writing through the reference sets no flag; markChanged or touch has to follow for the readers
// to hear of it.
QJsonObject& EditSession::editDocument()
{
    requireChange("editDocument");
    return current.document;
}

void EditSession::setDocument(QJsonObject document)
{
    requireChange("setDocument");
    current.document = std::move(document);
}

void EditSession::storeComposition(QJsonObject composition)
{
    requireChange("storeComposition");
    // The length goes into the object before it is inserted, so both are stored together. It lands
    // under the current composition's id, whichever id it was read under, and no flag is set here.
    CompositionView::setDuration(composition, compositionLength.of(composition));
    QJsonObject compositions = DocumentView(current.document).compositions();
    compositions.insert(current.currentComposition, composition);
    DocumentView::setCompositions(current.document, compositions);
}

void EditSession::setSelection(QString primary, QStringList further)
{
    requireChange("setSelection");
    current.selectedId = std::move(primary);
    current.furtherSelectedIds = std::move(further);
    pending |= SelectionChanged;
}

void EditSession::setCurrentComposition(QString id)
{
    requireChange("setCurrentComposition");
    current.currentComposition = std::move(id);
    pending |= ProjectChanged;
}

void EditSession::setPlayhead(int value)
{
    requireChange("setPlayhead");
    value = std::clamp(value, 0, kLastFrame);
    // An unchanged playhead sets no flag, so a change that does nothing else reports nothing.
    if (value == current.frame)
        return;
    current.frame = value;
    pending |= FrameChanged;
}

void EditSession::setFilePath(QString path)
{
    requireChange("setFilePath");
    current.filePath = std::move(path);
    pending |= ProjectChanged;
}

void EditSession::setDirty(bool dirty)
{
    requireChange("setDirty");
    current.dirty = dirty;
    pending |= ProjectChanged;
}

void EditSession::raiseRevision()
{
    // Three marked steps in one outer change raise revision 7 to 8, not to 10. When an inner
    // change is refused, the number and this flag go back together, so a later step can raise it
    // again.
    if (!revised) {
        ++current.revision;
        revised = true;
    }
}

void EditSession::markChanged()
{
    requireChange("markChanged");
    raiseRevision();
    current.dirty = true;
    pending |= ProjectChanged | SelectionChanged | FrameChanged | DocumentEdited;
}

void EditSession::touch(Changes changes)
{
    requireChange("touch");
    pending |= changes;
}

void EditSession::beginNewDocument()
{
    requireChange("beginNewDocument");
    // The generation is part of the saved state, so a refused replacement gives it back.
    ++current.documentGeneration;
}

// The results of rewrite are not used and no flag is set, so marking the change is left to the
// caller.
void EditSession::rewriteHistory(const std::function<bool(QJsonObject&)>& rewrite)
{
    requireChange("rewriteHistory");
    rewrite(current.document);
    for (Snapshot& snapshot : current.undoStack)
        rewrite(snapshot.document);
    for (Snapshot& snapshot : current.redoStack)
        rewrite(snapshot.document);
}

void EditSession::clearHistory()
{
    requireChange("clearHistory");
    current.undoStack.clear();
    current.redoStack.clear();
    pending |= ProjectChanged;
}

// Unlike markChanged, this leaves the dirty flag alone and does not set DocumentEdited.
void EditSession::markRevised()
{
    requireChange("markRevised");
    raiseRevision();
    pending |= ProjectChanged;
}

void EditSession::stopPlayback()
{
    if (services.stopPlayback)
        services.stopPlayback();
}

void EditSession::registerMedia(bool reset)
{
    if (services.registerMedia)
        services.registerMedia(reset);
}

// --------------------------------------------------------------- operations

void EditSession::editClip(const QString& clipId, const std::function<void(QJsonObject&)>& edit, bool withUndo)
{
    QJsonObject comp = composition();
    QJsonArray clips = CompositionView(comp).clips();
    const QJsonValue wanted(clipId);
    const auto holds = [&](int i) { return clips.at(i).toObject().value(ClipView::kId) == wanted; };
    // A clip edited again and again (a drag, a slider) is where it was the last
    // time; ids are unique in a kept document, so that is the only clip with it.
    int index = clipIndexHint >= 0 && clipIndexHint < clips.size() && holds(clipIndexHint) ? clipIndexHint : -1;
    // Runs only when the hint does not fit, for instance after clips were inserted before it or
    // another composition was opened. The test of index also ends the search at the first match.
    for (int i = 0; index < 0 && i < clips.size(); ++i) {
        if (holds(i))
            index = i;
    }
    if (index < 0)
        return;
    clipIndexHint = index;

    QJsonObject clip = clips.at(index).toObject();
    // Nothing has been stored yet. The message is all that happens: an outer change is not refused
    // by this and goes on.
    if (trackLocked(comp, ClipView(clip).track())) {
        notify(QString::fromUtf8(refusals::kTrackLocked));
        return;
    }

    // Kept to recognise an edit that changed nothing, which then costs no undo entry and leaves
    // the redo stack alone, and to measure how far the timing moved.
    const QJsonObject before = clip;
    edit(clip);
    if (clip == before)
        return;

    const auto differs = [&](QLatin1String key) { return clip.value(key) != before.value(key); };
    const bool timingChanged = differs(ClipView::kStart) || differs(ClipView::kDuration)
                               || differs(ClipView::kSourceIn) || differs(ClipView::kSpeed);
    // The partner search walks the whole composition: only timing needs it.
    if (linkedEditingOn && timingChanged) {
        // Looked up with the clip as it was, which is also how comp still holds it.
        const QJsonObject partner = linkedPartner(comp, before);
        if (!partner.isEmpty()) {
            // A locked partner stops the whole edit, since storing only the edited clip would move
            // the pair apart.
            if (trackLocked(comp, ClipView(partner).track())) {
                notify(QString::fromUtf8(refusals::kLinkedClipLocked));
                return;
            }
            for (int i = 0; i < clips.size(); ++i) {
                if (clips.at(i).toObject().value(ClipView::kId) != partner.value(ClipView::kId))
                    continue;
                // In 64 bits: the sum of two frame numbers may leave 32; the
                // validator then refuses what does not fit.
                const ClipView was(before);
                const ClipView now(clip);
                const ClipView other(partner);
                const double oldSpeed = was.speed();
                const double partnerSpeed = other.speed();
                // The partner is moved by the differences, not set to the same values, so an
                // offset between the two survives: when the clip goes from frame 100 to 130, a
                // partner at 110 goes to 140.
                QJsonObject moved = partner;
                ClipView::setStart(moved, qint64(other.start()) + now.start() - was.start());
                ClipView::setDuration(moved, qint64(other.duration()) + now.duration() - was.duration());
                // The shift in the source is scaled by the ratio of the speeds: with the clip at
                // speed 2 and its partner at 1, moving the clip's source start by 4 moves the
                // partner's by 2.
                ClipView::setSourceIn(moved, other.sourceIn() + partnerSpeed * (now.sourceIn() - was.sourceIn()) / oldSpeed);
                // Keeps the ratio of the speeds: the clip going from 1 to 2 takes a partner at 1.5
                // to 3.
                ClipView::setSpeed(moved, now.speed() * partnerSpeed / oldSpeed);
                // Reached only when a timing field changed as well; an edit of the animation
                // offset alone does not carry over to the partner.
                ClipView::setAnimationOffset(moved, qint64(other.animationOffset()) + now.animationOffset()
                                                        - was.animationOffset());
                clips[i] = moved;
                break;
            }
        }
    }

    clips[index] = clip;
    CompositionView::setClips(comp, clips);
    // The undo entry is taken first, while the document still holds the clip as it was.
    const auto store = [&] {
        if (withUndo)
            pushUndo();
        storeComposition(comp);
        markChanged();
    };
    // Without undo the clip is one step of an outer change, which validates.
    if (withUndo || levels.empty())
        commitEdit(store);
    else
        store();
}

void EditSession::undo()
{
    if (current.undoStack.isEmpty())
        return;
    change([&] {
        // With A and B on the undo stack and C open, this opens B and puts C on the redo stack.
        // The carry has to run before the open document is replaced, as it reads from it.
        Snapshot restored = current.undoStack.takeLast();
        if (restoreCarry)
            restoreCarry(current.document, restored.document);
        current.redoStack.append(Snapshot{current.document, current.selectedId, current.currentComposition});
        restoreSnapshot(restored);
    }, Check::Trusted);
}

void EditSession::redo()
{
    if (current.redoStack.isEmpty())
        return;
    change([&] {
        Snapshot restored = current.redoStack.takeLast();
        if (restoreCarry)
            restoreCarry(current.document, restored.document);
        // Appended directly, because pushUndo would empty the redo stack and lose the remaining
        // steps. No limit is needed here: undo and redo only move entries between the stacks.
        current.undoStack.append(Snapshot{current.document, current.selectedId, current.currentComposition});
        restoreSnapshot(restored);
    }, Check::Trusted);
}

void EditSession::restoreSnapshot(const Snapshot& snapshot)
{
    // A change of its own, so it can be called alone; within undo or redo it is an inner part and
    // they report once.
    change([&] {
        stopPlayback();
        current.document = snapshot.document;
        current.selectedId = snapshot.selectedId;
        current.currentComposition = snapshot.currentComposition;
        current.furtherSelectedIds.clear();
        // The restored document may lack the composition the entry names; the shown one then falls
        // back to the main one.
        if (!DocumentView(current.document).compositions().contains(current.currentComposition))
            current.currentComposition = QStringLiteral("main");
        // duration() reads the document and composition set above, so this comes after them. A
        // playhead at 250 in a restored composition of 200 frames goes to 199.
        current.frame = std::min(current.frame, duration() - 1);
        registerMedia(false);
        markChanged();
    }, Check::Trusted);
}

void EditSession::configure(int width, int height, int fpsNum, int fpsDen)
{
    // The settings are tried on a copy first, so a refused set neither stops playback nor opens a
    // change. That check is why the change below can be Trusted.
    QJsonObject copy = current.document;
    DocumentView::setWidth(copy, width);
    DocumentView::setHeight(copy, height);
    DocumentView::setFpsNumerator(copy, fpsNum);
    DocumentView::setFpsDenominator(copy, fpsDen);
    // The drop-frame setting is switched off when the new rate does not support it, but never
    // switched on here.
    if (!isDropFrameRate(fpsNum, fpsDen))
        DocumentView::setDropFrameTimecode(copy, false);

    QString error;
    if (!validateDocument(copy, &error)) {
        notify(error);
        return;
    }
    change([&] {
        pushUndo();
        stopPlayback();
        current.document = copy;
        markChanged();
    }, Check::Trusted);
}

void EditSession::openComposition(const QString& id)
{
    if (!DocumentView(current.document).compositions().contains(id))
        return;
    change([&] {
        stopPlayback();
        current.currentComposition = id;
        current.selectedId.clear();
        current.furtherSelectedIds.clear();
        current.frame = 0;
        // DocumentEdited is left out and no undo entry is made: opening a composition changes what
        // is shown, not the document, so the revision and the dirty flag stay.
        pending |= ProjectChanged | SelectionChanged | FrameChanged;
    }, Check::Trusted);
}

void EditSession::select(const QString& id)
{
    // Leaving out the second argument empties the further selection.
    change([&] { setSelection(id); }, Check::Trusted);
}

void EditSession::setFrame(int value)
{
    value = std::clamp(value, 0, kLastFrame);
    // Tested before a change is opened, so repeating the same frame does not raise the stamp.
    if (value == current.frame)
        return;
    change([&] { setPlayhead(value); }, Check::Trusted);
}

// Works outside any change: the switch is a mode of the session, not saved with the document or by
// undo.
bool EditSession::setLinkedEditing(bool enabled)
{
    if (linkedEditingOn == enabled)
        return false;
    linkedEditingOn = enabled;
    return true;
}

QStringList EditSession::withLinkedClips(const QStringList& ids) const
{
    QStringList result = ids;
    if (!linkedEditingOn)
        return result;
    const QJsonObject comp = composition();
    const QJsonArray clips = CompositionView(comp).clips();
    for (const QJsonValue& value : clips) {
        const QJsonObject clip = value.toObject();
        if (!ids.contains(ClipView(clip).id()))
            continue;
        const QJsonObject partner = linkedPartner(comp, clip);
        const QString partnerId = ClipView(partner).id();
        // Partners follow the given ids, and one already listed is not added again: when both
        // clips of a pair are given, the list stays as it was.
        if (!partnerId.isEmpty() && !result.contains(partnerId))
            result.append(partnerId);
    }
    return result;
}

// Only builds the clip; inserting it is left to the caller. The length is rounded to whole frames:
// at 29.97 frames a second, five seconds are 149.85, so 150. The type also serves as the first
// name.
QJsonObject EditSession::newClip(const QString& type) const
{
    return QJsonObject{
        {ClipView::kId, newId()},
        {ClipView::kType, type},
        {ClipView::kName, type},
        {ClipView::kStart, current.frame},
        {ClipView::kDuration, int(std::round(fps() * 5))},
        {ClipView::kTrack, 2},
        {ClipView::kSourceIn, 0.0},
        {ClipView::kSpeed, 1.0},
        {ClipView::kAnimationOffset, 0},
        {ClipView::kParams, defaultParams()},
        {ClipView::kKeyframes, QJsonObject{}},
        {ClipView::kColor, "#ffffff"},
        {ClipView::kOutlineColor, "#181823"},
        {ClipView::kKeyColor, "#00ff00"},
        {ClipView::kFont, "Yu Gothic UI"},
        {ClipView::kBold, true},
        {ClipView::kText, QStringLiteral("新しいテロップ")},
        {ClipView::kTextAlign, 1},
    };
}

void EditSession::notify(QString text)
{
    // Stored before the callback, so a reader called from it finds the new text.
    currentMessage = std::move(text);
    if (services.messageChanged)
        services.messageChanged();
}

void EditSession::clearMessage()
{
    currentMessage.clear();
    if (services.messageChanged)
        services.messageChanged();
}

} // namespace Studio
