/*
 * Computes a clip's parameters at a given frame and carries out the edits that shape them:
 * expressions, masks, parent bindings and time remaps. A row map goes through sample to evaluate,
 * and from there through withParents when it has a parent binding; the clip index and caches on
 * this path are renewed by the session's state stamp and frame. Edits read the clip from the
 * current composition, check the request and write through the session, most of them by
 * editCurrentClip, which reads the clip back to tell whether the change was kept. Many refusals
 * are also explained to the user with session.notify.
 */
#include "animation/clipanimation.h"

#include "document/assetview.h"
#include "document/cliptime.h"
#include "document/clipview.h"
#include "document/compositionview.h"
#include "document/documentview.h"
#include "document/expressionparameters.h"
#include "document/jsonread.h"
#include "document/keyframevalue.h"
#include "document/keyframeview.h"
#include "document/limits.h"
#include "document/lookups.h"
#include "document/masks.h"
#include "document/masktrack.h"
#include "document/maskview.h"
#include "document/params.h"
#include "document/parentbindingview.h"
#include "document/parenting.h"
#include "document/refusals.h"
#include "document/sampler.h"
#include "document/timeremap.h"
#include "project/editsession.h"

#include <QJsonArray>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace Studio {

namespace {

using json::readNumber;
using json::readObject;
using json::readText;

const QString kExpressionRefused = QStringLiteral("このクリップには式を設定できません。トラックのロックも確認してください。");
constexpr int kMaxBakedFrames = 18000;

// The models' rows are variant maps keyed by the clip's member names; the
// lookups made on every frame use strings made once.
const QString kRowId = ClipView::kId;
const QString kRowKeyframes = ClipView::kKeyframes;
const QString kRowExpressions = ClipView::kExpressions;
const QString kRowParentBinding = ClipView::kParentBinding;
const QString kBindingClipId = ParentBindingView::kClipId;
const QString kBindingReference = ParentBindingView::kReference;

// The value limited to the parameter's range.
double limited(const QString& parameter, double value)
{
    // Both callers have checked the name with isExpressionParameter first. With a range of 0 to 1,
    // 1.4 becomes 1 and -0.2 becomes 0.
    const QPair<double, double> range = paramRanges().value(parameter);
    return std::max(std::min(value, range.second), range.first);
}

double parameterDefault(const QString& parameter)
{
    // A parameter without a number in the default table counts as 0.
    return readNumber(defaultParams().value(parameter), 0);
}

// The length in seconds of the file a media clip shows (0 when unknown).
double assetSecondsIn(const QJsonObject& document, const QJsonObject& clip)
{
    const QJsonObject asset = assetById(document, ClipView(clip).assetId());
    return AssetView(asset).duration();
}

// Time remapping is limited to these two types.
bool isMediaClip(const QJsonObject& clip)
{
    const QString type = ClipView(clip).type();
    return type == QLatin1String("video") || type == QLatin1String("audio");
}

// setClipParent stores this map as a binding's reference, and withParents reads it back with
// transformFromMap, so the key names must stay in step with that function.
QVariantMap transformMap(const Transform2D& t)
{
    return {{"x", t.x}, {"y", t.y}, {"scale", t.scale}, {"rotation", t.rotation}};
}

// Overwrites just these four entries; the rest of the sample, such as opacity, stays the clip's
// own and isn't inherited from a parent.
void storeTransform(QVariantMap& sample, const Transform2D& t)
{
    sample.insert(QStringLiteral("x"), t.x);
    sample.insert(QStringLiteral("y"), t.y);
    sample.insert(QStringLiteral("scale"), t.scale);
    sample.insert(QStringLiteral("rotation"), t.rotation);
}

// A key list entry may hold fewer than six numbers from the pen: the rest is 0.
QJsonArray pathPoints(const QVariantList& points)
{
    QJsonArray result;
    for (const QVariant& entry : points) {
        const QJsonArray given = QJsonArray::fromVariantList(entry.toList());
        if (given.size() == 6) {
            result.append(given);
            continue;
        }
        // Any length other than six keeps the first two numbers alone: [10, 20] and [10, 20, 5]
        // both become [10, 20, 0, 0, 0, 0]. Reading past the end of a QJsonArray gives an
        // undefined value, for which the fallback 0 is used.
        result.append(QJsonArray{readNumber(given.at(0), 0), readNumber(given.at(1), 0), 0, 0, 0, 0});
    }
    return result;
}

} // namespace

ClipAnimation::ClipAnimation(EditSession& owner)
    : session(owner)
{
}

// Callbacks into the owner. addTransformController gives up when appendClip is not set, while
// setTimeRemap simply skips discardAudioPreview when it is missing.
void ClipAnimation::setServices(Services given)
{
    services = std::move(given);
}

// Indexes the clips of all compositions by id, with the composition each belongs to. Callers may
// run it on every sample, because an unchanged state stamp makes it return at once.
void ClipAnimation::rebuildClipIndex()
{
    if (clipIndexValid && clipIndexStamp == session.stateStamp())
        return;
    clipIndex.clear();
    clipComposition.clear();
    // Cached parent samples were worked out from the previous document. Kept over an edit, they
    // would go on placing children by the parent's old transform as long as the frame stayed the
    // same.
    sampleCache.clear();
    const QJsonObject compositions = DocumentView(session.document()).compositions();
    for (auto it = compositions.constBegin(); it != compositions.constEnd(); ++it) {
        const QJsonObject composition = it.value().toObject();
        const QJsonArray clips = CompositionView(composition).clips();
        for (const QJsonValue& value : clips) {
            const QJsonObject clip = value.toObject();
            const QString clipId = ClipView(clip).id();
            clipIndex.insert(clipId, clip);
            clipComposition.insert(clipId, it.key());
        }
    }
    clipIndexStamp = session.stateStamp();
    clipIndexValid = true;
    ++indexBuilds;
}

