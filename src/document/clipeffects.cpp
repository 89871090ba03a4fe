/*
 * Checks a clip's effect members against sets of allowed names and against limits on count and
 * range, without changing the clip. Each member is tested only when present, so a clip with none
 * of them passes. The name sets are built once, on first use, and the set of effects that can be
 * switched off extends the set of grade stages.
 */
#include "document/clipeffects.h"
#include "document/compositortables.h"
#include "document/validation.h"

#include "document/clipview.h"
#include "document/jsonread.h"

#include <QJsonArray>
#include <QSet>

#include <cmath>
#include <limits>

namespace Studio {
namespace {

using json::readList;
using json::readNumber;
using json::readObject;
using json::readText;

using validation::fail;

const QSet<QString>& blendModes()
{
    static const QSet<QString> names(blendModeNames().begin(), blendModeNames().end());
    return names;
}

const QSet<QString>& gradeStages()
{
    static const QSet<QString> names(gradeStageNames().begin(), gradeStageNames().end());
    return names;
}

// The grade stages and four more names. Those four may be switched off, but are refused in the
// effect order, which is checked against the grade stages alone.
const QSet<QString>& switchableEffects()
{
    static const QSet<QString> names = [] {
        QSet<QString> all = gradeStages();
        all.unite(QSet<QString>{QStringLiteral("blur"), QStringLiteral("glow"), QStringLiteral("key"),
                                QStringLiteral("mask")});
        return all;
    }();
    return names;
}

// Accepts pairs within 0 to 1 whose x strictly rises: (0, 0), (0.5, 0.7), (1, 1) passes, while two
// points at x = 0 fail. An empty list passes here, so the caller checks the count first.
bool validCurvePoints(const QJsonArray& points)
{
    // Below the allowed range, so that a first point at x = 0 counts as rising.
    double previousX = -1;
    for (const QJsonValue& value : points) {
        const QJsonArray point = value.toArray();
        if (!value.isArray() || point.size() != 2)
            return false;
        // As the fallback for an entry that is no number, NaN fails the finite test below; a
        // fallback of 0 would let it pass as a valid coordinate.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double x = readNumber(point.at(0), nan);
        const double y = readNumber(point.at(1), nan);
        if (!std::isfinite(x) || !std::isfinite(y) || x < 0 || x > 1 || y < 0 || y > 1 || !(x > previousX))
            return false;
        previousX = x;
    }
    return true;
}

} // namespace

bool validateClipEffects(const QJsonObject& clip, QString* error)
{
    if (clip.contains(ClipView::kBlendMode) && !blendModes().contains(readText(clip.value(ClipView::kBlendMode))))
        return fail(error, "描画モードが不正です");

    if (clip.contains(ClipView::kEffectOrder)) {
        const QJsonArray order = readList(clip.value(ClipView::kEffectOrder));
        if (order.size() > 7)
            return fail(error, "エフェクトの順番が不正です");
        // A stage may appear once at most, but the list need not name every stage.
        QSet<QString> seen;
        for (const QJsonValue& value : order) {
            const QString stage = readText(value);
            if (!gradeStages().contains(stage) || seen.contains(stage))
                return fail(error, "エフェクトの順番が不正です");
            seen.insert(stage);
        }
    }

    if (clip.contains(ClipView::kEffectsOff)) {
        const QJsonArray off = readList(clip.value(ClipView::kEffectsOff));
        if (off.size() > 11)
            return fail(error, "エフェクトのオン・オフが不正です");
        // Repeated names are accepted here, unlike in the effect order, though they count towards
        // the limit.
        for (const QJsonValue& value : off) {
            if (!switchableEffects().contains(readText(value)))
                return fail(error, "エフェクトのオン・オフが不正です");
        }
    }

    if (clip.contains(ClipView::kCurves)) {
        const QJsonObject curves = readObject(clip.value(ClipView::kCurves));
        for (auto it = curves.constBegin(); it != curves.constEnd(); ++it) {
            const QString channel = it.key();
            if (channel != QLatin1String("master") && channel != QLatin1String("red")
                && channel != QLatin1String("green") && channel != QLatin1String("blue"))
                return fail(error, "トーンカーブが不正です");
            const QJsonArray points = readList(it.value());
            if (points.size() < 2 || points.size() > 16)
                return fail(error, "トーンカーブの点は2〜16個にしてください");
            if (!validCurvePoints(points))
                return fail(error, "トーンカーブが不正です");
        }
    }
    return true;
}

} // namespace Studio
