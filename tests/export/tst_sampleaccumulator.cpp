/*
 * Feeds small hand-written frames through a SampleAccumulator and compares the blended result with
 * values worked out by hand. The order of use is reset with a size and a depth flag, then
 * addSample for each frame, then resolve for the average. Samples go in as premultiplied pixels
 * and come out with straight alpha, the 8-bit colours being averaged in linear light. The helpers
 * turn lists of channel values into raw bytes and back, so the expectations stay readable. The
 * last test checks the conversion tables and half-float decoding directly.
 */
#include "export/sampleaccumulator.h"

#include <QTest>
#include <QtEndian>

#include <cmath>

using namespace Studio;

namespace {

using Pixel = QList<int>; // four channel values

// Packs the rows without padding, four bytes a pixel. Values must lie in 0 to 255, since the cast
// keeps just the low byte.
QByteArray pixels8(const QList<Pixel>& list)
{
    QByteArray bytes;
    for (const Pixel& p : list) {
        for (int v : p)
            bytes.append(char(v));
    }
    return bytes;
}

// The uchar casts matter: where char is signed, a byte of 255 would otherwise read as -1. Empty
// input gives an empty list, so a resolve that returns nothing fails the comparison.
QList<Pixel> unpack8(const QByteArray& bytes)
{
    QList<Pixel> list;
    for (qsizetype i = 0; i + 3 < bytes.size(); i += 4)
        list.append({uchar(bytes[i]), uchar(bytes[i + 1]), uchar(bytes[i + 2]), uchar(bytes[i + 3])});
    return list;
}

// Four half-floats a pixel, little-endian.
QByteArray pixels16(const QList<QList<quint16>>& list)
{
    QByteArray bytes;
    for (const auto& p : list) {
        for (quint16 v : p) {
            uchar le[2];
            qToLittleEndian(v, le);
            bytes.append(char(le[0])).append(char(le[1]));
        }
    }
    return bytes;
}

// Bit patterns of 1.0, 0.5, a NaN and positive infinity. The last two share an exponent of all
// ones, and a nonzero fraction makes the NaN.
constexpr quint16 kHalfOne = 0x3c00;
constexpr quint16 kHalfHalf = 0x3800;
constexpr quint16 kHalfNaN = 0x7e00;
constexpr quint16 kHalfInf = 0x7c00;

} // namespace