// Returns null for an unknown id. The pointer leads into clipIndex and is good only until the next
// rebuild, so use it at once and don't keep it.
const QJsonObject* ClipAnimation::documentClip(const QString& id)
{
    rebuildClipIndex();
    const auto found = clipIndex.constFind(id);
    return found == clipIndex.constEnd() ? nullptr : &found.value();
}


QVariantMap ClipAnimation::evaluate(const QVariantMap& clip, double frame)
{
    // A row that brings its own key lists is taken as a complete clip and needs nothing from the
    // document. setClipParent's calls come this way when the clip it hands over has keyframes.
    if (clip.contains(kRowKeyframes))
        return evaluateClip(session.document(), clip, frame, &programs);

    // The models' rows leave out the key lists: they come from the document's
    // clip of the same id, everything else from the row as it is handed over.
    // An unchanged row is the same map as the last frame's, so its JSON form
    // is made once, not on every frame.
    const QString id = clip.value(kRowId).toString();
    // A reference into preparedRows, so the changes below stay for the next frame. Nothing may be
    // inserted into that container while it is in use.
    PreparedRow& prepared = preparedRows[id];
    // Marks the row as used for the current picture; sample drops entries without a recent mark.
    prepared.epoch = rowEpoch;
    if (!prepared.made || !(prepared.row == clip)) {
        QVariantMap rest = clip;
        rest.remove(QStringLiteral("childLayers"));
        // The expressions stay in variant form: they compile to the same
        // programs as long as the row hands over the same map.
        rest.remove(kRowExpressions);
        // The whole row is kept, expressions included, for the comparison above, while the JSON
        // form is made from the reduced copy.
        prepared.row = clip;
        prepared.json = QJsonObject::fromVariantMap(rest);
        prepared.made = true;
        // The fresh JSON lacks the members that come from the document. Zero forces the next block
        // to add them even though the document itself has not changed.
        prepared.stamp = 0;
    }
    // Zero stands for "not merged yet". Testing it separately makes the merge run even if the
    // session's own stamp is 0.
    if (prepared.stamp != session.stateStamp() || prepared.stamp == 0) {
        // Null when the document has no clip with this id; both members are then removed below and
        // the row is evaluated without them.
        const QJsonObject* stored = documentClip(id);
        for (const QLatin1String key : {ClipView::kKeyframes, ClipView::kMotionTracks}) {
            const bool wanted = stored && stored->contains(key)
                                && (key != ClipView::kMotionTracks || prepared.json.contains(ClipView::kReframe));
            // The else branch matters as much as the insert: once the document's clip has lost its
            // keyframes, the prepared JSON must not go on animating with the old ones. Motion
            // tracks are taken over only for a row that has a reframe member.
            if (wanted)
                prepared.json.insert(key, stored->value(key));
            else
                prepared.json.remove(key);
        }
        prepared.stamp = session.stateStamp();
    }
    const QVariant expressions = clip.value(kRowExpressions);
    if (!expressions.isValid())
        return evaluateClip(session.document(), prepared.json, frame, &programs);
    // The compiled set is handed over separately because the expressions were left out of the
    // prepared JSON.
    const ClipPrograms& compiled = programs.clipPrograms(id, expressions);
    return evaluateClip(session.document(), prepared.json, frame, &programs, &compiled);
}

QVariantMap ClipAnimation::sample(const QVariantMap& clip, double frame)
{
    // The session's frame marks a new picture, not the frame argument, so sampling at other frames
    // within one picture leaves the programs and prepared rows in place.
    if (session.frame() != programsFrame) {
        // A new picture: what the last one did not use goes.
        programs.nextFrame();
        // An entry marked in picture 7 survives the change to picture 8; if picture 8 doesn't use
        // it, it goes at the start of picture 9. erase returns the following element, so the loop
        // header has no step of its own.
        for (auto it = preparedRows.begin(); it != preparedRows.end();)
            it = it->epoch == rowEpoch ? std::next(it) : preparedRows.erase(it);
        ++rowEpoch;
        programsFrame = session.frame();
    }
    // Without a parent binding neither the index nor the parent cache is needed.
    if (!clip.contains(kRowParentBinding))
        return evaluate(clip, frame);
    // Must come before the cache is read, since a changed document empties it here.
    rebuildClipIndex();
    // The cache holds parents for one frame, so siblings under one parent have it evaluated once.
    // A NaN frame can't be matched with an earlier one and clears the cache.
    if (frame != sampleCacheFrame || std::isnan(frame) || std::isnan(sampleCacheFrame)) {
        sampleCache.clear();
        sampleCacheFrame = frame;
    }
    return withParents(evaluate(clip, frame), clip.value(kRowId).toString(),
                       clip.value(kRowParentBinding).toMap(), frame, 0);
}

