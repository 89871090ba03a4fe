#pragma once

// Object tags, media search and the worker scripts' result lines, over
// document records. Pure: no QObject header.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace Studio {

// The 80 object class names by class id, in the detector's order.
const QStringList& objectClassLabels();

// The object of a worker script's first "result {...}" line in output (as
// UTF-8); false when there is none.
bool workerResult(const QByteArray& output, QJsonObject* result);

// The tag records of a tagging result: those with a known whole class id, in
// the order reported, labelled from the table.
QJsonArray tagsFromResult(const QJsonObject& result);
// "映っている物：" and the first eight labels, or "物は見つかりませんでした".
QString tagsMessage(const QJsonArray& tags);

// restored with the "tags" of current's assets carried into its assets of the
// same id and "path": analysis results take no undo step of their own, so
// moving through the history keeps them.
void carryTags(const QJsonObject& current, QJsonObject& restored);

// Case-folded, the ASCII white space removed.
QString normalizeSearchText(const QString& text);
// The name, speech and object hits of text in document's assets.
QVariantList searchAssets(const QJsonObject& document, const QString& text);

// The stabilisation script's request. span is the clip's source seconds, fps
// the project rate.
QJsonObject stabilizeRequest(const QString& ffmpeg, const QJsonObject& asset, const QString& output, double start,
                             double span, double fps, int smoothness, const QString& crop, const QString& mode);
// What a finished stabilisation tells, from the script's output.
QString stabilizedMessage(const QByteArray& output);

} // namespace Studio
