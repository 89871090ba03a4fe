/*
 * Checks how two settings records are read from JSON and written back, and the two follow opposite
 * rules. Audio delivery settings are lenient: a bad value falls back to its default and unknown
 * keys are ignored. Motion blur settings are strict: one bad value or unknown key refuses the
 * whole object and leaves the output record untouched. Results are compared through toJson(), so a
 * row covers the full record and the writer as well.
 */
#include "common/testjson.h"
#include "document/deliverysettings.h"

#include <QTest>

using namespace Studio;

namespace {

using testjson::object;

} // namespace

class DeliverySettingsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void audioFromJson_data();
    void audioFromJson();
    void audioWriterEmitsEveryKey();
    void motionBlurParse_data();
    void motionBlurParse();
    void refusedMotionBlurLeavesOutputAlone();
};

void DeliverySettingsTest::audioFromJson_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QJsonObject>("settings");
    QTest::addColumn<QString>("codec");

    // The full default record. Rows whose input is unusable expect exactly this, so changing a
    // default means changing it here too.
    const QJsonObject defaults = object(R"({"integrated": -14, "truePeak": -1.5, "range": 11, "sampleRate": 48000, "bits": 16})");
    QTest::newRow("empty") << QJsonObject{} << defaults << "pcm_s16le";
    QTest::newRow("bits 20 reads 16") << object(R"({"bits": 20})") << defaults << "pcm_s16le";
    QTest::newRow("bits 24") << object(R"({"bits": 24})")
                             << object(R"({"integrated": -14, "truePeak": -1.5, "range": 11, "sampleRate": 48000, "bits": 24})")
                             << "pcm_s24le";
    // JSON has one number type, so 32.0 is the whole number 32. This depth also switches the codec
    // from integer to float samples.
    QTest::newRow("bits 32.0") << object(R"({"bits": 32.0})")
                               << object(R"({"integrated": -14, "truePeak": -1.5, "range": 11, "sampleRate": 48000, "bits": 32})")
                               << "pcm_f32le";
    // Values exactly on a limit are kept, so the ranges are inclusive at these ends.
    QTest::newRow("bounds") << object(R"({"integrated": -70, "truePeak": 0, "range": 50, "sampleRate": 44100})")
                            << object(R"({"integrated": -70, "truePeak": 0, "range": 50, "sampleRate": 44100, "bits": 16})")
                            << "pcm_s16le";
    // Each field fails by itself: three are out of range, the sample rate is not whole and the bit
    // depth is text. Numbers in strings are not converted.
    QTest::newRow("out of range keeps defaults")
        << object(R"({"integrated": -4.9, "truePeak": 0.1, "range": 0.5, "sampleRate": 48000.5, "bits": "24"})")
        << defaults << "pcm_s16le";
    QTest::newRow("sampleRate as text") << object(R"({"sampleRate": "96000"})") << defaults << "pcm_s16le";
    QTest::newRow("other keys ignored") << object(R"({"loudnorm": true, "range": 7})")
                                        << object(R"({"integrated": -14, "truePeak": -1.5, "range": 7, "sampleRate": 48000, "bits": 16})")
                                        << "pcm_s16le";
}

void DeliverySettingsTest::audioFromJson()
{
    QFETCH(QJsonObject, json);
    QFETCH(QJsonObject, settings);
    QFETCH(QString, codec);
    const AudioDeliverySettings read = AudioDeliverySettings::fromJson(json);
    QCOMPARE(read.toJson(), settings);
    QCOMPARE(read.pcmCodec(), codec);
}

void DeliverySettingsTest::audioWriterEmitsEveryKey()
{
    const QJsonObject written = AudioDeliverySettings{}.toJson();
    // QJsonObject returns its keys sorted, so this list must stay alphabetical whatever order the
    // writer uses.
    QCOMPARE(written.keys(), (QStringList{"bits", "integrated", "range", "sampleRate", "truePeak"}));
    QVERIFY(written.value("integrated").isDouble());
    QCOMPARE(written.value("sampleRate").toInt(), 48000);
    // A written record reads back as itself.
    QCOMPARE(AudioDeliverySettings::fromJson(written).toJson(), written);
}

