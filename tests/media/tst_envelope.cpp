/*
 * Checks how sound is reduced to an envelope, a pair of peak and RMS lists with 100 buckets a
 * second, and what is then done with it. Small media files are generated once, decoded and
 * compared with levels known from their formulas. Further tests cover the binary cache format, the
 * shared analyzer that fills and reads those caches, and the searches for silence and beats. Those
 * searches run mostly on envelopes built by hand, so that the expected times can be worked out
 * from bucket numbers.
 */
#include "media/audioanalyzer.h"
#include "media/envelope.h"

#include "common/testfiles.h"
#include "media/mediafixtures.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/stat.h>

#include <cmath>

using namespace Studio;
using namespace MediaFixtures;

namespace {

using Ranges = QList<QPair<double, double>>;

// An envelope of 100 buckets a second whose RMS (and peak) is loud everywhere
// but in the quiet stretches given in seconds.
Envelope withQuiet(double seconds, const QList<QPair<double, double>>& quiet)
{
    // Both ends are rounded to whole buckets and the stretch is half-open: {2.0, 3.0} makes
    // buckets 200 to 299 quiet and leaves 300 loud. As decibels the two RMS levels are -60 (0.001)
    // and about -10.5 (0.3), so the -40 the silence tests pass lies well between them.
    Envelope envelope;
    const int count = int(std::lround(seconds * 100));
    for (int i = 0; i < count; ++i) {
        bool silent = false;
        for (const auto& range : quiet)
            silent = silent || (i >= std::lround(range.first * 100) && i < std::lround(range.second * 100));
        envelope.peak.append(silent ? 0.001f : 0.5f);
        envelope.rms.append(silent ? 0.001f : 0.3f);
    }
    envelope.duration = count / 100.0;
    return envelope;
}

// A cache file as another program would write it: big-endian integers, then
// doubles, with the counts given (which may lie).
QByteArray cacheBytes(quint32 magic, quint32 version, double rate, const QList<double>& peak,
                      const QList<double>& rms, qint64 peakCount = -1)
{
    // QDataStream writes big-endian unless told otherwise, and doubles in 8 bytes. The header
    // takes 4 + 4 + 8 + 8 = 24 bytes, and a list takes 4 bytes of count plus 8 per value. The
    // duration is derived from the real number of peaks, even when peakCount claims another; a
    // negative peakCount means the true count is written.
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_6_0);
    stream << magic << version << rate << double(peak.size()) / rate;
    stream << quint32(peakCount < 0 ? peak.size() : peakCount);
    for (double v : peak)
        stream << v;
    stream << quint32(rms.size());
    for (double v : rms)
        stream << v;
    return bytes;
}

} // namespace

