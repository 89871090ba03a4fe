#include "project/editsession.h"

#include "document/cliptime.h"
#include "document/jsonread.h"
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

using json::readInt;
using json::readNumber;

} // namespace

EditSession::EditSession()
{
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
    QSet<QString> present;
    const QJsonArray clipArray = composition().value("clips").toArray();
    for (const QJsonValue& value : clipArray)
        present.insert(value.toObject().value("id").toString());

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
    const QJsonArray clips = composition().value("clips").toArray();
    for (const QJsonValue& value : clips) {
        const QJsonObject clip = value.toObject();
        if (clip.value("id").toString() == current.selectedId)
            return clip;
    }
    return {};
}

double EditSession::fps() const
{
    return documentFps(current.document);
}

int EditSession::duration() const
{
    return composition().value("duration").toInt(360);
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
    levels.push_back(Level{current, pending, revised, false, {}});
    edit();

    QString error;
    bool kept = false;
    if (levels.back().refused)
        error = levels.back().refusal;
    else
        kept = check == Check::Trusted || validateDocument(current.document, &error);
    Level level = std::move(levels.back());
    levels.pop_back();
    ++stamp;

    if (!kept) {
        current = std::move(level.saved);
        pending = level.changesBefore;
        revised = level.revisedBefore;
        notify(error);
        return false;
    }
    if (!levels.empty())
        return true;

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

void EditSession::refuse(QString message)
{
    requireChange("refuse");
    levels.back().refused = true;
    levels.back().refusal = std::move(message);
}

void EditSession::pushUndo()
{
    requireChange("pushUndo");
    current.undoStack.append(Snapshot{current.document, current.selectedId, current.currentComposition});
    while (current.undoStack.size() > kUndoLimit)
        current.undoStack.removeFirst();
    current.redoStack.clear();
}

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
    composition["duration"] = compositionLength.of(composition);
    QJsonObject compositions = current.document.value("compositions").toObject();
    compositions.insert(current.currentComposition, composition);
    current.document["compositions"] = compositions;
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
    ++current.documentGeneration;
}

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
    QJsonArray clips = comp.value("clips").toArray();
    const QJsonValue wanted(clipId);
    const auto holds = [&](int i) { return clips.at(i).toObject().value(QLatin1String("id")) == wanted; };
    // A clip edited again and again (a drag, a slider) is where it was the last
    // time; ids are unique in a kept document, so that is the only clip with it.
    int index = clipIndexHint >= 0 && clipIndexHint < clips.size() && holds(clipIndexHint) ? clipIndexHint : -1;
    for (int i = 0; index < 0 && i < clips.size(); ++i) {
        if (holds(i))
            index = i;
    }
    if (index < 0)
        return;
    clipIndexHint = index;

    QJsonObject clip = clips.at(index).toObject();
    if (trackLocked(comp, readInt(clip.value("track"), 0))) {
        notify(QString::fromUtf8(refusals::kTrackLocked));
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
    if (linkedEditingOn && timingChanged) {
        const QJsonObject partner = linkedPartner(comp, before);
        if (!partner.isEmpty()) {
            if (trackLocked(comp, readInt(partner.value("track"), 0))) {
                notify(QString::fromUtf8(refusals::kLinkedClipLocked));
                return;
            }
            for (int i = 0; i < clips.size(); ++i) {
                if (clips.at(i).toObject().value("id") != partner.value("id"))
                    continue;
                // In 64 bits: the sum of two frame numbers may leave 32; the
                // validator then refuses what does not fit.
                auto whole = [](const QJsonObject& c, const char* key) { return qint64(readInt(c.value(key), 0)); };
                auto number = [](const QJsonObject& c, const char* key, double fallback) {
                    return readNumber(c.value(key), fallback);
                };
                const double oldSpeed = number(before, "speed", 1.0);
                const double partnerSpeed = number(partner, "speed", 1.0);
                QJsonObject moved = partner;
                moved["start"] = whole(partner, "start") + whole(clip, "start") - whole(before, "start");
                moved["duration"] = whole(partner, "duration") + whole(clip, "duration") - whole(before, "duration");
                moved["sourceIn"] = number(partner, "sourceIn", 0.0)
                                    + partnerSpeed * (number(clip, "sourceIn", 0.0) - number(before, "sourceIn", 0.0))
                                          / oldSpeed;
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
        current.undoStack.append(Snapshot{current.document, current.selectedId, current.currentComposition});
        restoreSnapshot(restored);
    }, Check::Trusted);
}

void EditSession::restoreSnapshot(const Snapshot& snapshot)
{
    change([&] {
        stopPlayback();
        current.document = snapshot.document;
        current.selectedId = snapshot.selectedId;
        current.currentComposition = snapshot.currentComposition;
        current.furtherSelectedIds.clear();
        if (!current.document.value("compositions").toObject().contains(current.currentComposition))
            current.currentComposition = QStringLiteral("main");
        current.frame = std::min(current.frame, duration() - 1);
        registerMedia(false);
        markChanged();
    }, Check::Trusted);
}

void EditSession::configure(int width, int height, int fpsNum, int fpsDen)
{
    QJsonObject copy = current.document;
    copy["width"] = width;
    copy["height"] = height;
    copy["fpsNumerator"] = fpsNum;
    copy["fpsDenominator"] = fpsDen;
    if (!isDropFrameRate(fpsNum, fpsDen))
        copy["dropFrameTimecode"] = false;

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
    if (!current.document.value("compositions").toObject().contains(id))
        return;
    change([&] {
        stopPlayback();
        current.currentComposition = id;
        current.selectedId.clear();
        current.furtherSelectedIds.clear();
        current.frame = 0;
        pending |= ProjectChanged | SelectionChanged | FrameChanged;
    }, Check::Trusted);
}

void EditSession::select(const QString& id)
{
    change([&] { setSelection(id); }, Check::Trusted);
}

void EditSession::setFrame(int value)
{
    value = std::clamp(value, 0, kLastFrame);
    if (value == current.frame)
        return;
    change([&] { setPlayhead(value); }, Check::Trusted);
}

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
    const QJsonArray clips = comp.value("clips").toArray();
    for (const QJsonValue& value : clips) {
        const QJsonObject clip = value.toObject();
        if (!ids.contains(clip.value("id").toString()))
            continue;
        const QString partnerId = linkedPartner(comp, clip).value("id").toString();
        if (!partnerId.isEmpty() && !result.contains(partnerId))
            result.append(partnerId);
    }
    return result;
}

QJsonObject EditSession::newClip(const QString& type) const
{
    return QJsonObject{
        {"id", newId()},
        {"type", type},
        {"name", type},
        {"start", current.frame},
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

void EditSession::notify(QString text)
{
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