void DeliverySettingsTest::motionBlurParse_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QJsonObject>("settings");

    // Placeholder for refused rows; motionBlurParse() does not compare the settings column for
    // them.
    const QJsonObject none;
    QTest::newRow("empty gives the defaults") << QJsonObject{} << true
                                              << object(R"({"enabled": false, "samples": 8, "shutterAngle": 180})");
    QTest::newRow("lower bounds") << object(R"({"samples": 2, "shutterAngle": 0})") << true
                                  << object(R"({"enabled": false, "samples": 2, "shutterAngle": 0})");
    QTest::newRow("upper bounds") << object(R"({"enabled": true, "samples": 32.0, "shutterAngle": 360})") << true
                                  << object(R"({"enabled": true, "samples": 32, "shutterAngle": 360})");
    // Fractions, values just past either limit and wrong types are refused outright, where the
    // audio reader would fall back to a default.
    QTest::newRow("samples 8.5") << object(R"({"samples": 8.5})") << false << none;
    QTest::newRow("samples 1") << object(R"({"samples": 1})") << false << none;
    QTest::newRow("samples 33") << object(R"({"samples": 33})") << false << none;
    QTest::newRow("samples as text") << object(R"({"samples": "8"})") << false << none;
    QTest::newRow("shutter -1") << object(R"({"shutterAngle": -1})") << false << none;
    QTest::newRow("shutter 360.5") << object(R"({"shutterAngle": 360.5})") << false << none;
    QTest::newRow("enabled 1") << object(R"({"enabled": 1})") << false << none;
    QTest::newRow("enabled as text") << object(R"({"enabled": "true"})") << false << none;
    QTest::newRow("other key") << object(R"({"speed": 2})") << false << none;
    // An unknown key refuses the object even when its value is null and the other keys are valid.
    QTest::newRow("other key beside valid ones") << object(R"({"enabled": true, "zz": null})") << false << none;
}

void DeliverySettingsTest::motionBlurParse()
{
    QFETCH(QJsonObject, json);
    QFETCH(bool, accepted);
    QFETCH(QJsonObject, settings);
    MotionBlurSettings out;
    QCOMPARE(MotionBlurSettings::parse(json, &out), accepted);
    // The output pointer may be null, which checks an object without storing it; the verdict must
    // be the same.
    QCOMPARE(MotionBlurSettings::parse(json, nullptr), accepted);
    if (accepted)
        QCOMPARE(out.toJson(), settings);
}

void DeliverySettingsTest::refusedMotionBlurLeavesOutputAlone()
{
    // Starts from values that all differ from the defaults, so a reset to defaults would show up
    // as well as a partial write.
    MotionBlurSettings out;
    out.enabled = true;
    out.samples = 5;
    out.shutterAngle = 90;
    const QJsonObject before = out.toJson();
    // The enabled key is valid and samples is not. Storing fields while still checking would
    // already have turned enabled off here.
    QVERIFY(!MotionBlurSettings::parse(object(R"({"enabled": false, "samples": 1})"), &out));
    QCOMPARE(out.toJson(), before);
    // Given keys stand over the defaults, not over what the record held.
    QVERIFY(MotionBlurSettings::parse(object(R"({"samples": 4})"), &out));
    // The earlier enabled true and angle 90 are gone: an accepted object replaces the record
    // completely.
    QCOMPARE(out.toJson(), object(R"({"enabled": false, "samples": 4, "shutterAngle": 180})"));
}

// Runs without an application object, since these tests need no event loop.
QTEST_APPLESS_MAIN(DeliverySettingsTest)
#include "tst_deliverysettings.moc"
