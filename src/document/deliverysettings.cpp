/*
 * Converts the two delivery records between JSON and structs, with two opposite policies for bad
 * input. Audio settings are read leniently, key by key, while motion blur is accepted or refused
 * as a whole. Both start from the struct's defaults and share a range check that writes its result
 * only on success.
 */
#include "document/deliverysettings.h"

#include "document/jsonread.h"

#include <cmath>

namespace Studio {
namespace {

bool numberWithin(const QJsonValue& value, double minimum, double maximum, double* out)
{
    if (!value.isDouble())
        return false;
    const double v = value.toDouble();
    // Both bounds are inclusive; NaN would slip through the two comparisons, hence the finite
    // test.
    if (!std::isfinite(v) || v < minimum || v > maximum)
        return false;
    *out = v;
    return true;
}

bool oneOf(const QJsonValue& value, std::initializer_list<int> allowed, int* out)
{
    constexpr int kNotWhole = 0; // none of the allowed values
    // The fallback must stay outside every allowed list, so that a value readInt cannot read
    // matches nothing.
    const int v = json::readInt(value, kNotWhole);
    for (const int a : allowed) {
        if (v == a) {
            *out = v;
            return true;
        }
    }
    return false;
}

} // namespace

AudioDeliverySettings AudioDeliverySettings::fromJson(const QJsonObject& json)
{
    AudioDeliverySettings s;
    // The results are ignored on purpose: a refused value leaves the field at its default, so an
    // integrated of -80 still yields -14.
    numberWithin(json.value("integrated"), -70, -5, &s.integrated);
    numberWithin(json.value("truePeak"), -9, 0, &s.truePeak);
    numberWithin(json.value("range"), 1, 50, &s.range);
    oneOf(json.value("sampleRate"), {44100, 48000, 96000}, &s.sampleRate);
    oneOf(json.value("bits"), {16, 24, 32}, &s.bits);
    return s;
}

QJsonObject AudioDeliverySettings::toJson() const
{
    return QJsonObject{{"integrated", integrated}, {"truePeak", truePeak}, {"range", range},
                       {"sampleRate", sampleRate}, {"bits", bits}};
}

QString AudioDeliverySettings::pcmCodec() const
{
    if (bits == 32)
        return QStringLiteral("pcm_f32le");
    if (bits == 24)
        return QStringLiteral("pcm_s24le");
    // Any depth other than 32 or 24 ends up here.
    return QStringLiteral("pcm_s16le");
}

bool MotionBlurSettings::parse(const QJsonObject& json, MotionBlurSettings* out)
{
    // Parsing fills a local record, so a refusal halfway through cannot leave the caller's record
    // partly changed.
    MotionBlurSettings s;
    for (auto it = json.constBegin(); it != json.constEnd(); ++it) {
        const QString key = it.key();
        const QJsonValue value = it.value();
        if (key == QLatin1String("enabled")) {
            if (!value.isBool())
                return false;
            s.enabled = value.toBool();
        } else if (key == QLatin1String("samples")) {
            double samples = 0;
            // A whole number is required: 8 passes, 8.5 is refused rather than rounded.
            if (!numberWithin(value, 2, 32, &samples) || samples != std::floor(samples))
                return false;
            s.samples = int(samples);
        } else if (key == QLatin1String("shutterAngle")) {
            if (!numberWithin(value, 0, 360, &s.shutterAngle))
                return false;
        } else {
            return false;
        }
    }
    if (out)
        *out = s;
    return true;
}

QJsonObject MotionBlurSettings::toJson() const
{
    return QJsonObject{{"enabled", enabled}, {"samples", samples}, {"shutterAngle", shutterAngle}};
}

} // namespace Studio