// Adds the transforms of the parent chain to a clip's own sample. The parent's sample goes through
// this same function first, so it already includes its own parents. A failure is reported under
// parentingError in the result, whose transform then stays the clip's own.
QVariantMap ClipAnimation::withParents(QVariantMap result, const QString& childId, const QVariantMap& binding,
                                       double frame, int depth)
{
    // The end of the chain: this sample needs no parent.
    if (binding.isEmpty())
        return result;
    const QString parentId = binding.value(kBindingClipId).toString();
    // The depth limit ends a loop such as A under B under A, which the cache can't stop because a
    // parent is stored only after its own chain is finished. Counting from 0, at most
    // kMaxParentChain parents are followed. A parent that is missing or lies in another
    // composition is refused as well.
    if (depth > kMaxParentChain - 1 || !clipIndex.contains(parentId)
        || clipComposition.value(parentId) != clipComposition.value(childId)) {
        result.insert(QStringLiteral("parentingError"), QStringLiteral("親レイヤーの参照が不正です"));
        return result;
    }
    const Transform2D reference = transformFromMap(binding.value(kBindingReference).toMap());

    auto cached = sampleCache.constFind(parentId);
    if (cached == sampleCache.constEnd()) {
        const QJsonObject parent = clipIndex.value(parentId);
        ++parentSamples;
        QVariantMap own = evaluateClip(session.document(), parent, frame, &programs);
        QVariantMap parentSample = withParents(std::move(own), parentId,
                                               ClipView(parent).parentBinding().toVariantMap(), frame,
                                               depth + 1);
        // The iterator is taken from this insert and not from the earlier lookup, because the
        // recursive call may have added further parents to the same cache.
        cached = sampleCache.insert(parentId, parentSample);
    }
    const QVariantMap& parentSample = cached.value();
    // An error further up the chain reaches each descendant this way. The reference is inverted
    // below, which a scale near 0 doesn't allow.
    if (!parentSample.value(QStringLiteral("parentingError")).toString().isEmpty() || !isValidTransform(reference)
        || reference.scale < 1e-9) {
        result.insert(QStringLiteral("parentingError"), QStringLiteral("親レイヤーの変形を計算できません"));
        return result;
    }
    // The parent contributes only its change since the reference. With no scaling or rotation, a
    // parent now at x 150 with reference x 100 moves a child at x 20 to 150 - 100 + 20 = 70. While
    // the parent equals the reference, the child stays at its own transform.
    const Transform2D world = composeTransforms(
        composeTransforms(transformFromMap(parentSample), invertTransform(reference)), transformFromMap(result));
    if (!isValidTransform(world)) {
        result.insert(QStringLiteral("parentingError"), QStringLiteral("親子付けの変形が計算範囲を超えました"));
        return result;
    }
    storeTransform(result, world);
    return result;
}

// Reads the composition itself and not clipIndex, so a call after an edit sees what was really
// stored. The result is a copy, and an empty object when the id is missing; found tells the two
// cases apart for callers that need it.
QJsonObject ClipAnimation::currentClip(const QString& id, bool* found) const
{
    const QJsonObject composition = session.composition();
    const QJsonArray clips = CompositionView(composition).clips();
    for (const QJsonValue& value : clips) {
        const QJsonObject clip = value.toObject();
        if (ClipView(clip).id() == id) {
            if (found)
                *found = true;
            return clip;
        }
    }
    if (found)
        *found = false;
    return {};
}

// Success means that the edit ran and that the composition afterwards holds exactly the clip it
// made. If the session doesn't call the edit, or the stored clip differs from the edited one, the
// answer is false. An edit that changes nothing still counts as success.
bool ClipAnimation::editCurrentClip(const QString& id, const std::function<void(QJsonObject&)>& edit)
{
    bool ran = false;
    QJsonObject made;
    session.editClip(id, [&](QJsonObject& clip) {
        edit(clip);
        made = clip;
        ran = true;
    }, true);
    if (!ran)
        return false;
    bool found = false;
    const QJsonObject now = currentClip(id, &found);
    return found && now == made;
}

// The callback works on a copy of the mask list. When it returns false, for a bad index or a full
// list, the session is not touched and no edit is begun.
bool ClipAnimation::editMasks(const QString& id, const std::function<bool(QJsonArray&)>& edit)
{
    bool found = false;
    const QJsonObject clip = currentClip(id, &found);
    if (!found)
        return false;
    QJsonArray masks = ClipView(clip).masks();
    if (!edit(masks))
        return false;
    return editCurrentClip(id, [&](QJsonObject& target) {
        // With the last mask gone, the link to a motion track goes too, as it would have no mask
        // to move. The empty list is removed rather than stored.
        if (masks.isEmpty()) {
            target.remove(ClipView::kMasks);
            target.remove(ClipView::kMaskTrack);
        } else {
            ClipView::setMasks(target, masks);
        }
    });
}

// The playhead in the frame count the clip's keys use: playhead 130, start 100 and offset 20 give
// 50. A playhead too far before the clip is held at 0; there is no limit at the clip's end.
double ClipAnimation::playheadLocal(const QJsonObject& clip) const
{
    const ClipView view(clip);
    return std::max(0, session.frame() - view.start() + view.animationOffset());
}

