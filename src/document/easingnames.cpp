/*
 * Checks a name against a fixed set of easing names, built on the first call and shared by later
 * ones.
 */
#include "document/easingnames.h"

#include <QSet>

namespace Studio {

bool isKnownEasing(const QString& name)
{
    // A curve name added here also needs a branch in ease(), which otherwise treats it as linear.
    static const QSet<QString> names{
        QStringLiteral("linear"),      QStringLiteral("easeIn"),       QStringLiteral("easeOut"),
        QStringLiteral("easeInOut"),   QStringLiteral("hold"),         QStringLiteral("easeInCubic"),
        QStringLiteral("easeOutCubic"), QStringLiteral("easeInOutCubic"), QStringLiteral("back"),
        QStringLiteral("elastic"),     QStringLiteral("bounce"),       QStringLiteral("bezier"),
    };
    return names.contains(name);
}

} // namespace Studio
