#pragma once

// Small readers of a document that every floor needs: ids, composition length,
// tracks, assets and the canvas. Pure.

#include <QJsonObject>
#include <QString>

namespace Studio {

// A new id: a random UUID as 36 lower-case characters without braces.
QString newId();

// Length of a composition from its clips: the latest clip end, at least 1 and at
// most kMaxFrames frames.
int compositionDuration(const QJsonObject& composition);

// compositionDuration for one composition changed again and again: the ends of
// clips unchanged since the last call (the same data at the same place) are
// not read again.
class CompositionLength
{
public:
    int of(const QJsonObject& composition);

private:
    QList<QJsonObject> clips;
    QList<qint64> ends;
};

// The composition under id in the document's "compositions"; empty when none.
QJsonObject compositionIn(const QJsonObject& document, const QString& id);

// The first entry of composition's "clips" with that id; empty when none.
QJsonObject clipIn(const QJsonObject& composition, const QString& id);

QJsonObject trackAt(const QJsonObject& composition, int index);
bool trackLocked(const QJsonObject& composition, int index);
bool trackAccepts(const QJsonObject& composition, int index, const QString& clipType);
bool assetHasAudio(const QJsonObject& document, const QString& assetId);

// The canvas size, 1920 x 1080 when missing.
int canvasWidth(const QJsonObject& document);
int canvasHeight(const QJsonObject& document);

// Whether the document's rate is 30000/1001 or 60000/1001, the only rates with
// drop-frame counting.
bool hasDropFrameRate(const QJsonObject& document);

// The stored drop-frame choice; it counts only at a rate that has drop-frame counting.
bool usesDropFrame(const QJsonObject& document);

// The timecode text of a frame at the document's rate and drop-frame choice.
QString documentTimecode(const QJsonObject& document, qint64 frame);

} // namespace Studio
