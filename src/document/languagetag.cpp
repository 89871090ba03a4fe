/*
 * Brings a language tag to one spelling, so " JA-jp " becomes "ja-jp", or rejects it as empty
 * text.
 */
#include "document/languagetag.h"

#include <QRegularExpression>

namespace Studio {

QString normalizeLanguageTag(const QString& tag)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z]{2,8}(?:-[a-z0-9]{1,8}){0,3}")));
    const QString normal = tag.trimmed().toLower();
    // The longest tag the pattern can match is 8 + 3 x 9 = 35 units.
    if (normal.size() > 35)
        return {};
    return pattern.match(normal).hasMatch() ? normal : QString();
}

} // namespace Studio
