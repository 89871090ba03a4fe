/*
 * Evaluates a clip's expressions for one frame and writes the results over the keyframed values in
 * the sample. The programs come ready from the caller or are compiled here, and both paths share
 * one evaluation loop. The sample must already hold the keyframed values, because each expression
 * reads its own through the context.
 */
#include "document/expressionstage.h"

#include "document/cliptime.h"
#include "document/clipview.h"
#include "document/expression.h"
#include "document/expressionparameters.h"
#include "document/jsonread.h"
#include "document/params.h"

#include <algorithm>

namespace Studio {

void applyExpressions(const QJsonObject& document, const QJsonObject& clip, double frame, QVariantMap& sample,
                      ExpressionPrograms* programs, const ClipPrograms* prepared)
{
    ClipPrograms compiled;
    if (!prepared) {
        const QJsonObject expressions = json::readObject(clip.value(ClipView::kExpressions));
        for (auto it = expressions.constBegin(); it != expressions.constEnd(); ++it) {
            // Other names are skipped silently and leave no entry among the errors.
            if (!isExpressionParameter(it.key()))
                continue;
            const QString source = json::readText(it.value());
            compiled.append({it.key(), programs ? programs->program(source) : compileExpression(source)});
        }
        prepared = &compiled;
    }
    if (prepared->isEmpty())
        return;

    const double rate = documentFps(document);
    const ClipView view(clip);
    const double local = view.localFrame(double(frame));
    const auto& ranges = paramRanges();
    QVariantMap errors;
    for (const auto& [name, program] : *prepared) {
        // Each expression reads its own parameter's keyframed value: no other
        // expression writes that parameter.
        ExpressionContext context;
        // A parameter missing from the sample reads as 0.
        context.value = sample.value(name).toDouble();
        context.time = local / rate;
        context.frame = local;
        context.timeline = frame / rate;
        context.fps = rate;
        const ExpressionResult result = program->evaluate(context);

        const auto range = ranges.constFind(name);
        double value = result.value;
        // A result of 1.7 in a range of 0 to 1 becomes 1. A value handed back by a failed
        // evaluation is clamped too; parameters without a range pass unchanged.
        if (range != ranges.cend())
            value = std::max(std::min(value, range->second), range->first);
        sample.insert(name, value);
        if (!result.error.isEmpty())
            errors.insert(name, result.error);
    }
    // The key is added only when some expression failed, so its presence signals a fault.
    if (!errors.isEmpty())
        sample.insert(QStringLiteral("expressionErrors"), errors);
}

} // namespace Studio
