#include "document/expressionstage.h"

#include "document/cliptime.h"
#include "document/expression.h"
#include "document/expressionparameters.h"
#include "document/jsonread.h"
#include "document/params.h"

#include <algorithm>

namespace Studio {

void applyExpressions(const QJsonObject& document, const QJsonObject& clip, double frame, QVariantMap& sample)
{
    const QJsonObject expressions = json::readObject(clip.value("expressions"));
    if (expressions.isEmpty())
        return;

    const double rate = documentFps(document);
    const double local =
        json::readInt(clip.value("animationOffset"), 0) + (frame - json::readInt(clip.value("start"), 0));
    const auto& ranges = paramRanges();
    QVariantMap errors;
    for (auto it = expressions.constBegin(); it != expressions.constEnd(); ++it) {
        const QString& name = it.key();
        if (!isExpressionParameter(name))
            continue;
        // Each expression reads its own parameter's keyframed value: no other
        // expression writes that parameter.
        ExpressionContext context;
        context.value = sample.value(name).toDouble();
        context.time = local / rate;
        context.frame = local;
        context.timeline = frame / rate;
        context.fps = rate;
        const std::shared_ptr<const ExpressionProgram> program = compileExpression(json::readText(it.value()));
        const ExpressionResult result = program->evaluate(context);

        const auto range = ranges.constFind(name);
        double value = result.value;
        if (range != ranges.cend())
            value = std::max(std::min(value, range->second), range->first);
        sample.insert(name, value);
        if (!result.error.isEmpty())
            errors.insert(name, result.error);
    }
    if (!errors.isEmpty())
        sample.insert(QStringLiteral("expressionErrors"), errors);
}

} // namespace Studio