// Qt Test runs initTestCase() before the other slots and feeds each row of a "_data" slot to the
// slot of the same name. The tests share one temporary directory, deleted with the object, so a
// test that changes a file's time or plants a cache for it works on its own copy under a new name.
class TestEnvelope : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    QString file(const QString& name) const { return dir.filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // The backslashes keep ffmpeg's filter parser from taking the commas inside an expression
        // as separators between filters. The square wave has a period of 10 ms, exactly one
        // bucket, and is stored as float because integer PCM cannot hold +1.0 exactly.
        const QList<QStringList> commands{
            {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=10", file("ten48.wav")},
            {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=10", file("ten44.wav")},
            {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050:duration=1", file("one22.wav")},
            {"-f", "lavfi", "-i", "aevalsrc='if(lt(mod(t*100\\,1)\\,0.5)\\,1\\,-1)':s=48000:d=1", "-c:a", "pcm_f32le",
             file("square.wav")},
            {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=1", "-c:v", "libx264", "-preset",
             "ultrafast", "-pix_fmt", "yuv420p", file("silent.mp4")},
            {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=3", "-f", "lavfi", "-i",
             "sine=frequency=440:duration=3", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
             "-c:a", "aac", "-shortest", file("with sound.mp4")},
            // Clicks of 10 ms every half second from 0.25 s: 120 beats a minute.
            {"-f", "lavfi", "-i", "aevalsrc='0.9*gte(t\\,0.25)*lt(mod(t-0.25\\,0.5)\\,0.01)':s=48000:d=10",
             file("clicks.wav")},
        };
        for (const QStringList& arguments : commands) {
            const QString e = run(arguments);
            QVERIFY2(e.isEmpty(), qPrintable(e));
        }
        // The next three carry a sound file's suffix without being one, so the name alone cannot
        // make the decoder accept them.
        QVERIFY(fixtures::writeAll(file("notmedia.wav"), "not a sound"));
        QVERIFY(QDir(dir.path()).mkdir("folder.wav"));
        QCOMPARE(::mkfifo(QFile::encodeName(file("fifo.wav")).constData(), 0600), 0);
    }

    void bucketCounts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("buckets");
        QTest::addColumn<double>("duration");
        QTest::newRow("10 s at 48 kHz") << "ten48.wav" << 1000 << 10.0;
        QTest::newRow("10 s at 44.1 kHz") << "ten44.wav" << 1000 << 10.0;
        // At 22050 Hz a bucket of 10 ms would be 220.5 samples, which is not whole. The expected
        // 101 fits buckets of 220 samples: 100 full ones take 22000 and the last 50 samples start
        // another. The duration follows the bucket count, hence 1.01 and not 1. At 48000 and 44100
        // Hz the division is even, 480 and 441 samples.
        QTest::newRow("1 s at 22050 Hz") << "one22.wav" << 101 << 1.01;
        QTest::newRow("video without sound") << "silent.mp4" << 0 << 0.0;
        QTest::newRow("not media") << "notmedia.wav" << 0 << 0.0;
        QTest::newRow("folder") << "folder.wav" << 0 << 0.0;
        QTest::newRow("FIFO") << "fifo.wav" << 0 << 0.0; // must not block
        QTest::newRow("missing") << "missing.wav" << 0 << 0.0;
    }
    void bucketCounts()
    {
        QFETCH(QString, name);
        QFETCH(int, buckets);
        QFETCH(double, duration);
        const Envelope envelope = decodeEnvelope(file(name));
        // The rate is 100 even when nothing could be decoded, so an empty envelope still has a
        // usable rate.
        QCOMPARE(envelope.rate, 100.0);
        QCOMPARE(envelope.peak.size(), buckets);
        QCOMPARE(envelope.rms.size(), buckets);
        QCOMPARE(envelope.duration, duration);
    }

    void levels_data()
    {
        QTest::addColumn<QStringList>("encoding");
        QTest::addColumn<double>("tolerance");
        const QStringList planarAac{"-c:a", "aac", "-b:a", "256k"};
        // The tolerance follows the encoding: one step of unsigned 8-bit audio is 1/128, about
        // 0.008, so 0.001 would be too strict there. AAC is lossy and gets the widest margin.
        QTest::newRow("unsigned 8-bit") << QStringList{"-c:a", "pcm_u8"} << 0.01;
        QTest::newRow("signed 16-bit") << QStringList{"-c:a", "pcm_s16le"} << 0.001;
        QTest::newRow("signed 32-bit") << QStringList{"-c:a", "pcm_s32le"} << 0.001;
        QTest::newRow("float") << QStringList{"-c:a", "pcm_f32le"} << 0.001;
        QTest::newRow("double") << QStringList{"-c:a", "pcm_f64le"} << 0.001;
        QTest::newRow("stereo 16-bit") << QStringList{"-c:a", "pcm_s16le", "stereo"} << 0.001;
        QTest::newRow("planar float (AAC)") << planarAac << 0.03;
        QTest::newRow("planar stereo (FLAC in 24 bits)") << QStringList{"-c:a", "flac", "-sample_fmt", "s32", "stereo"}
                                                        << 0.001;
    }
    void levels()
    {
        QFETCH(QStringList, encoding);
        QFETCH(double, tolerance);
        // Both channels carry the sine (an up-mix would lower it by 3 dB).
        QString graph = QStringLiteral("aevalsrc='0.5*sin(2*PI*1000*t)':s=48000:d=2");
        // "stereo" is a marker for this test and no ffmpeg argument, so it has to leave the list
        // before the command is built. removeAll() returns how many it removed, which also tells
        // whether it was there.
        if (encoding.removeAll("stereo") > 0)
            graph = QStringLiteral("aevalsrc='0.5*sin(2*PI*1000*t)|0.5*sin(2*PI*1000*t)':s=48000:d=2");
        const QString suffix = encoding.contains("aac") ? "m4a" : encoding.contains("flac") ? "flac" : "wav";
        const QString path = file(QStringLiteral("sine-%1.%2").arg(QTest::currentDataTag()).arg(suffix));
        const QString e = run(QStringList{"-f", "lavfi", "-i", graph}
                              + encoding + QStringList{path});
        QVERIFY2(e.isEmpty(), qPrintable(e));
        const Envelope envelope = decodeEnvelope(path);
        // Two seconds make 200 buckets; one may be missing. The check also keeps the indexes
        // below, up to 179, inside the lists.
        QVERIFY(envelope.peak.size() >= 199);
        // Away from the codec's start and end.
        for (qsizetype i = 20; i < 180; ++i) {
            QVERIFY2(std::abs(envelope.peak.at(i) - 0.5) <= tolerance, qPrintable(QString::number(envelope.peak.at(i))));
            // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2) = 0.35355. At 1000 Hz a bucket
            // holds ten whole periods, so its RMS does not depend on the phase, and with 48
            // samples to a period one sample falls exactly on the crest.
            QVERIFY2(std::abs(envelope.rms.at(i) - 0.35355) <= tolerance, qPrintable(QString::number(envelope.rms.at(i))));
        }
    }

    void squareWaveIsFullScale()
    {
        const Envelope envelope = decodeEnvelope(file("square.wav"));
        QCOMPARE(envelope.peak.size(), 100);
        for (qsizetype i = 0; i < envelope.peak.size(); ++i) {
            // A bucket covers one whole period, half at +1 and half at -1. The square is 1
            // throughout, so RMS equals peak; averaging signed samples would give 0 instead.
            QCOMPARE(envelope.peak.at(i), 1.0f);
            QCOMPARE(envelope.rms.at(i), 1.0f);
        }
    }

    void lookupsOutsideAreSilent()
    {
        Envelope envelope;
        envelope.peak = {0.5f, 0.25f};
        envelope.rms = {0.4f, 0.2f};
        envelope.duration = 0.02;
        QCOMPARE(envelope.peakAt(-0.01), 0.0f);
        QCOMPARE(envelope.peakAt(0.0), 0.5f);
        // 0.015 s is 1.5 buckets, which falls in bucket 1. Valid times run from 0 up to but not
        // including the duration, so 0.02 already reads as silence.
        QCOMPARE(envelope.peakAt(0.015), 0.25f);
        QCOMPARE(envelope.rmsAt(0.019), 0.2f);
        QCOMPARE(envelope.peakAt(0.02), 0.0f);
        QCOMPARE(envelope.rmsAt(5.0), 0.0f);
        // Comparisons with NaN are false, so a range check written as "too small or too large"
        // would let it through to the index.
        QCOMPARE(envelope.peakAt(std::nan("")), 0.0f);
    }

    void cacheRoundTrip()
    {
        Envelope envelope;
        envelope.peak = {0.0f, 0.5f, 1.0f};
        // These values are exact in binary, so the trip from float to double and back must return
        // them unchanged.
        envelope.rms = {0.0f, 0.25f, 0.75f};
        envelope.duration = 0.03;
        QVERIFY(writeEnvelopeCache(file("round.env"), envelope));
        const QByteArray bytes = fixtures::readAll(file("round.env"));
        // Pins the byte order as well as the values: the magic and the version, both big-endian.
        // Changing either makes existing cache files unreadable.
        QCOMPARE(bytes.left(8), QByteArray::fromHex("5648454e00000001"));
        // Rate and duration take 8 bytes each, and each list has a 4-byte count and three doubles:
        // 24 + 2 * 28 = 80 bytes.
        QCOMPARE(bytes.size(), 8 + 8 + 8 + 2 * (4 + 3 * 8));
        const auto read = readEnvelopeCache(file("round.env"));
        QVERIFY(read);
        QCOMPARE(read->rate, 100.0);
        QCOMPARE(read->duration, 0.03);
        QCOMPARE(read->peak, envelope.peak);
        QCOMPARE(read->rms, envelope.rms);
    }

    void handWrittenCache_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("good") << cacheBytes(0x5648454E, 1, 100, {0.5, 0.25}, {0.125, 0.0625}) << true;
        // Empty lists are a valid result, not damage: a video without sound is cached this way.
        QTest::newRow("empty lists") << cacheBytes(0x5648454E, 1, 100, {}, {}) << true;
        QTest::newRow("bad magic") << cacheBytes(0x5648454F, 1, 100, {0.5}, {0.25}) << false;
        QTest::newRow("other version") << cacheBytes(0x5648454E, 2, 100, {0.5}, {0.25}) << false;
        // The helper divides by the rate, so this file's duration is infinite too.
        QTest::newRow("rate 0") << cacheBytes(0x5648454E, 1, 0, {0.5}, {0.25}) << false;
        QTest::newRow("lengths differ") << cacheBytes(0x5648454E, 1, 100, {0.5, 0.5}, {0.25}) << false;
        // The count claims over four billion doubles, some 34 GB, in a file of a few dozen bytes.
        QTest::newRow("huge count") << cacheBytes(0x5648454E, 1, 100, {0.5}, {0.25}, 0xffffffffu) << false;
        // Four doubles need 32 bytes, but only 20 follow the count: the one peak, the RMS count
        // and the one RMS value.
        QTest::newRow("count past the end") << cacheBytes(0x5648454E, 1, 100, {0.5}, {0.25}, 4) << false;
        // The counts are honest here, but the last double lacks three of its eight bytes.
        QTest::newRow("cut short") << cacheBytes(0x5648454E, 1, 100, {0.5, 0.5}, {0.25, 0.25}).chopped(3) << false;
        QTest::newRow("empty file") << QByteArray() << false;
    }
    void handWrittenCache()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, accepted);
        const QString path = file(QStringLiteral("hand-%1.env").arg(QTest::currentDataTag()));
        QVERIFY(fixtures::writeAll(path, bytes));
        const auto envelope = readEnvelopeCache(path);
        QCOMPARE(bool(envelope), accepted);
        // A rejected file gives nothing to dereference, and the accepted row with empty lists has
        // no values to compare.
        if (accepted && !envelope->peak.isEmpty()) {
            QCOMPARE(envelope->peak, QList<float>({0.5f, 0.25f}));
            QCOMPARE(envelope->rms, QList<float>({0.125f, 0.0625f}));
            QCOMPARE(envelope->duration, 0.02);
        }
        QVERIFY(!readEnvelopeCache(file("no such cache.env")));
    }

    void silentVideoCachesAnEmptyEnvelope()
    {
        const QString video = file("silent copy.mp4");
        QVERIFY(QFile::copy(file("silent.mp4"), video));
        const QString cache = AudioAnalyzer::cachePath(video);
        QVERIFY(cache.endsWith(".env"));
        QVERIFY(!QFileInfo::exists(cache));

        // The second argument makes the call wait for the result. A result with empty lists means
        // the file was analyzed and has no sound; no result at all is a different answer.
        const auto envelope = AudioAnalyzer::instance()->envelope(video, true);
        QVERIFY(envelope);
        QVERIFY(envelope->peak.isEmpty());
        const auto cached = readEnvelopeCache(cache);
        QVERIFY(cached);
        QVERIFY(cached->peak.isEmpty());
        QCOMPARE(cached->rate, 100.0);

        // A touched file is another version: another cache file.
        QFile touched(video);
        QVERIFY(touched.open(QIODevice::ReadWrite));
        // The cache path depends on the modification time. Moving it back a whole hour makes the
        // change visible on file systems with coarse timestamps too.
        QVERIFY(touched.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        touched.close();
        const QString newCache = AudioAnalyzer::cachePath(video);
        QVERIFY(newCache != cache);
        QVERIFY(!QFileInfo::exists(newCache));
        // The old cache file stays on disk when the video changes.
        QVERIFY(QFileInfo::exists(cache));
    }

    void cachedEnvelopeIsNotDecodedAgain()
    {
        const QString sound = file("cached.wav");
        QVERIFY(QFile::copy(file("one22.wav"), sound));
        // A cache file already there for this version of the file wins.
        Envelope written;
        // Decoding this sound would give 101 buckets, so a single peak of 0.75 proves that the
        // planted file was read. It must be written before the first request for the path.
        written.peak = {0.75f};
        written.rms = {0.5f};
        written.duration = 0.01;
        QVERIFY(QDir().mkpath(QFileInfo(AudioAnalyzer::cachePath(sound)).absolutePath()));
        QVERIFY(writeEnvelopeCache(AudioAnalyzer::cachePath(sound), written));
        const auto envelope = AudioAnalyzer::instance()->envelope(sound, true);
        QVERIFY(envelope);
        QCOMPARE(envelope->peak, written.peak);
        // Later requests come from memory, also without waiting.
        QCOMPARE(AudioAnalyzer::instance()->envelope(sound, false), envelope);
        QVERIFY(!AudioAnalyzer::instance()->envelope(QString(), true));
    }

    void asynchronousRequestsStartOneTask()
    {
        const QString sound = file("async.mp4");
        QVERIFY(QFile::copy(file("with sound.mp4"), sound));
        AudioAnalyzer* analyzer = AudioAnalyzer::instance();
        QThread* emitter = nullptr;
        QThread* receiver = nullptr;
        QStringList readyPaths;
        // A direct connection runs in the thread that emits, which reveals where the work is done.
        // It is made before the queued one, so emitter is set before the queued call is posted and
        // can be read once that call has arrived.
        const auto direct = connect(analyzer, &AudioAnalyzer::ready, this, [&](const QString& path) {
            if (path == sound)
                emitter = QThread::currentThread();
        }, Qt::DirectConnection);
        const auto queued = connect(analyzer, &AudioAnalyzer::ready, this, [&](const QString& path) {
            readyPaths.append(path);
            receiver = QThread::currentThread();
        }, Qt::QueuedConnection);

        QVERIFY(!analyzer->envelope(sound, false));
        // The first task is still pending, so this request must join it and not start another.
        QVERIFY(!analyzer->envelope(sound, false));
        QTRY_COMPARE_WITH_TIMEOUT(readyPaths.count(sound), 1, 20000);
        // A second task would announce itself a little later; waiting gives its signal time to
        // arrive before the count is checked again.
        QTest::qWait(300);
        QCOMPARE(readyPaths.count(sound), 1);
        QVERIFY(emitter && emitter != thread());
        QCOMPARE(receiver, thread());
        const auto envelope = analyzer->envelope(sound, false);
        QVERIFY(envelope);
        // 3 s, and the codec's priming at the start
        QVERIFY(envelope->peak.size() >= 300 && envelope->peak.size() <= 303);
        QVERIFY(QFileInfo::exists(AudioAnalyzer::cachePath(sound)));
        // The analyzer is shared and outlives this method, while the lambdas refer to its local
        // variables.
        disconnect(direct);
        disconnect(queued);
    }

    void silence_data()
    {
        QTest::addColumn<QList<QPair<double, double>>>("quiet");
        QTest::addColumn<double>("padding");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<Ranges>("ranges");
        // Padding is taken off where quiet meets sound, so 2.0 to 3.0 shrinks to 2.1 to 2.9. An
        // end that coincides with the start or end of the searched range keeps its place, as the
        // next two rows show.
        QTest::newRow("bounded by sound") << Ranges{{2.0, 3.0}} << 0.1 << 0.5 << Ranges{{2.1, 2.9}};
        QTest::newRow("from the start") << Ranges{{0.0, 1.0}} << 0.1 << 0.5 << Ranges{{0.0, 0.9}};
        QTest::newRow("to the end") << Ranges{{9.0, 10.0}} << 0.1 << 0.5 << Ranges{{9.1, 10.0}};
        QTest::newRow("shorter than the minimum") << Ranges{{4.0, 4.4}} << 0.1 << 0.5 << Ranges{};
        // The stretch meets the minimum of 0.5 s, but padding leaves just 0.02 s of it, which is
        // not reported.
        QTest::newRow("padding eats it") << Ranges{{4.0, 4.5}} << 0.24 << 0.5 << Ranges{};
        QTest::newRow("two stretches") << Ranges{{1.0, 2.0}, {5.0, 7.0}} << 0.0 << 0.5 << Ranges{{1.0, 2.0}, {5.0, 7.0}};
        QTest::newRow("everything quiet") << Ranges{{0.0, 10.0}} << 0.1 << 0.5 << Ranges{{0.0, 10.0}};
        QTest::newRow("all sound") << Ranges{} << 0.1 << 0.5 << Ranges{};
    }
    void silence()
    {
        QFETCH(Ranges, quiet);
        QFETCH(double, padding);
        QFETCH(double, minimum);
        QFETCH(Ranges, ranges);
        const Ranges found = silenceRanges(withQuiet(10.0, quiet), 0, 10, -40, minimum, padding);
        // Equal sizes come first, since the loop indexes both lists.
        QCOMPARE(found.size(), ranges.size());
        for (qsizetype i = 0; i < found.size(); ++i) {
            QVERIFY2(std::abs(found.at(i).first - ranges.at(i).first) < 1e-9, qPrintable(QString::number(found.at(i).first)));
            QVERIFY2(std::abs(found.at(i).second - ranges.at(i).second) < 1e-9, qPrintable(QString::number(found.at(i).second)));
        }
    }

    void silenceWithinARange()
    {
        // The range cuts a stretch: its edges stay at the range's edges.
        const Ranges found = silenceRanges(withQuiet(10.0, {{2.0, 6.0}}), 3.0, 5.0, -40, 0.5, 0.1);
        QCOMPARE(found.size(), 1);
        QVERIFY(std::abs(found.at(0).first - 3.0) < 1e-9);
        QVERIFY(std::abs(found.at(0).second - 5.0) < 1e-9);
        // Lookups outside an envelope read as silent, yet an envelope without buckets yields no
        // silent range.
        QVERIFY(silenceRanges(Envelope(), 0, 10, -40, 0.5, 0.1).isEmpty());
    }

    void beats_data()
    {
        QTest::addColumn<int>("spacing"); // buckets between pulses
        QTest::addColumn<int>("offset");  // first pulse
        QTest::addColumn<double>("seconds");
        QTest::addColumn<double>("bpm");
        // The tempo is 6000 divided by the spacing, as a minute has 6000 buckets: 6000 / 50 = 120.
        QTest::newRow("120 bpm") << 50 << 10 << 10.0 << 120.0;
        QTest::newRow("150 bpm") << 40 << 5 << 10.0 << 150.0;
        QTest::newRow("100 bpm") << 60 << 30 << 12.0 << 100.0;
        // 399 buckets, one short of four seconds: the pulses are regular, but no tempo is
        // expected.
        QTest::newRow("shorter than four seconds") << 50 << 10 << 3.99 << 0.0;
        QTest::newRow("no pulses") << 0 << 0 << 10.0 << 0.0;
    }
    void beats()
    {
        QFETCH(int, spacing);
        QFETCH(int, offset);
        QFETCH(double, seconds);
        QFETCH(double, bpm);
        Envelope envelope;
        const int count = int(std::lround(seconds * 100));
        for (int i = 0; i < count; ++i) {
            // The test for a positive spacing comes first because the row without pulses has
            // spacing 0, and a remainder by zero is undefined.
            const bool pulse = spacing > 0 && i >= offset && (i - offset) % spacing == 0;
            envelope.rms.append(pulse ? 0.8f : 0.001f);
            envelope.peak.append(envelope.rms.last());
        }
        envelope.duration = count / 100.0;
        // Starts at a value no row expects, so a result of 0 must have been written by the call.
        double found = -1;
        const QList<double> times = estimateBeats(envelope, 0, seconds, &found);
        QCOMPARE(found, bpm);
        if (bpm == 0) {
            QVERIFY(times.isEmpty());
            return;
        }
        // With spacing 50 and offset 10 the beats must be 0.10, 0.60, 1.10 and so on: the first
        // pulse is found and none is skipped.
        QVERIFY(times.size() >= 5);
        for (qsizetype i = 0; i < times.size(); ++i)
            QVERIFY(std::abs(times.at(i) - (offset + i * spacing) / 100.0) < 1e-9);
        // The tempo is optional: a null pointer is accepted and the times stay the same.
        QVERIFY(estimateBeats(envelope, 0, seconds, nullptr) == times);
    }

    void clickTrackAt120()
    {
        const Envelope envelope = decodeEnvelope(file("clicks.wav"));
        QCOMPARE(envelope.peak.size(), 1000);
        double bpm = 0;
        const QList<double> times = estimateBeats(envelope, 0, 10, &bpm);
        QVERIFY2(std::abs(bpm - 120) < 0.5, qPrintable(QString::number(bpm)));
        // Clicks at 0.25, 0.75 and so on up to 9.75 make 20; one may be missed. The time checks
        // allow one bucket of 0.01 s plus a little for rounding.
        QVERIFY(times.size() >= 19);
        QVERIFY2(std::abs(times.first() - 0.25) < 0.011, qPrintable(QString::number(times.first())));
        for (qsizetype i = 1; i < times.size(); ++i)
            QVERIFY(std::abs(times.at(i) - times.at(i - 1) - 0.5) < 0.011);
    }
};

QTEST_GUILESS_MAIN(TestEnvelope)
#include "tst_envelope.moc"
