/*
 * Checks the arithmetic that turns a frame of a clip into a source time and then into seconds
 * within a removal and a matte. ranges_data() builds each clip as JSON with a frame and the
 * results wanted, and ranges() runs layerTime() on it once per row. Apart from the members a row
 * gives, the clip stays fixed, so the results can be worked out by hand from source second 2 or 3.
 */
#include "common/testjson.h"
#include "project/layertime.h"

#include <QJsonObject>
#include <QTest>

#include <cmath>

using namespace Studio;

namespace {

using testjson::object;

// A video clip showing source seconds 2 to 4 over its first 60 frames at 30
// frames a second: frame 30 shows source second 3.
QJsonObject clip(const char* members)
{
    QJsonObject layer{{"type", "video"}, {"start", 0}, {"duration", 60}, {"sourceIn", 2}};
    const QJsonObject given = object(members);
    // Given members replace defaults of the same key, which is how the sound clip row turns the
    // type into audio.
    for (auto it = given.constBegin(); it != given.constEnd(); ++it)
        layer.insert(it.key(), it.value());
    return layer;
}

} // namespace

// Which removal and matte a render layer reads at a frame, and how far into
// them: the ranges are compared with the source time the frame shows.
class LayerTimeTest : public QObject
{
    Q_OBJECT

private slots:
    void ranges_data()
    {
        QTest::addColumn<QJsonObject>("layer");
        QTest::addColumn<double>("frame");
        QTest::addColumn<bool>("removal");
        // Seconds into the removal when it applies, here 3 - 1 = 2, otherwise the plain source
        // time, 3.
        QTest::addColumn<double>("picture");
        QTest::addColumn<bool>("matte");
        QTest::addColumn<double>("matteSeconds");

        QTest::newRow("removal covers the source time")
            << clip(R"({"removal": {"assetId": "clean", "start": 1, "end": 4}})") << 30.0 << true << 2.0 << false
            << 3.0;
        // At frame 0 the source time is 2, just short of the start. The picture must be held at 0,
        // since a result of -0.00000005 would miss the 1e-9 tolerance.
        QTest::newRow("removal starting a rounding error later still counts")
            << clip(R"({"removal": {"assetId": "clean", "start": 2.00000005, "end": 4}})") << 0.0 << true << 0.0
            << false << 2.0;
        // The end is exclusive: source second 3 is not below an end of 3, so the picture falls
        // back to 3.
        QTest::newRow("removal ending at the source time is over")
            << clip(R"({"removal": {"assetId": "clean", "start": 1, "end": 3}})") << 30.0 << false << 3.0 << false
            << 3.0;
        QTest::newRow("removal without a clean asset")
            << clip(R"({"removal": {"assetId": "", "start": 1, "end": 4}})") << 30.0 << false << 3.0 << false << 3.0;
        QTest::newRow("removal on a sound clip")
            << clip(R"({"type": "audio", "removal": {"assetId": "clean", "start": 1, "end": 4}})") << 30.0 << false
            << 3.0 << false << 3.0;
        QTest::newRow("matte covers the source time")
            << clip(R"({"matteId": "m", "matteStart": 1, "matteEnd": 4})") << 30.0 << false << 3.0 << true << 2.0;
        QTest::newRow("matte ending at the source time is over")
            << clip(R"({"matteId": "m", "matteStart": 1, "matteEnd": 3})") << 30.0 << false << 3.0 << false << 2.0;
        QTest::newRow("matte without an end runs on")
            << clip(R"({"matteId": "m", "matteStart": 1})") << 30.0 << false << 3.0 << true << 2.0;
        QTest::newRow("matte not yet begun, its seconds held at 0")
            << clip(R"({"matteId": "m", "matteStart": 3.5, "matteEnd": 5})") << 30.0 << false << 3.0 << false << 0.0;
        // The seconds still come out as 3 - 1 = 2; the missing matteId is what turns the flag off.
        QTest::newRow("matte range without a matte")
            << clip(R"({"matteStart": 1, "matteEnd": 4})") << 30.0 << false << 3.0 << false << 2.0;
    }
    void ranges()
    {
        QFETCH(QJsonObject, layer);
        QFETCH(double, frame);
        QFETCH(bool, removal);
        QFETCH(double, picture);
        QFETCH(bool, matte);
        QFETCH(double, matteSeconds);

        const LayerTime time = layerTime(object(R"({"fpsNumerator": 30})"), layer, frame);
        QCOMPARE(time.removal, removal);
        QVERIFY2(std::abs(time.picture - picture) < 1e-9, qPrintable(QString::number(time.picture, 'g', 17)));
        QCOMPARE(time.matte, matte);
        QVERIFY2(std::abs(time.matteSeconds - matteSeconds) < 1e-9,
                 qPrintable(QString::number(time.matteSeconds, 'g', 17)));
    }
};

// A core application is enough here, so the test needs no display.
QTEST_GUILESS_MAIN(LayerTimeTest)
#include "tst_layertime.moc"
