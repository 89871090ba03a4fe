/*
 * Decides which two clips belong together as a picture and its separated sound. The pair test
 * looks at link ids first and compares media and timing only when neither clip has one; the
 * partner search applies it to a composition's clips in order.
 */
#include "document/linkedclips.h"
#include "document/clipview.h"
#include "document/compositionview.h"

#include <QJsonArray>

namespace Studio {
namespace {

bool separatedVideo(const QJsonObject& clip)
{
    const ClipView view(clip);
    return view.type() == QLatin1String("video") && view.audioSeparated();
}

bool isAudio(const QJsonObject& clip)
{
    return ClipView(clip).type() == QLatin1String("audio");
}

} // namespace

bool isLinkedPair(const QJsonObject& a, const QJsonObject& b)
{
    // Also keeps linkedPartner from returning the clip itself when it meets it in the list.
    if (a.value(ClipView::kId) == b.value(ClipView::kId))
        return false;
    const QJsonValue linkA = a.value(ClipView::kLinkId);
    const QJsonValue linkB = b.value(ClipView::kLinkId);
    const bool hasLinkA = linkA.isString() && !linkA.toString().isEmpty();
    const bool hasLinkB = linkB.isString() && !linkB.toString().isEmpty();
    // One link id is enough to settle it: a linked clip never pairs with an unlinked one, even
    // with equal asset and times.
    if (hasLinkA || hasLinkB)
        return linkA == linkB;

    const QJsonValue asset = a.value(ClipView::kAssetId);
    // Without the check for a non-empty asset, two clips that both lack one would compare as
    // equal.
    if (!asset.isString() || asset.toString().isEmpty() || asset != b.value(ClipView::kAssetId)
        || a.value(ClipView::kStart) != b.value(ClipView::kStart)
        || a.value(ClipView::kDuration) != b.value(ClipView::kDuration))
        return false;
    return (separatedVideo(a) && isAudio(b)) || (isAudio(a) && separatedVideo(b));
}

QJsonObject linkedPartner(const QJsonObject& composition, const QJsonObject& clip)
{
    const QJsonArray clips = CompositionView(composition).clips();
    for (const QJsonValue& value : clips) {
        const QJsonObject other = value.toObject();
        if (isLinkedPair(clip, other))
            return other;
    }
    return {};
}

} // namespace Studio
