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
// (source in); times may carry a decimal point. A clip item is placed from its
// own start, end and in; an edge it leaves to a transition (-1) is the
// transition's edit point, and the transition itself becomes a cut. The items
// of a stereo file's channels give one clip, from the first channel's item, and
// a track that held only further channels goes. Clip items that are switched
// off, whose times cannot be read, and generator items are counted in the
// notes and left out; clips of a switched-off track are marked. A file element
// that only refers to an earlier one by id takes its path. Refuses malformed
// XML, rates outside 1..120 and times beyond the limits.
InterchangeRead readXmeml(const QByteArray& bytes, double fps);

} // namespace Studio