bool ClipAnimation::addMask(const QString& id, const QString& kind, const QVariantList& points)
{
    // The drawn points matter only for the kind "path"; other kinds take their shape from the
    // preset. Both go through the same shape check before the clip is looked up.
    const QJsonArray shape = kind == QLatin1String("path") ? pathPoints(points) : maskPreset(kind);
    if (!isValidMaskPoints(shape)) {
        session.notify(QStringLiteral("マスクには3点以上が必要です"));
        return false;
    }
    return editMasks(id, [&](QJsonArray& masks) {
        // Tested inside the callback because the current mask count is known only there.
        if (masks.size() >= kMaxMasksPerClip) {
            session.notify(QString::fromUtf8(refusals::kMaskLimit));
            return false;
        }
        masks.append(QJsonObject{{MaskView::kPoints, shape}, {MaskView::kMode, "add"}});
        return true;
    });
}

bool ClipAnimation::setMaskPoints(const QString& id, int index, const QVariantList& points)
{
    const QJsonArray shape = QJsonArray::fromVariantList(points);
    if (!isValidMaskPoints(shape))
        return false;
    // A missing clip gives a meaningless number here, but editMasks then refuses before it is
    // used.
    const double local = playheadLocal(currentClip(id));
    return editMasks(id, [&](QJsonArray& masks) {
        if (index < 0 || index >= masks.size())
            return false;
        QJsonObject mask = readObject(masks.at(index));
        QJsonArray keys = MaskView(mask).keys();
        // A mask without keys has one still shape, which is replaced. A keyed mask takes the new
        // shape at the playhead only, leaving its other keys as they are.
        if (keys.isEmpty()) {
            MaskView::setPoints(mask, shape);
        } else {
            const QJsonObject key{{MaskKeyView::kFrame, qint64(local)}, {MaskKeyView::kPoints, shape}};
            const auto frameAt = [&](qsizetype at) {
                const QJsonObject entry = readObject(keys.at(at));
                return MaskKeyView(entry).frame();
            };
            // Finds the first key at or after the playhead, relying on the keys being sorted by
            // frame. With keys at 0, 30 and 60, frame 30 replaces the second key, while frame 40
            // is inserted at index 2 and the order is kept.
            qsizetype at = 0;
            while (at < keys.size() && frameAt(at) < local)
                ++at;
            if (at < keys.size() && frameAt(at) == local)
                keys[at] = key;
            else
                keys.insert(at, key);
            MaskView::setKeys(mask, keys);
        }
        masks[index] = mask;
        return true;
    });
}

// Adds a key that holds the shape the mask already has at the playhead, as a starting point for
// later changes with setMaskPoints.
bool ClipAnimation::addMaskKey(const QString& id, int index)
{
    const double local = playheadLocal(currentClip(id));
    return editMasks(id, [&](QJsonArray& masks) {
        if (index < 0 || index >= masks.size())
            return false;
        QJsonObject mask = readObject(masks.at(index));
        QJsonArray keys = MaskView(mask).keys();
        qsizetype at = 0;
        for (; at < keys.size(); ++at) {
            const QJsonObject key = readObject(keys.at(at));
            const double frame = MaskKeyView(key).frame();
            // A key on this very frame is left alone and the call reports false; a second one
            // would give two shapes for one frame.
            if (frame == local)
                return false;
            if (frame > local)
                break;
        }
        // The shape is read from the mask before the new key goes in. The loop stopped at the
        // first later key or at the end, so inserting at that index keeps the frames ascending.
        keys.insert(at, QJsonObject{{MaskKeyView::kFrame, qint64(local)}, {MaskKeyView::kPoints, maskShapeAt(mask, local)}});
        MaskView::setKeys(mask, keys);
        masks[index] = mask;
        return true;
    });
}

bool ClipAnimation::removeMask(const QString& id, int index)
{
    return editMasks(id, [&](QJsonArray& masks) {
        if (index < 0 || index >= masks.size())
            return false;
        masks.removeAt(index);
        return true;
    });
}

bool ClipAnimation::setMaskMode(const QString& id, int index, const QString& mode)
{
    // Other words are turned away here, before they could reach the document.
    if (mode != QLatin1String("add") && mode != QLatin1String("subtract"))
        return false;
    return editMasks(id, [&](QJsonArray& masks) {
        if (index < 0 || index >= masks.size())
            return false;
        QJsonObject mask = readObject(masks.at(index));
        MaskView::setMode(mask, mode);
        masks[index] = mask;
        return true;
    });
}

// Ties the clip's masks to a motion track of another or the same clip; an empty sourceId removes
// the link.
bool ClipAnimation::linkMaskTrack(const QString& id, const QString& sourceId, const QString& trackId)
{
    if (sourceId.isEmpty())
        return editCurrentClip(id, [](QJsonObject& clip) { clip.remove(ClipView::kMaskTrack); });
    // The tracked point at the playhead becomes the link's reference. That is why a link can be
    // made only at a frame with a tracking result; elsewhere the user is told to move the
    // playhead.
    const MaskTrackPoint point = sampleMotionTrack(session.document(), sourceId, trackId, session.frame());
    if (!point.found) {
        session.notify(QStringLiteral("現在の再生位置に解析結果がありません。解析した範囲に再生位置を移動してください"));
        return false;
    }
    const QJsonObject link{{MaskTrackView::kSourceId, sourceId}, {MaskTrackView::kTrackId, trackId},
                           {MaskTrackView::kReferenceX, point.x}, {MaskTrackView::kReferenceY, point.y}};
    if (!editCurrentClip(id, [&](QJsonObject& clip) { ClipView::setMaskTrack(clip, link); }))
        return false;
    session.notify(QStringLiteral("マスクを解析結果に追従させました"));
    return true;
}

