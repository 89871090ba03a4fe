/*
 * Looks the language up as an exact key and uses the clip's own text only when that key is absent,
 * so an empty translation still wins.
 */
#include "document/captiontext.h"

#include "document/clipview.h"
#include "document/jsonread.h"

namespace Studio {

QString captionText(const QJsonObject& clip, const QString& language)
{
    const QJsonObject translations = json::readObject(clip.value(ClipView::kTranslations));
    const auto entry = translations.constFind(language);
    if (entry != translations.constEnd())
        return json::readText(*entry);
    return json::readText(clip.value(ClipView::kText));
}

} // namespace Studio
