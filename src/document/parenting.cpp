/*
 * Does the arithmetic of 2D parent transforms and checks that the parent bindings in a composition
 * form finite chains. validateParentBindings indexes the clips by id, tests each binding with the
 * type and transform helpers, then climbs from the child through parentClipId until it meets an
 * unbound clip. remapParentBinding repoints a copied clip at the copy of its parent. Angles are in
 * degrees throughout and turned into radians only for sine and cosine.
 */
#include "document/parenting.h"
#include "document/validation.h"

#include "document/clipview.h"
#include "document/compositionview.h"
#include "document/jsonread.h"
#include "document/parentbindingview.h"

#include <QHash>
#include <QJsonArray>
#include <QVarLengthArray>

#include <cmath>

namespace Studio {
namespace {

using json::readObject;

using validation::fail;

bool parentableType(const QString& type)
{
    return !type.isEmpty() && type != QLatin1String("audio") && type != QLatin1String("adjustment");
}

} // namespace

bool isValidTransform(const Transform2D& t)
{
    for (const double v : {t.x, t.y, t.scale, t.rotation}) {
        // The finite test is needed beside the limit, because a NaN compares false with 1e9 and
        // would pass.
        if (!std::isfinite(v) || std::fabs(v) > 1e9)
            return false;
    }
    return true;
}

// The offset of b is rotated and scaled by a before a's own offset is added, so the order of
// arguments matters. With a = (10, 0, scale 2, 90 degrees) and b = (1, 0, scale 1, 0), the result
// is (10, 2, scale 2, 90). Rotations add up without wrapping at 360.
Transform2D composeTransforms(const Transform2D& a, const Transform2D& b)
{
    const double angle = a.rotation * M_PI / 180.0;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return {a.x + a.scale * (b.x * c - b.y * s), a.y + a.scale * (b.x * s + b.y * c), a.scale * b.scale,
            a.rotation + b.rotation};
}

// Undoing t means turning its offset back and dividing it by the scale. For (10, 0, scale 2, 90
// degrees) this gives (0, 5, scale 0.5, -90), and composing the two yields the identity.
Transform2D invertTransform(const Transform2D& t)
{
    const double angle = -t.rotation * M_PI / 180.0;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return {-(t.x * c - t.y * s) / t.scale, -(t.x * s + t.y * c) / t.scale, 1.0 / t.scale, -t.rotation};
}

Transform2D transformFromMap(const QVariantMap& map)
{
    const auto number = [&](const QString& key, double fallback) {
        const auto found = map.constFind(key);
        // The fallback covers an absent key only; a value that cannot be converted becomes 0, even
        // for scale.
        return found == map.constEnd() ? fallback : found.value().toDouble();
    };
    return {number(QStringLiteral("x"), 0), number(QStringLiteral("y"), 0), number(QStringLiteral("scale"), 1),
            number(QStringLiteral("rotation"), 0)};
}

QString parentClipId(const QJsonObject& clip)
{
    const QJsonObject binding = ClipView(clip).parentBinding();
    return ParentBindingView(binding).clipId();
}

bool isParentableType(const QJsonObject& clip)
{
    return parentableType(ClipView(clip).type());
}

bool validateParentBindings(const QJsonObject& composition, QString* error)
{
    // A later clip with the same id wins, as in the sampler's index. Clips are
    // visited in list order so that the reported fault does not depend on hashing.
    const QJsonArray list = CompositionView(composition).clips();
    // Most compositions hold no binding at all: find that out before indexing.
    bool anyBinding = false;
    for (const QJsonValue& value : list) {
        if (readObject(value).contains(ClipView::kParentBinding)) {
            anyBinding = true;
            break;
        }
    }
    if (!anyBinding)
        return true;

    // The records are held here because the views and the references below read them in place.
    QList<QJsonObject> clips;
    QList<QString> ids;
    clips.reserve(list.size());
    ids.reserve(list.size());
    QHash<QString, qsizetype> byId;
    byId.reserve(list.size());
    for (const QJsonValue& value : list) {
        clips.append(readObject(value));
        ids.append(ClipView(clips.constLast()).id());
        byId.insert(ids.constLast(), clips.size() - 1);
    }

    for (qsizetype i = 0; i < clips.size(); ++i) {
        const QJsonObject& clip = clips.at(i);
        // A clip replaced in the index by a later one with its id is skipped. For ids A, B, A the
        // index holds 2 for A, so clip 0 is not checked.
        if (!ClipView(clip).hasParentBinding() || byId.value(ids.at(i)) != i)
            continue;
        const QJsonObject binding = ClipView(clip).parentBinding();
        const QString parentId = ParentBindingView(binding).clipId();
        const auto parent = byId.constFind(parentId);
        // The empty id is tested on its own because a clip without an id is indexed under it. The
        // parent is dereferenced only after the lookup is known to have succeeded.
        if (!isParentableType(clip) || parentId.isEmpty() || parent == byId.cend()
            || !isParentableType(clips.at(*parent)))
            return fail(error, "親レイヤーの参照が不正です。親だけを削除・別の合成へ移す前に、子の親子付けを解除してください。");

        const QJsonObject reference = ParentBindingView(binding).reference();
        // The reference is a transform, named as the sampler names its values.
        double values[4];
        const char* const keys[4] = {"x", "y", "scale", "rotation"};
        for (int k = 0; k < 4; ++k) {
            const QJsonValue v = reference.value(QLatin1String(keys[k]));
            if (!v.isDouble())
                return fail(error, "親レイヤーの基準変形が不正です");
            values[k] = v.toDouble();
        }
        const Transform2D transform{values[0], values[1], values[2], values[3]};
        // Zero and negative scales are refused as well. At the lower bound of 1e-9 the inverse
        // scale is 1e9, the largest magnitude isValidTransform accepts.
        if (!isValidTransform(transform) || transform.scale < 1e-9)
            return fail(error, "親レイヤーの基準変形が範囲外です");

        // Walk up the chain; at most 17 ids are ever held, so a flat list beats a set.
        QVarLengthArray<QString, kMaxParentChain + 2> visited;
        visited.append(ids.at(i));
        QString current = parentId;
        int steps = 0;
        while (true) {
            // The list starts with the clip itself, so a clip bound to itself fails on the first
            // pass. Sixteen parents are accepted; on the seventeenth, steps + 1 is 17 and the
            // chain is refused.
            if (visited.contains(current) || steps + 1 > kMaxParentChain)
                return fail(error, "親子付けが循環しているか、16段の上限を超えています");
            ++steps;
            const auto next = byId.constFind(current);
            if (next == byId.cend())
                return fail(error, "同じシーケンス内に親レイヤーがありません");
            visited.append(current);
            // Only the link is followed here; the ancestor's own reference is checked on its turn
            // in the outer loop.
            current = parentClipId(clips.at(*next));
            if (current.isEmpty())
                break;
        }
    }
    return true;
}

void remapParentBinding(QJsonObject& clip, const QHash<QString, QString>& oldToNew)
{
    QJsonObject binding = ClipView(clip).parentBinding();
    const auto target = oldToNew.constFind(ParentBindingView(binding).clipId());
    // An unbound clip has an empty parent id, which is not expected among the copied ids.
    if (target == oldToNew.cend())
        return;
    ParentBindingView::setClipId(binding, *target);
    // The binding was edited as a separate object, so it has to be stored back into the clip.
    ClipView::setParentBinding(clip, binding);
}

} // namespace Studio
