#pragma once

// The sound of a clip's transition edges: the gain that fades it in and out,
// as an ffmpeg expression for the audio mix. Pure: no project header.

#include <QJsonObject>
#include <QString>

namespace Studio {

// The product of the in and out edges' gains (the picture's smooth step over
// the same progress), or "1" when no edge has frames. frameExpression is the
// caller's ffmpeg expression of the clip-local frame; it is put in as it is.
// Every edge fades the sound, whatever its type and "video" flag.
QString transitionFadeExpression(const QJsonObject& clip, const QString& frameExpression);

} // namespace Studio