// Shared by setting and baking, so both refuse audio clips and clips on locked tracks alike.
bool ClipAnimation::expressionEditable(const QJsonObject& clip) const
{
    const ClipView view(clip);
    return view.type() != QLatin1String("audio") && !trackLocked(session.composition(), view.track());
}

// Returns true when the clip ends up with the wanted expression, including when it had it before.
// Text that is empty after trimming removes the expression.
bool ClipAnimation::setClipExpression(const QString& id, const QString& parameter, const QString& source)
{
    if (!isExpressionParameter(parameter))
        return false;
    const QString trimmed = source.trimmed();
    if (!trimmed.isEmpty()) {
        // Compiled before anything is stored, so a source with a syntax error is reported and the
        // clip keeps its previous expression.
        const QString error = compileExpression(trimmed)->error;
        if (!error.isEmpty()) {
            session.notify(error);
            return false;
        }
    }
    bool found = false;
    const QJsonObject clip = currentClip(id, &found);
    if (!found)
        return false;
    if (!expressionEditable(clip)) {
        session.notify(kExpressionRefused);
        return false;
    }
    // Same text as before: no edit is begun. This also covers removing an expression that isn't
    // there, since both sides are then empty.
    if (readText(ClipView(clip).expressions().value(parameter)) == trimmed)
        return true;
    return editCurrentClip(id, [&](QJsonObject& target) {
        QJsonObject expressions = ClipView(target).expressions();
        if (trimmed.isEmpty())
            expressions.remove(parameter);
        else
            expressions.insert(parameter, trimmed);
        // The member is dropped with its last expression, so no empty object stays behind in the
        // clip.
        if (expressions.isEmpty())
            target.remove(ClipView::kExpressions);
        else
            ClipView::setExpressions(target, expressions);
    });
}

// Replaces an expression by one keyframe for each frame the clip shows. The keys are worked out
// completely before the clip is edited, so a failure on the way leaves it unchanged.
bool ClipAnimation::bakeClipExpression(const QString& id, const QString& parameter)
{
    if (!isExpressionParameter(parameter))
        return false;
    bool found = false;
    const QJsonObject clip = currentClip(id, &found);
    const ClipView view(clip);
    const QString source = readText(view.expressions().value(parameter));
    if (!found || !expressionEditable(clip) || source.isEmpty())
        return false;
    const qint64 duration = view.duration();
    const qint64 offset = view.animationOffset();
    const qint64 start = view.start();
    // One key is stored per frame, so the length is capped: 18000 frames are ten minutes at 30
    // fps. The last local frame must also stay within kMaxFrames, which a large offset can exceed
    // even for a short clip.
    if (duration < 1 || duration > kMaxBakedFrames || offset + duration > kMaxFrames) {
        session.notify(QStringLiteral("キーフレームへの変換は1項目につき18000フレームまでです。長いクリップは分割してください。"));
        return false;
    }
    const std::shared_ptr<const ExpressionProgram> program = compileExpression(source);
    const double fps = session.fps();
    const double fallback = parameterDefault(parameter);
    const ClipParameters values(clip);
    QJsonArray keys;
    for (qint64 n = 0; n < duration; ++n) {
        // Two clocks run here. With start 100, offset 20, 30 fps and n = 5, the local frame is 25
        // and time is 25 / 30, while timeline is 105 / 30 = 3.5 seconds.
        const qint64 local = offset + n;
        ExpressionContext context;
        // Read from the clip as it was before the loop, so the new keys don't feed into the
        // following frames.
        context.value = values.valueAt(parameter, double(local), fallback);
        context.time = double(local) / fps;
        context.frame = double(local);
        context.timeline = double(start + n) / fps;
        context.fps = fps;
        const ExpressionResult result = program->evaluate(context);
        // One failing frame gives up the whole conversion. The message counts frames of the clip
        // from 1, regardless of the offset.
        if (!result.error.isEmpty()) {
            session.notify(QStringLiteral("変換していません。クリップの%1フレーム目：%2").arg(n + 1).arg(result.error));
            return false;
        }
        keys.append(QJsonObject{{KeyframeView::kFrame, local},
                                {KeyframeView::kValue, limited(parameter, result.value)},
                                {KeyframeView::kEasing, "linear"}});
    }
    const bool ran = editCurrentClip(id, [&](QJsonObject& target) {
        QJsonObject keyframes = ClipView(target).keyframes();
        // Replaces the parameter's entire key list, including earlier keys outside the range the
        // clip shows.
        keyframes.insert(parameter, keys);
        ClipView::setKeyframes(target, keyframes);
        QJsonObject expressions = ClipView(target).expressions();
        // Goes in the same edit as the keys. If the expression stayed, it would be applied again
        // to values that already contain its result.
        expressions.remove(parameter);
        if (expressions.isEmpty())
            target.remove(ClipView::kExpressions);
        else
            ClipView::setExpressions(target, expressions);
    });
    if (ran)
        session.notify(QStringLiteral("表示範囲を毎フレームのキーフレームへ変換しました。元に戻す操作で数式へ戻せます。"));
    return ran;
}

