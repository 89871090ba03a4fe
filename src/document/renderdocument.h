#pragma once

// The render document an export renders instead of the live project: a
// self-contained, validated copy in which the exported composition (or a
// wrapper over part of it) is the root "main", every composition it reaches
// travels under "export-" and its id, and the assets are cut down to those
// used. Also the set of assets a render document really shows. Pure.

#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace Studio {

// Refusals of renderDocument, besides the validator's own texts.
inline constexpr char16_t renderRangeWordError[] = u"書き出し範囲が不正です";
inline constexpr char16_t renderRangeFramesError[] = u"書き出しの開始・終了位置を確認してください";

// The prefix under which a collected composition travels.
inline constexpr char16_t exportCompositionPrefix[] = u"export-";

// The render document of compositionId in document for the options' "range"
// ("all" when absent, "selection" over selectedIds, "custom" with "start" and
// "end"). Empty, with the reason in *error (when given), when the range is
// refused or the result is no valid document.
QJsonObject renderDocument(const QJsonObject& document, const QString& compositionId,
                           const QStringList& selectedIds, const QVariantMap& options, QString* error);

// The ids of the assets that composition "main" shows over its whole length:
// clips in nested compositions count for the source range their parent shows
// (at most 8 levels deep), a removal's clean asset only when its interval
// overlaps the clip's visible source range. lutIds, when given, receives the
// "lutId" of every clip the walk visits.
QSet<QString> usedAssets(const QJsonObject& document, QSet<QString>* lutIds = nullptr);

} // namespace Studio
