#pragma once

// The export formats' classes and the video encoder's command line: one
// ffmpeg process that reads raw RGBA frames from its standard input, adds the
// finished audio mix and writes the partial output. Pure.

#include "document/deliverysettings.h"

#include <QByteArray>
#include <QJsonObject>
#include <QSize>
#include <QString>
#include <QStringList>

namespace Studio {

// "wav" and "m4a": no picture, no GPU.
bool isAudioOnlyFormat(const QString& format);
// "prores", "prores4444", "dnxhr" and "png": 16-bit rendering allowed, PCM sound.
bool isMasteringFormat(const QString& format);
// "prores4444" and "png": the picture keeps its alpha.
bool isAlphaFormat(const QString& format);
// The pixel format the encoder writes; empty for "png".
QString encodedPixelFormat(const QString& format, bool sixteenBit);
// "mp4" for "mp4", empty for "png" (a folder), "mov" for every other format.
QString containerExtension(const QString& format);

// The provenance tags of a document: "AIによる物体の消去" for a clip with a
// "removal", "AIによる切り抜き" for one with a "matteId", each once, in the
// order of their first clips (compositions in key order).
QStringList provenanceTags(const QJsonObject& document);

// What the encoder's argument list is made of, all known when the worker's
// set-up ends.
struct VideoEncoderInputs {
    QString format;
    bool sixteenBit = false;
    QSize frameSize;
    int fpsNumerator = 0;
    int fpsDenominator = 0;
    QString mixPath; // empty: no sound
    AudioDeliverySettings audioDelivery;
    int outputWidth = 0;
    int outputHeight = 0;
    QString quality;
    QString encoder;
    QJsonObject document; // the adopted document, for the provenance tags
    QString version;
    int durationFrames = 0;
    double fps = 30;
    QString partialPath;
    QString outputName; // the output's last path component
};

QStringList videoEncoderArguments(const VideoEncoderInputs& inputs);

// The sound's codec in a lossy delivery: AAC at 192 kb/s.
QStringList lossySoundArguments();
// The sound's codec of a video delivery: the delivery's PCM in a mastering
// format, else the lossy one.
QStringList soundCodecArguments(const VideoEncoderInputs& inputs);
// The container's own options of a video delivery ("-movflags" for MP4 and MOV).
QStringList containerArguments(const QString& format);

// One readback as the encoder's raw frame, top row first: 8-bit bytes as they
// are, half-floats as unsigned 16-bit little-endian (clamped to 0..1, NaN as
// 0); rows reversed when the readback is Y-up. Empty for a readback of
// another size.
QByteArray encoderFrame(const QByteArray& readback, const QSize& size, bool sixteenBit, bool yUp);

} // namespace Studio