// Tries a source at the playhead without storing it, for use while it is being typed.
QVariantMap ClipAnimation::expressionPreview(const QString& id, const QString& parameter, const QString& source)
{
    if (!isExpressionParameter(parameter))
        return {{"valid", false}, {"error", QStringLiteral("この項目は式に対応していません")}};
    bool found = false;
    const QJsonObject clip = currentClip(id, &found);
    if (!found)
        return {{"valid", false}, {"error", QStringLiteral("クリップを選択してください")}};
    const std::shared_ptr<const ExpressionProgram> program = compileExpression(source);
    if (!program->error.isEmpty())
        return {{"valid", false}, {"error", program->error}};
    const double fps = session.fps();
    const double local = ClipView(clip).localFrame(session.frame());
    const double base = paramValueAt(clip, parameter, local, parameterDefault(parameter));
    ExpressionContext context;
    context.value = base;
    context.time = local / fps;
    context.frame = local;
    context.timeline = session.frame() / fps;
    context.fps = fps;
    // Evaluated once, at the playhead. A source that works here can still fail at another frame,
    // which baking would report.
    const ExpressionResult result = program->evaluate(context);
    const double value = limited(parameter, result.value);
    const QPair<double, double> range = paramRanges().value(parameter);
    // valid says that the source compiled; an error during evaluation is handed over in error with
    // valid still true. clamped compares the raw result: with a range of 0 to 1, a result of 1.4
    // gives value 1 and clamped true.
    return {{"valid", true},
            {"error", result.error},
            {"base", base},
            {"value", value},
            {"clamped", result.value < range.first || result.value > range.second}};
}

// Asked before a transform made directly in the preview. One selected clip that can't follow
// refuses the gesture for the whole selection.
bool ClipAnimation::previewTransformEditable(const QString& mode)
{
    QStringList concerned;
    // Any mode other than move and scale is treated as rotation.
    if (mode == QLatin1String("move"))
        concerned = {QStringLiteral("x"), QStringLiteral("y")};
    else if (mode == QLatin1String("scale"))
        concerned = {QStringLiteral("scale")};
    else
        concerned = {QStringLiteral("rotation")};

    const QStringList selected = session.selectedIds();
    const QJsonObject composition = session.composition();
    const QJsonArray clips = CompositionView(composition).clips();
    for (const QJsonValue& value : clips) {
        const QJsonObject clip = value.toObject();
        const ClipView view(clip);
        if (!selected.contains(view.id()))
            continue;
        // The shown place of a bound clip includes its parent's transform, so a position in the
        // preview isn't the value stored in the clip.
        if (view.hasParentBinding()) {
            session.notify(QStringLiteral("親子付け中のレイヤーはインスペクターで元の変形を編集してください。"));
            return false;
        }
        // Only expressions on the parameters this gesture changes stand in the way: a clip with an
        // expression on rotation can still be moved.
        const QJsonObject expressions = view.expressions();
        for (const QString& name : concerned) {
            if (expressions.contains(name)) {
                session.notify(QStringLiteral("数式で制御している項目は、数式またはインスペクターの元の値を編集してください。"));
                return false;
            }
        }
    }
    return true;
}

// Lists the clips that could become the parent without closing a loop, each with its id and a name
// to show.
QVariantList ClipAnimation::parentCandidates(const QString& id)
{
    // The walk below looks up a parent for each step, so the clips are indexed once instead of
    // searched again and again.
    QHash<QString, QJsonObject> byId;
    const QJsonObject composition = session.composition();
    const QJsonArray clips = CompositionView(composition).clips();
    for (const QJsonValue& value : clips) {
        const QJsonObject clip = value.toObject();
        byId.insert(ClipView(clip).id(), clip);
    }
    const auto own = byId.constFind(id);
    if (own == byId.constEnd() || !isParentableType(own.value()))
        return {};

    QVariantList candidates;
    for (const QJsonValue& value : clips) {
        const QJsonObject clip = value.toObject();
        const QString candidate = ClipView(clip).id();
        if (!isParentableType(clip) || candidate == id)
            continue;
        // Walk the candidate's own chain: meeting the clip means the candidate
        // descends from it.
        bool accepted = candidate.isEmpty();
        QString cur = candidate;
        QSet<QString> visited;
        while (!accepted) {
            // Leaves with accepted still false on meeting the clip itself, an existing loop or a
            // chain that is too long. If C is under B and B under A, then for A the candidate C
            // walks C, B, A and is left out, while for C the candidate A has no parent and is
            // accepted.
            if (cur == id || visited.contains(cur) || visited.size() > kMaxParentChain)
                break;
            visited.insert(cur);
            cur = parentClipId(byId.value(cur));
            accepted = cur.isEmpty();
        }
        if (!accepted)
            continue;
        const QJsonValue name = ClipView(clip).name();
        // A clip without a text name is listed by its id.
        candidates.append(QVariantMap{{"id", candidate}, {"name", name.isString() ? name.toString() : candidate}});
    }
    return candidates;
}

