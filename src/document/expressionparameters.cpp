/*
 * Keeps the names of parameters that accept an expression in one ordered list and derives a hash
 * set from it for lookup, so the listing order and the membership test cannot drift apart. Both
 * are built on first use and shared by later calls; building the set calls for the list, so
 * callers need no set-up order.
 */
#include "document/expressionparameters.h"

#include <QSet>

namespace Studio {

const QStringList& expressionParameters()
{
    // Adding a name here also makes isExpressionParameter accept it. The static keeps the returned
    // reference valid after the call.
    static const QStringList names{
        QStringLiteral("x"),           QStringLiteral("y"),              QStringLiteral("scale"),
        QStringLiteral("rotation"),    QStringLiteral("opacity"),        QStringLiteral("exposure"),
        QStringLiteral("contrast"),    QStringLiteral("saturation"),     QStringLiteral("blur"),
        QStringLiteral("glow"),        QStringLiteral("fontSize"),       QStringLiteral("tracking"),
        QStringLiteral("outline"),     QStringLiteral("rotationX"),      QStringLiteral("rotationY"),
        QStringLiteral("temperature"), QStringLiteral("vignette"),       QStringLiteral("invert"),
        QStringLiteral("liftR"),       QStringLiteral("liftG"),          QStringLiteral("liftB"),
        QStringLiteral("gammaR"),      QStringLiteral("gammaG"),         QStringLiteral("gammaB"),
        QStringLiteral("gainR"),       QStringLiteral("gainG"),          QStringLiteral("gainB"),
        QStringLiteral("lutMix"),      QStringLiteral("mask"),           QStringLiteral("feather"),
        QStringLiteral("maskFeather"), QStringLiteral("chroma"),         QStringLiteral("chromaSoftness"),
        QStringLiteral("chromaSpill"), QStringLiteral("particleDensity"), QStringLiteral("particleSize"),
        QStringLiteral("particleSpeed"), QStringLiteral("radius"),       QStringLiteral("outline2"),
        QStringLiteral("shadow"),      QStringLiteral("shadowDistance"), QStringLiteral("shadowBlur"),
        QStringLiteral("plate"),       QStringLiteral("platePadding"),
    };
    return names;
}

bool isExpressionParameter(const QString& name)
{
    // The two calls give iterators of the same list only because it is returned by reference;
    // returned by value, they would belong to different temporaries.
    static const QSet<QString> names(expressionParameters().cbegin(), expressionParameters().cend());
    return names.contains(name);
}

} // namespace Studio
