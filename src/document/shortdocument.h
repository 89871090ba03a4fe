#pragma once

// The vertical short version of a composition as a whole project document:
// the composition becomes the root "main", its clips are cut to the chosen
// range and laid out anew for the tall canvas. Pure: no project header.

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace Studio {

// Refusals of shortDocument, besides the validator's own texts.
inline constexpr char16_t shortSizeError[] = u"縦型の解像度が不正です";
inline constexpr char16_t shortParentError[] =
    u"親子付けを含むシーケンスの自動リフレームは未対応です。通常の書き出し後、その動画から縦型版を作成してください。";
inline constexpr char16_t shortSelectionError[] = u"範囲にするクリップを選択してください";
inline constexpr char16_t shortRangeError[] = u"ショートにする範囲がありません";

// The short document of compositionId in document for options ("width",
// "height", "range" with "start"/"end" or the selectedIds, "reframe"). Empty,
// with the reason in *error (when given), when it cannot be made.
QJsonObject shortDocument(const QJsonObject& document, const QString& compositionId,
                          const QStringList& selectedIds, const QVariantMap& options, QString* error);

// The plan the short dialog shows: {"ok": false, "message"} or {"ok": true,
// "seconds", "videos", "followingFaces", "message"}.
QVariantMap shortPlanOf(const QJsonObject& shortDocument, const QString& error);

} // namespace Studio