// Binds a clip to a parent, changes the parent or, with an empty one, removes the binding. The
// reference is chosen so that the clip keeps its place at the playhead. Returns true when the
// wanted state holds at the end, including when it held before.
bool ClipAnimation::setClipParent(const QString& id, const QString& parent)
{
    const QJsonObject composition = session.composition();
    const QJsonArray clips = CompositionView(composition).clips();
    QJsonObject child;
    QJsonObject parentClip;
    bool childFound = false;
    bool parentFound = false;
    for (const QJsonValue& value : clips) {
        const QJsonObject clip = value.toObject();
        const QString clipId = ClipView(clip).id();
        if (clipId == id) {
            child = clip;
            childFound = true;
        }
        if (clipId == parent) {
            parentClip = clip;
            parentFound = true;
        }
    }
    if (!childFound || !isParentableType(child) || trackLocked(composition, ClipView(child).track()))
        return false;

    if (parent.isEmpty()) {
        if (!ClipView(child).hasParentBinding())
            return true;
        // Only the binding goes. The clip's own values are not recomputed, so it returns to its
        // own transform and may jump if the parent had moved.
        session.editClip(id, [](QJsonObject& clip) { clip.remove(ClipView::kParentBinding); }, true);
        bool found = false;
        const QJsonObject now = currentClip(id, &found);
        return found && !ClipView(now).hasParentBinding();
    }
    if (parent == id || !parentFound || !isParentableType(parentClip))
        return false;
    const QJsonValue oldBinding = child.value(ClipView::kParentBinding);
    const QJsonObject oldRecord = oldBinding.toObject();
    const ParentBindingView bound(oldRecord);
    // Binding to the same parent again keeps the old reference; a new one would be taken from
    // another playhead position for no change of parent.
    if (oldBinding.isObject() && bound.clipId() == parent)
        return true;

    const double playhead = session.frame();
    // What the current parent adds to the clip at the playhead. Without an old binding it keeps
    // its default.
    Transform2D contribution;
    if (oldBinding.isObject()) {
        // sample and not evaluate, because the old parent may itself be bound and its whole chain
        // has to count.
        const QVariantMap oldParent = sample(currentClip(bound.clipId()).toVariantMap(), playhead);
        if (oldParent.contains(QStringLiteral("parentingError")))
            return false;
        contribution = composeTransforms(transformFromMap(oldParent),
                                         invertTransform(transformFromMap(bound.reference().toVariantMap())));
    }
    const QVariantMap newParent = sample(parentClip.toVariantMap(), playhead);
    // The contribution is inverted next, which a scale near 0 doesn't allow.
    if (newParent.contains(QStringLiteral("parentingError")) || std::fabs(contribution.scale) < 1e-9)
        return false;
    // Chosen so that the new parent adds just what the old one did. Without scaling or rotation,
    // an old parent at x 130 with reference 100 adds 30; a new parent at x 200 gets the reference
    // 200 - 30 = 170 and adds 30 again.
    const Transform2D reference = composeTransforms(invertTransform(contribution), transformFromMap(newParent));
    // The same limits withParents applies to a stored reference; a binding outside them would show
    // an error on every frame.
    if (!isValidTransform(reference) || reference.scale < 1e-9) {
        session.notify(QStringLiteral("現在位置の親の拡大率が小さすぎるか、変形が範囲外です。"));
        return false;
    }
    const QJsonObject binding{{ParentBindingView::kClipId, parent},
                              {ParentBindingView::kReference, QJsonObject::fromVariantMap(transformMap(reference))}};

    // The new binding is first put into a copy, so the bindings of the whole composition are
    // judged together before the session is touched.
    QJsonObject trial = composition;
    QJsonArray trialClips = clips;
    for (qsizetype i = 0; i < trialClips.size(); ++i) {
        QJsonObject clip = trialClips.at(i).toObject();
        if (ClipView(clip).id() != id)
            continue;
        ClipView::setParentBinding(clip, binding);
        trialClips[i] = clip;
    }
    CompositionView::setClips(trial, trialClips);
    QString error;
    if (!validateParentBindings(trial, &error)) {
        session.notify(error);
        return false;
    }
    session.editClip(id, [&](QJsonObject& clip) { ClipView::setParentBinding(clip, binding); }, true);
    bool found = false;
    const QJsonObject now = currentClip(id, &found);
    // Compares what was really stored, so an edit the session didn't keep is reported as false.
    return found && now.value(ClipView::kParentBinding) == binding;
}

// Returns the new clip's id, or an empty string when none was added.
QString ClipAnimation::addTransformController()
{
    const QJsonObject composition = session.composition();
    const int tracks = int(CompositionView(composition).tracks().size());
    int track = -1;
    for (int i = 0; i < tracks; ++i) {
        // The lowest-numbered track that accepts controllers and isn't locked is taken.
        if (trackAccepts(composition, i, QStringLiteral("controller")) && !trackLocked(composition, i)) {
            track = i;
            break;
        }
    }
    if (track < 0) {
        session.notify(QStringLiteral("制御レイヤーを置く、ロックされていない映像トラックがありません。"));
        return {};
    }
    if (CompositionView(composition).clips().size() >= kMaxClipsPerComposition || !services.appendClip)
        return {};
    QJsonObject clip = session.newClip(QStringLiteral("controller"));
    ClipView::setName(clip, QStringLiteral("制御レイヤー"));
    ClipView::setTrack(clip, track);
    ClipView::setStart(clip, 0);
    // Spans the whole composition but at least five seconds: at 30 fps a composition of 90 frames
    // gets a controller of 150 frames, one of 600 frames gets 600.
    ClipView::setDuration(clip, std::max(session.duration(), int(std::round(session.fps() * 5))));
    services.appendClip(clip);
    const QString clipId = ClipView(clip).id();
    // Whether the clip was added is read from the selection, so this relies on appendClip
    // selecting what it adds.
    return session.selectedId() == clipId ? clipId : QString();
}