class TestSampleAccumulator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void blends8Bit_data()
    {
        QTest::addColumn<QList<QList<Pixel>>>("samples"); // each sample: one 1 x N row
        QTest::addColumn<QList<Pixel>>("expected");

        QList<Pixel> greys;
        for (int g = 0; g <= 255; ++g)
            greys.append({g, g, g, 255});
        QTest::newRow("opaque greys come back unchanged") << QList<QList<Pixel>>{greys} << greys;
        QTest::newRow("opaque colour unchanged") << QList<QList<Pixel>>{{{255, 128, 0, 255}}}
                                                 << QList<Pixel>{{255, 128, 0, 255}};
        // Colour is divided by coverage: 64 / 128 of 255 is 127.5, expected as 128.
        QTest::newRow("premultiplied becomes straight") << QList<QList<Pixel>>{{{64, 0, 0, 128}}}
                                                        << QList<Pixel>{{128, 0, 0, 128}};
        // Coverage averages to 127.5 and rounds to 128. The colour stays 255 because the
        // transparent sample adds no weight to it.
        QTest::newRow("transparent and opaque white") << QList<QList<Pixel>>{{{0, 0, 0, 0}}, {{255, 255, 255, 255}}}
                                                      << QList<Pixel>{{255, 255, 255, 128}};
        // The linear mean 0.5 encodes to about 0.7354, and 0.7354 × 255 rounds to 188. Averaging
        // the encoded bytes would give 128.
        QTest::newRow("black and white mix in linear light")
            << QList<QList<Pixel>>{{{0, 0, 0, 255}}, {{255, 255, 255, 255}}} << QList<Pixel>{{188, 188, 188, 255}};
        // Coverage sums to zero, so there is nothing to divide the colour by and zeros are
        // expected.
        QTest::newRow("transparent in every sample")
            << QList<QList<Pixel>>{{{0, 0, 0, 0}}, {{0, 0, 0, 0}}, {{0, 0, 0, 0}}} << QList<Pixel>{{0, 0, 0, 0}};
    }
    void blends8Bit()
    {
        QFETCH(QList<QList<Pixel>>, samples);
        QFETCH(QList<Pixel>, expected);
        SampleAccumulator accumulator;
        QVERIFY(accumulator.reset(QSize(int(expected.size()), 1), false));
        // With a size set but no sample added there is no average, and the result is empty.
        QVERIFY(accumulator.resolve().isEmpty());
        for (const QList<Pixel>& sample : samples)
            QVERIFY(accumulator.addSample(pixels8(sample), false));
        QCOMPARE(unpack8(accumulator.resolve()), expected);
    }

    void yUpTakesTheLastRowFirst()
    {
        SampleAccumulator accumulator;
        QVERIFY(accumulator.reset(QSize(1, 2), false));
        // Red is the first row in memory and blue the second. With the flag set, blue must come
        // out on top.
        QVERIFY(accumulator.addSample(pixels8({{255, 0, 0, 255}, {0, 0, 255, 255}}), true));
        QCOMPARE(unpack8(accumulator.resolve()), (QList<Pixel>{{0, 0, 255, 255}, {255, 0, 0, 255}}));
    }

    void sixteenBit()
    {
        SampleAccumulator accumulator;
        QVERIFY(accumulator.reset(QSize(4, 1), true));
        // opaque white; half coverage of black; NaN and infinity as 0
        QVERIFY(accumulator.addSample(pixels16({{kHalfOne, kHalfOne, kHalfOne, kHalfOne},
                                                {0, 0, 0, kHalfHalf},
                                                {kHalfNaN, kHalfOne, kHalfInf, kHalfOne},
                                                {kHalfOne, 0, 0, kHalfNaN}}),
                                      false));
        const QByteArray frame = accumulator.resolve();
        QCOMPARE(frame.size(), 4 * 4 * 2);
        auto channel = [&](int pixel, int k) {
            return qFromLittleEndian<quint16>(frame.constData() + (pixel * 4 + k) * 2);
        };
        QCOMPARE((QList<int>{channel(0, 0), channel(0, 1), channel(0, 2), channel(0, 3)}),
                 (QList<int>{65535, 65535, 65535, 65535}));
        // 0.5 × 65535 is 32767.5, rounded up to 32768, or 0x8000. The two byte checks below pin
        // the low byte first, whatever the host's byte order.
        QCOMPARE(channel(1, 3), 32768);
        QCOMPARE(uchar(frame[1 * 8 + 6]), uchar(0x00));
        QCOMPARE(uchar(frame[1 * 8 + 7]), uchar(0x80));
        QCOMPARE((QList<int>{channel(2, 0), channel(2, 1), channel(2, 2), channel(2, 3)}),
                 (QList<int>{0, 65535, 0, 65535}));
        // A NaN alpha counts as no coverage, so the pixel's red of 1.0 vanishes too.
        QCOMPARE((QList<int>{channel(3, 0), channel(3, 3)}), (QList<int>{0, 0}));
    }

    void refusals()
    {
        SampleAccumulator accumulator;
        QVERIFY(!accumulator.addSample(pixels8({{0, 0, 0, 0}}), false)); // no reset yet
        QVERIFY(!accumulator.reset(QSize(4097, 1), false));
        QVERIFY(!accumulator.reset(QSize(1, 0), false));
        QVERIFY(accumulator.reset(QSize(2, 1), false));
        QVERIFY(!accumulator.addSample(pixels8({{0, 0, 0, 0}}), false)); // one pixel short
        QVERIFY(!accumulator.addSample(QByteArray(2 * 8, '\0'), false)); // 16-bit size on an 8-bit frame
        // The frame is 2 × 1, so a fitting sample has 2 × 4 = 8 bytes. The limit itself is still
        // accepted.
        for (int i = 0; i < SampleAccumulator::kMaxSamples; ++i)
            QVERIFY(accumulator.addSample(QByteArray(8, '\0'), false));
        QVERIFY(!accumulator.addSample(QByteArray(8, '\0'), false)); // the 33rd
        // A refused size leaves the sums of the earlier one: no sample fits them.
        QVERIFY(!accumulator.reset(QSize(5000, 1), false));
        QVERIFY(!accumulator.addSample(QByteArray(5000 * 4, '\0'), false));
        // 4096 is the largest side accepted here, and 4097 was refused above.
        QVERIFY(accumulator.reset(QSize(4096, 4096), false));
    }

    void tables()
    {
        const SrgbLinearTables& tables = srgbLinearTables();
        QCOMPARE(tables.toLinear[0], 0.0f);
        QCOMPARE(tables.toLinear[4096], 1.0f);
        QVERIFY(std::abs(lookupTable(tables.toSrgb, 0.5f) - 0.7354f) < 0.001f);
        // Input above 1 is clamped to the last entry, index 4096.
        QCOMPARE(lookupTable(tables.toSrgb, 2.0f), tables.toSrgb[4096]);
        QCOMPARE(halfToFloat(kHalfHalf), 0.5f);
        QCOMPARE(halfToFloat(0x0001), std::ldexp(1.0f, -24)); // smallest subnormal
        QVERIFY(std::isnan(halfToFloat(kHalfNaN)));
    }
};

QTEST_APPLESS_MAIN(TestSampleAccumulator)
#include "tst_sampleaccumulator.moc"
