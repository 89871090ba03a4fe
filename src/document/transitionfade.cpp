/*
 * Builds the gain as ffmpeg expression text: each edge with frames becomes a progress clamped to
 * 0..1 and eased by smoothStep, and the edges are multiplied.
 */
#include "document/transitionfade.h"

#include "document/clipview.h"
#include "document/jsonread.h"

#include <QStringList>

namespace Studio {
namespace {

using json::readInt;
using json::readObject;

QString smoothStep(const QString& progress)
{
    // The outer parentheses keep the term whole inside the product.
    return QStringLiteral("(%1*%1*(3-2*%1))").arg(progress);
}

} // namespace

QString transitionFadeExpression(const QJsonObject& clip, const QString& frameExpression)
{
    QStringList gains;
    const int in = readInt(readObject(clip.value(ClipView::kTransitionIn)).value("frames"), 0);
    // The +1 makes 10 frames run from 0.1 at frame 0 to 1 at frame 9.
    if (in > 0)
        gains.append(smoothStep(QStringLiteral("min(1,max(0,(%1+1)/%2))").arg(frameExpression, QString::number(in))));
    const int out = readInt(readObject(clip.value(ClipView::kTransitionOut)).value("frames"), 0);
    if (out > 0) {
        // With duration 100 and 10 frames, frame 90 gives 1 and frame 99 gives 0.1.
        const QString duration = QString::number(ClipView(clip).duration());
        gains.append(smoothStep(
            QStringLiteral("min(1,max(0,(%1-%2)/%3))").arg(duration, frameExpression, QString::number(out))));
    }
    return gains.isEmpty() ? QStringLiteral("1") : gains.join(QLatin1Char('*'));
}

} // namespace Studio