double ClipAnimation::sourceTime(const QVariantMap& clip, double frame)
{
    return shownSourceTime(session.document(), QJsonObject::fromVariantMap(clip), frame);
}

// Describes the clip's speed curve as points with frames counted from the clip's start and seconds
// in the source file.
QVariantMap ClipAnimation::timeRemapInfo(const QString& id)
{
    const QJsonObject clip = currentClip(id);
    const double assetSeconds = assetSecondsIn(session.document(), clip);
    // Also catches a missing clip, whose empty object has no media type. The negated comparison
    // refuses a NaN length too.
    if (!isMediaClip(clip) || !(assetSeconds > 0))
        return {{"error", QStringLiteral("長さの分かる動画・音声を選択してください")}};
    const double fps = session.fps();
    const int start = ClipView(clip).start();
    const int duration = ClipView(clip).duration();
    const auto bounded = [&](double seconds) { return std::clamp(seconds, 0.0, assetSeconds); };
    QVariantList points;
    // Each segment gives only its starting point, so the end is added after the loop: two segments
    // make three points.
    for (const RemapSegment& piece : timeRemapSegments(clip, start, start + duration, fps))
        points.append(QVariantMap{{"frame", piece.fromFrame - start}, {"seconds", bounded(piece.sourceFrom)}});
    points.append(QVariantMap{{"frame", duration}, {"seconds", bounded(clipSourceTime(clip, start + duration, fps))}});

    const QStringList group = session.withLinkedClips({id});
    // More than one id in the group means that setTimeRemap will change other clips along with
    // this one.
    return {{"points", points},
            {"duration", duration},
            {"assetDuration", assetSeconds},
            {"active", ClipView(clip).hasTimeRemap()},
            {"start", start},
            {"linked", group.size() > 1},
            {"name", ClipView(clip).name().toVariant()}};
}

QVariantMap ClipAnimation::previewTimeRemap(const QString& id, const QVariantList& points)
{
    // All changes go into this copy; the document stays as it is.
    QJsonObject copy = currentClip(id);
    const double assetSeconds = assetSecondsIn(session.document(), copy);
    QString error;
    if (!normalizeTimeRemap(copy, points, assetSeconds, session.fps(), &error))
        return {{"valid", false}, {"error", error}};
    const int start = ClipView(copy).start();
    // A playhead outside the clip shows its nearest end: with start 100 and duration 50, playhead
    // 180 is read as 150.
    const double frame = std::clamp(double(session.frame()), double(start), double(start) + ClipView(copy).duration());
    return {{"valid", true}, {"seconds", clipSourceTime(copy, frame, session.fps())}};
}

// Sets the time remap of a clip and its linked clips together, or removes it when points is empty.
// The work is done on a copy of the composition, so a refusal at any clip of the group leaves them
// all unchanged.
bool ClipAnimation::setTimeRemap(const QString& id, const QVariantList& points)
{
    bool found = false;
    const QJsonObject chosen = currentClip(id, &found);
    if (!found || !isMediaClip(chosen))
        return false;
    const QStringList group = session.withLinkedClips({id});
    QJsonObject composition = session.composition();
    QJsonArray clips = CompositionView(composition).clips();
    bool changed = false;
    for (qsizetype i = 0; i < clips.size(); ++i) {
        QJsonObject clip = clips.at(i).toObject();
        if (!group.contains(ClipView(clip).id()))
            continue;
        if (trackLocked(composition, ClipView(clip).track())) {
            session.notify(QStringLiteral("連動するトラックを含め、ロックを解除してください。"));
            return false;
        }
        const auto differs = [&](QLatin1String key) { return clip.value(key) != chosen.value(key); };
        // The same points are applied to each linked clip. They mean the same moments only if the
        // clips show the same file over the same frames; otherwise picture and sound would drift
        // apart.
        if (differs(ClipView::kAssetId) || differs(ClipView::kStart) || differs(ClipView::kDuration)) {
            session.notify(QStringLiteral("連動クリップの素材や範囲が一致しません。連動編集を解除して個別に設定してください。"));
            return false;
        }
        const QJsonObject before = clip;
        if (points.isEmpty()) {
            clip.remove(ClipView::kTimeRemap);
        } else {
            const double assetSeconds = assetSecondsIn(session.document(), clip);
            QString error;
            if (!normalizeTimeRemap(clip, points, assetSeconds, session.fps(), &error)) {
                session.notify(error);
                return false;
            }
        }
        if (clip != before) {
            clips[i] = clip;
            changed = true;
        }
    }
    // Nothing differs from the stored state: success, without an undo step or a stop of playback.
    if (!changed)
        return true;
    CompositionView::setClips(composition, clips);
    return session.commitEdit([&] {
        // The undo step has to be taken before the new composition is stored, or it would hold the
        // changed state and undoing would do nothing.
        session.pushUndo();
        session.stopPlayback();
        // A prepared audio preview still follows the old timing, so it is given up before the new
        // remap is stored.
        if (services.discardAudioPreview)
            services.discardAudioPreview();
        session.storeComposition(composition);
        session.markChanged();
    });
}

} // namespace Studio
