#pragma once

// The xmeml interchange format (version 4, "Final Cut Pro XML"): a composition
// written with every track, and the clip items of any such file read back.
// Pure: no project header.

#include "document/interchange.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>

namespace Studio {

// The xmeml document of a composition's clips (exportable, in the order
// given): one sequence at the document's rate with a track element per
// composition track, the video tracks before the audio tracks, and a clip item
// per clip whose asset exists. Each asset's file element is written in full the
// first time and as a bare reference after that; media are named by
// "file://localhost" URLs of their absolute paths. UTF-8 without byte order
// mark, four spaces of indentation.
QByteArray writeXmeml(const QJsonObject& document, const QJsonObject& composition, const QList<QJsonObject>& clips);

// The clip items of an xmeml document's tracks as events at the project rate
// fps, converted from the sequence's rate (times) and each clip's own rate
// (source in). A clip item is placed from its own start, end and in; one whose
// start is negative or whose end does not follow its start is passed over. A
// file element that only refers to an earlier one by id takes its path.
// Refuses malformed XML, rates outside 1..120 and times beyond the limits.
InterchangeRead readXmeml(const QByteArray& bytes, double fps);

} // namespace Studio
