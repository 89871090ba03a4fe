#pragma once

// An asset's transcript as the document stores it: sentences {"s", "e", "t"}
// with optional words "w" [start, end, text], times in whole milliseconds,
// ordered by "s". Pure.

#include <QJsonArray>
#include <QVariantList>

namespace Studio {

// The most sentences one transcript holds.
constexpr int kMaxTranscriptSegments = 20000;

// The stored transcript of input sentences, each a map with "start" (or "s"),
// "end" (or "e"), "text" (or "t") and optional "words" (maps with "start",
// "end" and "text"). Entries without usable times or text are left out, and so
// are words without usable times or text; what is kept always passes the
// document's check, sorted by start.
QJsonArray transcriptFromSegments(const QVariantList& segments);

} // namespace Studio
