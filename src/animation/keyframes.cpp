/*
 * Edits the keyframe lists stored in a clip's JSON, one list per parameter name. Each public
 * function hands the session a lambda that reads the selected clip's list, changes a copy and
 * stores it back, since JSON values are copies and an edit to one doesn't reach the clip by
 * itself. Bad input is turned away before the session is asked to edit. addKeyframe only works out
 * a frame and a value, then leaves the writing to updateKeyframe.
 */
#include "animation/keyframes.h"

#include "document/clipview.h"
#include "document/easingnames.h"
#include "document/jsonread.h"
#include "document/keyframevalue.h"
#include "document/keyframeview.h"
#include "document/limits.h"
#include "document/params.h"
#include "project/editsession.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Studio {
namespace {

using json::readList;
using json::readObject;

bool isParameter(const QString& name)
{
    return paramRanges().contains(name);
}

// Call only with a known name and a finite value: an unknown name yields the default range 0 to 0,
// which would turn every finite value into 0, and NaN passes through std::clamp unchanged.
double clampToRange(const QString& name, double value)
{
    const QPair<double, double> range = paramRanges().value(name);
    return std::clamp(value, range.first, range.second);
}

int keyFrame(const QJsonValue& key)
{
    const QJsonObject record = readObject(key);
    return KeyframeView(record).wholeFrame(0);
}

QJsonArray keyList(const QJsonObject& clip, const QString& name)
{
    return readList(ClipView(clip).keyframes().value(name));
}

void storeKeyList(QJsonObject& clip, const QString& name, const QJsonArray& keys)
{
    QJsonObject keyframes = ClipView(clip).keyframes();
    keyframes.insert(name, keys);
    ClipView::setKeyframes(clip, keyframes);
}

const QJsonArray& defaultCurve()
{
    static const QJsonArray curve{0.42, 0, 0.58, 1};
    return curve;
}

} // namespace

void updateKeyframe(EditSession& session, const QString& name, int frame, double value, const QString& easing)
{
    if (!isParameter(name) || frame < 0 || !std::isfinite(value) || !isKnownEasing(easing))
        return;
    value = clampToRange(name, value);

    session.editClip(session.selectedId(), [&](QJsonObject& clip) {
        QJsonArray kept;
        QJsonArray curve;
        // Every key already at this frame is left out, so duplicates collapse into the one added
        // below. Its curve is remembered first, the last one winning.
        for (const QJsonValue& key : keyList(clip, name)) {
            if (keyFrame(key) == frame) {
                const QJsonObject record = readObject(key);
                curve = KeyframeView(record).curve();
            } else {
                kept.append(key);
            }
        }
        QJsonObject added{{KeyframeView::kFrame, frame}, {KeyframeView::kValue, value}, {KeyframeView::kEasing, easing}};
        // Only a bezier key carries a curve. The old handles are reused if all four numbers are
        // there; otherwise the default curve fills in.
        if (easing == QLatin1String("bezier"))
            KeyframeView::setCurve(added, curve.size() == 4 ? curve : defaultCurve());
        kept.append(added);

        QList<QJsonValue> keys(kept.begin(), kept.end());
        // The new key was appended at the end, so sorting puts it in its place: 0, 20, 10 becomes
        // 0, 10, 20. Being stable, the sort leaves other keys that share a frame in their existing
        // order.
        std::stable_sort(keys.begin(), keys.end(),
                         [](const QJsonValue& a, const QJsonValue& b) { return keyFrame(a) < keyFrame(b); });
        QJsonArray sorted;
        for (const QJsonValue& key : keys)
            sorted.append(key);
        storeKeyList(clip, name, sorted);
    }, true);
}

void addKeyframe(EditSession& session, const QString& name, const QString& easing)
{
    if (!isParameter(name))
        return;
    const QJsonObject clip = session.selectedClip();
    // Frame numbers are added in 64 bits: the offset alone may be as large as a frame.
    const qint64 local = qint64(session.frame()) + ClipView(clip).animationOffset() - ClipView(clip).start();
    // Sampled at the unclamped local frame, while the key itself can't lie before 0. With the
    // playhead at 50, offset 10 and start 30, both use frame 30; at a local frame of -5 the value
    // comes from -5 and the key goes to 0.
    const double value = paramValueAt(clip, name, double(local), defaultParams().value(name).toDouble());
    updateKeyframe(session, name, int(std::clamp<qint64>(local, 0, std::numeric_limits<int>::max())), value, easing);
}

void moveKeyframe(EditSession& session, const QString& name, int frame, int toFrame, double value)
{
    if (!isParameter(name) || toFrame < 0 || !std::isfinite(value))
        return;
    value = clampToRange(name, value);

    session.editClip(session.selectedId(), [&](QJsonObject& clip) {
        QJsonArray keys = keyList(clip, name);
        qsizetype index = -1;
        // There is no early exit, so among keys sharing the frame the last one is moved.
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (keyFrame(keys.at(i)) == frame)
                index = i;
        }
        if (index < 0)
            return;
        // A key never passes its neighbours, so the list stays in order.
        const int low = index > 0 ? keyFrame(keys.at(index - 1)) + 1 : 0;
        const int high = index + 1 < keys.size() ? keyFrame(keys.at(index + 1)) - 1 : kMaxFrames;
        QJsonObject key = readObject(keys.at(index));
        // With neighbours at 10 and 20, a target of 25 lands on 19 and a target of 3 on 11.
        // Written as max over min because std::clamp is undefined when low exceeds high, which
        // crowded keys can cause; low wins then.
        KeyframeView::setFrame(key, std::max(low, std::min(high, toFrame)));
        KeyframeView::setValue(key, value);
        keys[index] = key;
        storeKeyList(clip, name, keys);
    }, true);
}

void removeKeyframe(EditSession& session, const QString& name, int frame)
{
    session.editClip(session.selectedId(), [&](QJsonObject& clip) {
        QJsonObject keyframes = ClipView(clip).keyframes();
        if (!keyframes.contains(name))
            return;
        QJsonArray kept;
        for (const QJsonValue& key : readList(keyframes.value(name))) {
            if (keyFrame(key) != frame)
                kept.append(key);
        }
        // Removing the last key drops the parameter's entry altogether instead of leaving an empty
        // list.
        if (kept.isEmpty())
            keyframes.remove(name);
        else
            keyframes.insert(name, kept);
        ClipView::setKeyframes(clip, keyframes);
    }, true);
}

void setKeyframeCurve(EditSession& session, const QString& name, int frame, double x1, double y1, double x2,
                      double y2)
{
    if (!isParameter(name) || !std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
        return;
    // The x handles stay within 0 to 1 so that the curve never runs backwards in time; the y
    // handles may go beyond that to allow overshoot. An x1 of 1.4 becomes 1, while a y1 of 1.4 is
    // kept.
    const QJsonArray curve{std::clamp(x1, 0.0, 1.0), std::clamp(y1, -2.0, 3.0), std::clamp(x2, 0.0, 1.0),
                           std::clamp(y2, -2.0, 3.0)};

    session.editClip(session.selectedId(), [&](QJsonObject& clip) {
        QJsonArray keys = keyList(clip, name);
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (keyFrame(keys.at(i)) != frame)
                continue;
            QJsonObject key = readObject(keys.at(i));
            KeyframeView::setEasing(key, QStringLiteral("bezier"));
            KeyframeView::setCurve(key, curve);
            keys[i] = key;
        }
        // Written back even when empty: a parameter without keys gets an empty list.
        storeKeyList(clip, name, keys);
    }, true);
}

} // namespace Studio
