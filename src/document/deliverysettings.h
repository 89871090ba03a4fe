#pragma once

// The document's delivery records "audioDelivery" and "motionBlur": defaults,
// ranges, their one reader and one writer each. Pure: no project header.

#include <QJsonObject>
#include <QString>

namespace Studio {

// Loudness target and PCM format of delivered audio.
struct AudioDeliverySettings {
    double integrated = -14; // LUFS, -70..-5
    double truePeak = -1.5;  // dBTP, -9..0
    double range = 11;       // LU, 1..50
    int sampleRate = 48000;  // 44100, 48000 or 96000
    int bits = 16;           // 16, 24 or 32 (32-bit float)

    // Never fails: every key that is missing or not acceptable keeps its default;
    // other keys are ignored.
    static AudioDeliverySettings fromJson(const QJsonObject& json);
    // All five keys.
    QJsonObject toJson() const;
    // ffmpeg's PCM codec for the bit depth.
    QString pcmCodec() const;
};

// Export-only motion blur.
struct MotionBlurSettings {
    bool enabled = false;
    int samples = 8;           // sub-frame renders per frame, 2..32
    double shutterAngle = 180; // degrees, 0..360

    // Accepts an object of only these three keys with acceptable values, given
    // keys over the defaults; writes the record to out (when not null) only on
    // success and leaves it untouched on refusal.
    static bool parse(const QJsonObject& json, MotionBlurSettings* out);
    QJsonObject toJson() const;
};

} // namespace Studio
