/*
 * Registers three QML singletons in one module, guarded so that repeated calls register them once.
 * The callbacks run when an engine first uses a singleton, not here. The first copies the C++ name
 * lists into script objects, so that QML and C++ take their codes from the same lists; the other
 * two create the function objects.
 */
#include "studio/compositortables.h"

#include "document/compositortables.h"
#include "document/limits.h"
#include "studio/curvefunctions.h"
#include "studio/titlefunctions.h"

#include <QJSEngine>
#include <QJSValue>
#include <QQmlEngine>

#include <mutex>

namespace Studio {

void registerCompositorTables()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qmlRegisterSingletonType("Studio.Compositor", 1, 0, "Tables", [](QQmlEngine*, QJSEngine* js) {
            QJSValue tables = js->newObject();
            QJSValue blendCodes = js->newObject();
            const QStringList& modes = blendModeNames();
            // A blend mode's code is its position in the list, so reordering blendModeNames()
            // renumbers the modes.
            for (int code = 0; code < modes.size(); ++code)
                blendCodes.setProperty(modes.at(code), code);
            QJSValue stageCodes = js->newObject();
            QJSValue stageOrder = js->newArray(uint(gradeStageNames().size()));
            const QStringList& stages = gradeStageNames();
            for (int i = 0; i < stages.size(); ++i) {
                // Stage codes start at 1 while the order array starts at 0: the first stage has
                // code 1 and sits at stageOrder[0].
                stageCodes.setProperty(stages.at(i), i + 1);
                stageOrder.setProperty(quint32(i), stages.at(i));
            }
            tables.setProperty(QStringLiteral("blendCodes"), blendCodes);
            tables.setProperty(QStringLiteral("gradeStageCodes"), stageCodes);
            tables.setProperty(QStringLiteral("gradeStageOrder"), stageOrder);
            QJSValue particleCodes = js->newObject();
            const QStringList& styles = particleStyleNames();
            for (int code = 0; code < styles.size(); ++code)
                particleCodes.setProperty(styles.at(code), code);
            tables.setProperty(QStringLiteral("particleStyleCodes"), particleCodes);
            tables.setProperty(QStringLiteral("maxFrames"), kMaxFrames);
            return tables;
        });
        // The engine takes ownership of the object returned, so it is created without a parent.
        qmlRegisterSingletonType<TitleFunctions>("Studio.Compositor", 1, 0, "Titles",
                                                 [](QQmlEngine*, QJSEngine*) -> QObject* { return new TitleFunctions; });
        qmlRegisterSingletonType<CurveFunctions>("Studio.Compositor", 1, 0, "Curves",
                                                 [](QQmlEngine*, QJSEngine*) -> QObject* { return new CurveFunctions; });
    });
}

} // namespace Studio
