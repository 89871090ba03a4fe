/*
 * Checks how a media store turns an asset id, a time and a width into a picture, against clips
 * generated at start-up whose frames each carry a number that can be read back. Most tests
 * register a fixture with setPath, ask for frames and compare the number read, so a wrong seek, a
 * stale cache entry or a mixed-up file shows as a wrong number. Some reach below the store to the
 * shared Decoder, whose mutex they hold to stop a request midway, or to the picture pool and pixel
 * format choice. The fixtures must exist before any test runs, and hardware decoding stays forced
 * off except where a test changes that.
 */
#include "media/decoder.h"
#include "media/mediastore.h"
#include "media/picturepool.h"
#include "platform/hwdecode.h"

#include "media/mediafixtures.h"
#include "common/testfiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cmath>
#include <memory>
#include <thread>

#include <sys/stat.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

using namespace Studio;
using namespace MediaFixtures;

namespace {

// Gives a time 0.2 of a frame after the start of the frame, so rounding to the nearest frame lands
// on frameNumber without depending on an exact floating-point boundary. Frame 7 at 30 fps gives
// 7.2 / 30 = 0.24 s.
double at(int frameNumber, double fps = 30.0)
{
    return (frameNumber + 0.2) / fps;
}

// The size of an MP4 file up to the start of its media data, so that cutting it
// there leaves the headers and no frames.
qint64 mediaDataOffset(const QByteArray& mp4)
{
    qint64 offset = 0;
    // Each top-level MP4 box begins with a 4-byte big-endian size and a 4-byte type, so at least 8
    // bytes must remain before a header can be read.
    while (offset + 8 <= mp4.size()) {
        const auto* p = reinterpret_cast<const uchar*>(mp4.constData() + offset);
        // The top byte is widened before its shift, so a size of 2 GiB or more does not turn
        // negative.
        const qint64 size = (qint64(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
        // The type is tested before the size, so a media data box is found even when its size
        // field holds one of the special values below 8.
        if (mp4.mid(offset + 4, 4) == "mdat")
            return offset;
        // Sizes 0 and 1 are special in MP4 and no box is shorter than its own header. Stopping
        // here also keeps the loop from standing still on a size of 0.
        if (size < 8)
            break;
        offset += size;
    }
    return -1;
}

} // namespace

// Qt Test runs the private slots in order of declaration, initTestCase first, and feeds each test
// the rows of the slot with the same name plus _data. Tests share the fixtures in `dir`, so one
// that deletes or replaces a file works on its own copy, and each test that needs a store makes a
// new one to start with an empty cache.
class TestMediaStore : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Numbers the files made during the run. copyOf and retryAfterRegisteringAgain both draw from
    // it, because QFile::copy refuses to overwrite an existing file.
    int copies = 0;

    QString file(const QString& name) const { return dir.filePath(name); }

    // A private copy of a fixture, for tests that delete or replace the file.
    QString copyOf(const QString& name)
    {
        // The fixture's name stays at the end of the target, which keeps its extension: the third
        // copy of coded.mp4 is called copy3-coded.mp4.
        const QString target = dir.filePath(QStringLiteral("copy%1-%2").arg(++copies).arg(name));
        if (!QFile::copy(file(name), target))
            qFatal("cannot copy fixture %s", qPrintable(name));
        return target;
    }

    // Replaces the file at `path` by a copy of the fixture in one rename, as an
    // editor saving in place does.
    void replaceInPlace(const QString& path, const QString& fixture)
    {
        // Staging in the same directory keeps the rename within one file system. A decoder that
        // already has the old file open goes on reading the old contents, while a new open by path
        // gets the new ones; noStalePublish relies on both.
        const QString staged = copyOf(fixture);
        QVERIFY(::rename(QFile::encodeName(staged).constData(), QFile::encodeName(path).constData()) == 0);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // Several fixtures are broken on purpose, and FFmpeg's messages about them would clutter
        // the test output.
        av_log_set_level(AV_LOG_FATAL);
        QVERIFY2(!ffmpeg().isEmpty(), "ffmpeg is needed to make the test media");
        // Most tests do not care how a decoder gets its device; the hardware tests
        // below switch this off again.
        platform::forceHardwareDeviceFailure(true);

        QString e;
        e = codedVideo(file("coded.mp4"), 300);
        QVERIFY2(e.isEmpty(), qPrintable(e));
        // The frames of this clip are numbered from 1000, so a picture shows which file it came
        // from: frame 5 reads 5 in coded.mp4 and 1005 here.
        e = codedVideo(file("other.mp4"), 300, 30, 30, 1000);
        QVERIFY2(e.isEmpty(), qPrintable(e));
        // 1600 frames with a keyframe every 1500, so frame 1450 lies far from the keyframe at 0
        // and frame 1550 sits just past the second one.
        e = codedVideo(file("long.mp4"), 1600, 30, 1500);
        QVERIFY2(e.isEmpty(), qPrintable(e));
        // With faststart the index is written ahead of the media data. The truncated fixture cut
        // from this file below needs that, as otherwise the cut would remove the index too.
        e = codedVideo(file("faststart.mp4"), 30, 30, 30, 0, {"-movflags", "+faststart"});
        QVERIFY2(e.isEmpty(), qPrintable(e));
        e = run({"-f", "lavfi", "-i", codedSource(20, 10, 0), file("coded.gif")});
        QVERIFY2(e.isEmpty(), qPrintable(e));
        e = run({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", file("audio.wav")});
        QVERIFY2(e.isEmpty(), qPrintable(e));
        e = run({"-f", "lavfi", "-i", "color=c=red:s=64x64", "-frames:v", "1", file("cover.png")});
        QVERIFY2(e.isEmpty(), qPrintable(e));
        // Cover art is stored as a video stream marked as an attached picture. The failures test
        // expects such a song to count as having no video.
        e = run({"-i", file("audio.wav"), "-i", file("cover.png"), "-map", "0", "-map", "1", "-c:a", "libmp3lame",
                 "-c:v", "mjpeg", "-disposition:v", "attached_pic", file("song.mp3")});
        QVERIFY2(e.isEmpty(), qPrintable(e));
        // The width of 4000 lies just under the 4096 limit on requested widths, so widthClamp can
        // tell the limit from the rule against enlarging.
        e = run({"-f", "lavfi", "-i", "color=c=0x336699:s=4000x100", "-frames:v", "1", file("wide.png")});
        QVERIFY2(e.isEmpty(), qPrintable(e));
        // The red box in the top left corner makes the picture's orientation visible; stillImages
        // looks for it after the rotation.
        e = run({"-f", "lavfi", "-i", "color=c=blue:s=160x90", "-vf", "drawbox=x=0:y=0:w=40:h=30:color=red:t=fill",
                 "-frames:v", "1", "-q:v", "2", file("landscape.jpg")});
        QVERIFY2(e.isEmpty(), qPrintable(e));

        const QByteArray landscape = fixtures::readAll(file("landscape.jpg"));
        QVERIFY(!landscape.isEmpty());
        QVERIFY(fixtures::writeAll(file("portrait.jpg"), withExifRotation(landscape)));

        const QByteArray png = fixtures::readAll(file("wide.png"));
        QVERIFY(png.size() > 64);
        // The first 64 bytes hold the PNG signature and the 33rd byte already ends the header
        // chunk, so the file is still recognised as a PNG of a given size, but its pixel data is
        // garbage.
        QVERIFY(fixtures::writeAll(file("broken.png"), png.left(64) + QByteArray(256, '\x5a')));

        QVERIFY(fixtures::writeAll(file("notmedia.mp4"), "This is a shopping list, not a video.\n"));

        const QByteArray bytes = fixtures::readAll(file("faststart.mp4"));
        const qint64 cut = mediaDataOffset(bytes);
        QVERIFY(cut > 0);
        // Keeps the full index and only 16 bytes from the start of the media data box, its header
        // included. The file opens as a video, yet no frame can be read.
        QVERIFY(fixtures::writeAll(file("truncated.mp4"), bytes.left(cut + 16)));

        QVERIFY(QDir(dir.path()).mkdir("folder.mp4"));
        // A pipe with no writer: a plain blocking open for reading would wait on it forever.
        QCOMPARE(::mkfifo(QFile::encodeName(file("fifo.mp4")).constData(), 0600), 0);
    }

    // Checks the tools the other tests stand on: that Qt can read JPEG here, and that the numbers
    // drawn into the frames survive encoding, so a failure here points at the setup before the
    // store.
    void fixtureCodesReadBack()
    {
        QImageReader reader(file("landscape.jpg"));
        QVERIFY(reader.canRead());
        MediaStore store;
        store.setPath("a", file("other.mp4"));
        QCOMPARE(readCode(store.frame("a", at(7), 160)), 1007);
    }

    // The frame returned for a sequence of requests on one store: the decoder
    // carries its position from request to request, so the order matters. The
    // same with the store reading ahead, and for drawing (opaque video as RGB32).
    void frameSequence_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QList<double>>("times");
        QTest::addColumn<QList<int>>("frames");

        QList<double> times;
        QList<int> frames;
        for (int n = 0; n <= 12; ++n) {
            times << at(n);
            frames << n;
        }
        QTest::newRow("sequential") << "coded.mp4" << times << frames;
        QList<double> slowTimes;
        QList<int> slowFrames;
        for (int n = 0; n <= 12; ++n) {
            slowTimes << (0.5 * n + 0.2) / 30;
            // Matches rounding to the nearest frame for positions half a frame apart. n = 1 asks
            // for position 0.7 and gives ceil(0.19) = 1; n = 2 asks for 1.2 and gives ceil(0.69) =
            // 1; n = 3 asks for 1.7 and gives 2.
            slowFrames << int(std::ceil(0.5 * n - 0.31));
        }
        QTest::newRow("slow motion, each frame twice") << "coded.mp4" << slowTimes << slowFrames;
        QTest::newRow("short jump forward") << "coded.mp4" << QList<double>{0.0, at(45), at(50), at(100)}
                                            << QList<int>{0, 45, 50, 100};
        QTest::newRow("long jump forward") << "coded.mp4" << QList<double>{0.0, at(150), at(270)}
                                           << QList<int>{0, 150, 270};
        QTest::newRow("jump back") << "coded.mp4" << QList<double>{at(150), at(120), at(15), at(14), at(151)}
                                   << QList<int>{150, 120, 15, 14, 151};
        // The nearest frame wins, not the one on screen at that moment: position 40.3 gives 40,
        // 60.7 gives 61 and 90.45 gives 90.
        QTest::newRow("between frames") << "coded.mp4" << QList<double>{40.3 / 30, 60.7 / 30, 90.45 / 30}
                                        << QList<int>{40, 61, 90};
        // Times beyond the clip hold its last frame. 10.0 s is position 300, one past the last
        // frame 299. The step back to frame 10 in between shows that reaching the end does not
        // leave the decoder stuck there.
        QTest::newRow("past the end") << "coded.mp4" << QList<double>{100.0, at(10), 10.0, at(299), 12.5}
                                      << QList<int>{299, 10, 299, 299, 299};
        QTest::newRow("before the start") << "coded.mp4" << QList<double>{-1.0, at(200), -0.01, -5.0}
                                          << QList<int>{0, 200, 0, 0};
        // The first three requests sit late in the first 1500-frame group, then the run goes back,
        // forward again and past the end, where 1599 is the last frame.
        QTest::newRow("long GOP far from its keyframe")
            << "long.mp4" << QList<double>{at(1450), at(1451), at(1499), at(10), at(1200), at(1599), 1000.0}
            << QList<int>{1450, 1451, 1499, 10, 1200, 1599, 1599};
        // Frame 1550 follows the keyframe at 1500, while 1498 belongs to the group before it and
        // can only be decoded from the keyframe at 0.
        QTest::newRow("long GOP back from the last keyframe")
            << "long.mp4" << QList<double>{at(1550), at(1498), at(1501)} << QList<int>{1550, 1498, 1501};
        // This clip has 20 frames at 10 fps, hence the second argument to at().
        QTest::newRow("GIF through the decoder")
            << "coded.gif" << QList<double>{0.0, at(5, 10), at(19, 10), at(3, 10)} << QList<int>{0, 5, 19, 3};
    }
    void frameSequence()
    {
        QFETCH(QString, fixture);
        QFETCH(QList<double>, times);
        QFETCH(QList<int>, frames);
        // GIF pictures may be transparent: they stay RGBA8888 for drawing too.
        const bool opaque = !fixture.endsWith(".gif");
        for (const bool readAhead : {false, true}) {
            for (const bool forDrawing : {false, true}) {
                // A new store for each of the four combinations, so no picture or decoder position
                // carries over from the one before.
                MediaStore store;
                store.setReadAhead(readAhead);
                store.setPath("clip", file(fixture));
                for (int i = 0; i < times.size(); ++i) {
                    const QImage picture = store.frame("clip", times[i], 160, forDrawing);
                    // Tested before the number is read, so a failed request reports the store's
                    // error text and not just a wrong number.
                    QVERIFY2(!isPlaceholder(picture), qPrintable(store.lastError()));
                    QCOMPARE(picture.format(),
                             forDrawing && opaque ? QImage::Format_RGB32 : QImage::Format_RGBA8888);
                    QCOMPARE(picture.size(), QSize(160, 90));
                    QCOMPARE(readCode(picture), frames[i]);
                }
                QCOMPARE(store.lastError(), QString());
            }
        }
    }

    // A picture for drawing holds the same colours as the plain one.
    void drawingPicturesMatch()
    {
        MediaStore store;
        store.setPath("clip", file("coded.mp4"));
        const QImage plain = store.frame("clip", at(33), 160);
        // Same id, time and width as the plain request, so the format check below also shows that
        // the plain picture is not handed back in its place.
        const QImage drawing = store.frame("clip", at(33), 160, true);
        QCOMPARE(drawing.format(), QImage::Format_RGB32);
        QCOMPARE(drawing.convertToFormat(QImage::Format_RGBA8888), plain);
    }

    // Pictures the cache and its readers let go lend their buffers to the next
    // ones; a buffer that outlives its pool is freed.
    void picturesReuseTheirBuffers()
    {
        // The limit is two pictures of 160x90 at 4 bytes a pixel: 2 * 57600 = 115200 idle bytes.
        auto pool = PicturePool::create(2 * 160 * 90 * 4);
        QImage first = pool->take(160, 90, QImage::Format_RGBA8888);
        QVERIFY(!first.isNull());
        const uchar* bits = first.constBits();
        // Buffers start on a 64-byte boundary.
        QCOMPARE(quintptr(bits) % 64, quintptr(0));
        first = QImage();
        QCOMPARE(pool->idleBytes(), qsizetype(160 * 90 * 4));
        // RGB32 also takes 4 bytes a pixel, so the idle buffer fits although the format differs.
        QImage second = pool->take(160, 90, QImage::Format_RGB32);
        QCOMPARE(second.constBits(), bits);
        QCOMPARE(second.format(), QImage::Format_RGB32);
        QCOMPARE(pool->idleBytes(), qsizetype(0));
        // a copy keeps the buffer until the last one goes
        QImage copy = second;
        second = QImage();
        QCOMPARE(pool->idleBytes(), qsizetype(0));
        copy = QImage();
        QCOMPARE(pool->idleBytes(), qsizetype(160 * 90 * 4));
        // beyond the limit a returned buffer is freed
        QImage a = pool->take(160, 90, QImage::Format_RGBA8888);
        QImage b = pool->take(160, 90, QImage::Format_RGBA8888);
        QImage c = pool->take(160, 90, QImage::Format_RGBA8888);
        // Three buffers of 57600 bytes come back, 172800 in all, and the third goes over the limit
        // of 115200, so two stay idle.
        a = b = c = QImage();
        QCOMPARE(pool->idleBytes(), qsizetype(2 * 160 * 90 * 4));
        QImage survivor = pool->take(320, 180, QImage::Format_RGBA8888);
        pool.reset();
        // Writes the whole picture after the test has let go of the pool, which works only if the
        // buffer is still alive. Dropping the picture on the next line then has to free the buffer
        // with no pool to return it to.
        survivor.fill(Qt::red);
        survivor = QImage();
    }

    // A forward run writes each picture into the buffer of the one before it
    // once nothing else holds that one; a picture still held keeps its own. A
    // step back to a picture the run let go makes the asset keep those it
    // passes from then on.
    void forwardRunsReuseOneBuffer()
    {
        MediaStore store;
        store.setPath("v", file("coded.mp4"));
        const uchar* bits = nullptr;
        for (int n = 0; n < 20; ++n) {
            // The picture goes out of scope at the end of each pass. That leaves its buffer free
            // for the next frame, so all 20 frames must report the same address; constBits reads
            // it without detaching.
            const QImage picture = store.frame("v", at(n), 160);
            QCOMPARE(readCode(picture), n);
            if (!bits)
                bits = picture.constBits();
            QCOMPARE(picture.constBits(), bits);
        }
        QList<QImage> held;
        // Holding four pictures at once forbids reuse. If a buffer were overwritten anyway, the
        // earlier entries would read as a later frame.
        for (int n = 20; n < 24; ++n)
            held << store.frame("v", at(n), 160);
        for (int i = 0; i < held.size(); ++i)
            QCOMPARE(readCode(held[i]), 20 + i);
        held.clear();

        // The step back that changes how the asset behaves. The frames from 22 on must now stay in
        // the cache instead of giving up their buffers.
        QCOMPARE(readCode(store.frame("v", at(21), 160)), 21);
        QList<qint64> shown;
        for (int n = 22; n <= 26; ++n) {
            const QImage picture = store.frame("v", at(n), 160);
            QCOMPARE(readCode(picture), n);
            shown << picture.cacheKey();
        }
        // An equal QImage cacheKey means the same image data, not a second decode. `shown` starts
        // at frame 22, so index 3 is frame 25 and index 2 is frame 24.
        QCOMPARE(store.frame("v", at(25), 160).cacheKey(), shown[3]);
        QCOMPARE(store.frame("v", at(24), 160).cacheKey(), shown[2]);
        QCOMPARE(store.lastError(), QString());
    }

    // A key is the id, the seconds with six decimals and the width limited to 64..4096, joined by
    // colons. Width 10 becomes 64 and 5000 becomes 4096; negative seconds stay as they are, and an
    // id may contain a colon itself.
    void cacheKey_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("key");
        QTest::newRow("plain") << "a1b2" << 12.5 << 960 << "a1b2:12.500000:960";
        QTest::newRow("narrow") << "a1b2" << 0.0 << 10 << "a1b2:0.000000:64";
        QTest::newRow("wide") << "a1b2" << 1.0 / 3 << 5000 << "a1b2:0.333333:4096";
        QTest::newRow("negative seconds") << "m" << -1.0 << 64 << "m:-1.000000:64";
        QTest::newRow("matte") << "matte:m1" << 2.0 << 512 << "matte:m1:2.000000:512";
    }
    void cacheKey()
    {
        QFETCH(QString, id);
        QFETCH(double, seconds);
        QFETCH(int, width);
        QFETCH(QString, key);
        QCOMPARE(MediaStore::frameCacheKey(id, seconds, width), key);
    }

    // The width is first limited to 64..4096 and then to the source's own width, and the height
    // follows with its fraction dropped. For the video, 100 gives 100 * 90 / 160 = 56.25, so 56,
    // and 5000 ends at 160. For the still, -3 becomes 64 and the height 64 * 100 / 4000 = 1.6, so
    // 1.
    void widthClamp_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("width");
        QTest::addColumn<QSize>("size");
        QTest::newRow("video at 10") << "coded.mp4" << 10 << QSize(64, 36);
        QTest::newRow("video at 100") << "coded.mp4" << 100 << QSize(100, 56);
        QTest::newRow("video at 5000") << "coded.mp4" << 5000 << QSize(160, 90);
        QTest::newRow("still at 960") << "wide.png" << 960 << QSize(960, 24);
        QTest::newRow("still at 6000") << "wide.png" << 6000 << QSize(4000, 100);
        QTest::newRow("still at -3") << "wide.png" << -3 << QSize(64, 1);
    }
    void widthClamp()
    {
        QFETCH(QString, fixture);
        QFETCH(int, width);
        QFETCH(QSize, size);
        MediaStore store;
        store.setPath("x", file(fixture));
        const QImage picture = store.frame("x", 1.0, width);
        QCOMPARE(picture.size(), size);
        QVERIFY(!isPlaceholder(picture));
    }

    // Which requests the cache answers: once the file is gone, a hit still gives
    // the picture and a miss gives the placeholder.
    void cacheEntries()
    {
        MediaStore store;
        const QString path = copyOf("coded.mp4");
        store.setPath("v", path);
        // Stored under width 64, the lower limit, which is why the requests at 64 and at 1 below
        // are answered from the cache. The next request, at 5000, is stored under 4096 in the same
        // way.
        QCOMPARE(readCode(store.frame("v", at(30), 10)), 30);
        QCOMPARE(readCode(store.frame("v", -1.0, 5000)), 0);
        QCOMPARE(readCode(store.frame("v", at(60), 160)), 60);
        QVERIFY(QFile::remove(path));

        QCOMPARE(readCode(store.frame("v", at(30), 64)), 30);
        QCOMPARE(readCode(store.frame("v", at(30), 1)), 30);
        QCOMPARE(readCode(store.frame("v", -1.0, 4096)), 0);
        QCOMPARE(readCode(store.frame("v", at(60), 160)), 60);
        QVERIFY(isPlaceholder(store.frame("v", 0.0, 4096))); // -1 s and 0 s are two entries
        // One pixel wider is a different entry; the cache does not scale a picture it holds at
        // another width.
        QVERIFY(isPlaceholder(store.frame("v", at(30), 65)));
        QCOMPARE(store.lastError(), QStringLiteral("素材が見つかりません: ") + QFileInfo(path).fileName());
    }

    // Repaints while the last picture is still the one shown, at the same width,
    // give the decoder's last picture without decoding again.
    void repaintReusesLastPicture()
    {
        MediaStore store;
        store.setPath("v", file("coded.mp4"));
        const QImage first = store.frame("v", 0.0, 160);
        const QImage second = store.frame("v", 0.01, 160);
        // The times 0 and 0.01 s make different cache entries, so equal image data must come from
        // the decoder's last picture. 0.01 s is position 0.3, nearest to frame 0.
        QCOMPARE(second.cacheKey(), first.cacheKey());
        QCOMPARE(store.frame("v", 0.5 / 30, 160).cacheKey(), first.cacheKey()); // half a frame on: still frame 0
        // 0.04 s is position 1.2, more than half a frame past frame 0, so the decoder has to move
        // on to frame 1.
        const QImage third = store.frame("v", 0.04, 160);
        QVERIFY(third.cacheKey() != first.cacheKey());
        QCOMPARE(readCode(third), 1);
        QCOMPARE(store.frame("v", 0.55 / 30, 160).cacheKey(), third.cacheKey()); // 0.45 frame back: frame 1
    }

    // One decoder at work gets every core; several share them; one left idle for
    // a second gives its threads back and seeks when it is asked again.
    void codecThreadsFollowUse()
    {
        // The part for each of two working decoders, at least 1 on a single-core machine.
        const int share = std::max(1, QThread::idealThreadCount() / 2);
        MediaStore store;
        store.setPath("a", file("coded.mp4"));
        store.setPath("b", file("other.mp4"));
        QCOMPARE(readCode(store.frame("a", at(0), 160)), 0);
        QCOMPARE(readCode(store.frame("b", at(0), 160)), 1000);
        // Held for the whole test: threads are given back and taken again within the same Decoder
        // object, so these pointers keep showing the current values.
        const std::shared_ptr<Decoder> a = store.decoder("a");
        const std::shared_ptr<Decoder> b = store.decoder("b");
        QCOMPARE(a->threadSetting.load(), 0); // FFmpeg's own count for the machine
        QCOMPARE(b->threadSetting.load(), share);
        // The allowance is what a decoder may use, the setting what its codec was opened with. The
        // arrival of `b` lowers the allowance of `a` at once, while its setting still reads 0
        // above.
        QCOMPARE(a->threadAllowance.load(), share);

        // Just over the second after which a decoder counts as idle. It is the next request, here
        // on `b`, after which `a` is seen to have given up its threads.
        QTest::qWait(1100);
        QCOMPARE(readCode(store.frame("b", at(1), 160)), 1001);
        QCOMPARE(a->threadSetting.load(), 1);
        QCOMPARE(b->threadAllowance.load(), 0);
        QCOMPARE(b->threadSetting.load(), share); // kept until its next seek

        QCOMPARE(readCode(store.frame("a", at(1), 160)), 1);
        QCOMPARE(a->threadSetting.load(), share);
        QTest::qWait(1100);
        // Frame 200 is far enough from frame 1 to need a seek, and that is when `b` takes up the
        // allowance of 0 it has had since `a` went idle.
        QCOMPARE(readCode(store.frame("b", at(200), 160)), 1200); // alone again, and a seek
        QCOMPARE(b->threadSetting.load(), 0);
        QCOMPARE(a->threadSetting.load(), 1);
        QCOMPARE(store.lastError(), QString());
    }

    void stillImages()
    {
        MediaStore store;
        store.setPath("photo", file("portrait.jpg"));
        const QImage upright = store.frame("photo", 0, 960);
        // The 160x90 picture is turned by its EXIF tag and not enlarged to 960. The sample points
        // allow for JPEG's inexact colours.
        QCOMPARE(upright.size(), QSize(90, 160));
        // The red corner of the stored picture is at the top right once turned.
        const QColor corner = upright.pixelColor(upright.width() - 10, 10);
        QVERIFY2(corner.red() > 180 && corner.blue() < 80, qPrintable(corner.name()));
        QVERIFY(upright.pixelColor(10, 10).blue() > 180);

        const QImage small = store.frame("photo", 0, 64);
        // The height follows from the turned picture: 64 * 160 / 90 = 113.8, so 113.
        QCOMPARE(small.size(), QSize(64, 113));
        QCOMPARE(store.lastError(), QString());
    }

    // A ninth asset closes the decoder requested longest ago, even while a request
    // still holds it; that request completes with the right picture.
    void evictionWhileInUse()
    {
        MediaStore store;
        store.setPath("a0", file("long.mp4"));
        for (int i = 1; i <= 8; ++i)
            store.setPath(QStringLiteral("a%1").arg(i), file("coded.mp4"));
        for (int i = 1; i <= 7; ++i)
            QCOMPARE(readCode(store.frame(QStringLiteral("a%1").arg(i), 0.0, 160)), 0);

        // Opens the decoder of a0 as the eighth, after a1 to a7, so the store is full but nothing
        // has been closed yet.
        const std::shared_ptr<Decoder> held = store.decoder("a0");
        // Locked before the thread starts, so the request is sure to stop at the decoder and stay
        // there until the unlock.
        held->mutex.lock();
        QImage picture;
        std::thread request([&] { picture = store.frame("a0", at(1400), 160); });
        // The request has taken the decoder (map, test, request) and waits for its mutex.
        QTRY_COMPARE(held.use_count(), 3L);

        // Asking for a1 to a7 again leaves a0 as the one requested longest ago, so a8 must push it
        // out. These requests also have to finish while the one on a0 is still waiting, so that
        // one may not hold a lock they need.
        for (int i = 1; i <= 7; ++i)
            QCOMPARE(readCode(store.frame(QStringLiteral("a%1").arg(i), at(1), 160)), 1);
        QCOMPARE(readCode(store.frame("a8", at(2), 160)), 2);
        QCOMPARE(held.use_count(), 2L); // evicted: only the test and the request hold it

        held->mutex.unlock();
        // The join must come before `picture` is read, since the other thread writes it.
        request.join();
        QCOMPARE(readCode(picture), 1400);
        // The closed decoder is not taken back; the store opens a new one for a0.
        QVERIFY(store.decoder("a0") != held);
        QCOMPARE(store.lastError(), QString());
    }

    // A null fixture means the id is never registered, an empty one that it is registered with an
    // empty path. Neither has a file name to report, so the message names the id, "asset"; the
    // other missing-file rows name the file.
    void failures_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("error");
        const QString missing = QStringLiteral("素材が見つかりません: ");
        QTest::newRow("unknown id") << QString() << missing + "asset";
        QTest::newRow("registered empty path") << "" << missing + "asset";
        QTest::newRow("missing file") << "gone.mp4" << missing + "gone.mp4";
        QTest::newRow("folder") << "folder.mp4" << missing + "folder.mp4";
        QTest::newRow("fifo") << "fifo.mp4" << missing + "fifo.mp4";
        QTest::newRow("audio only") << "audio.wav" << QStringLiteral("映像ストリームがありません");
        QTest::newRow("song with cover art") << "song.mp3" << QStringLiteral("映像ストリームがありません");
        QTest::newRow("not media") << "notmedia.mp4" << QStringLiteral("動画を開けません");
        QTest::newRow("no frames") << "truncated.mp4" << QStringLiteral("指定フレームを読み出せません");
        QTest::newRow("undecodable still") << "broken.png" << QStringLiteral("画像を読み込めません: broken.png");
    }
    void failures()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, error);
        MediaStore store;
        if (!fixture.isNull())
            store.setPath("asset", fixture.isEmpty() ? QString() : file(fixture));
        QElapsedTimer timer;
        timer.start();
        const QImage picture = store.frame("asset", 1.0, 320);
        // A request for unusable media has to give up in reasonable time, the pipe without a
        // writer above all.
        QVERIFY(timer.elapsed() < 10000);
        QVERIFY(isPlaceholder(picture));
        QCOMPARE(picture.format(), QImage::Format_RGBA8888);
        QCOMPARE(store.lastError(), error);
        // The placeholder is cached like any picture.
        QCOMPARE(store.frame("asset", 1.0, 320).cacheKey(), picture.cacheKey());
        // Another time is another cache entry and gets a placeholder of its own.
        QCOMPARE(store.frame("asset", 2.0, 320).cacheKey() == picture.cacheKey(), false);
    }

    // Looks for pixels in exactly the text colour; blended edge pixels are not counted. More than
    // 50 must be found, all within x 25..614 and y 25..334, which is a 25-pixel margin on a
    // 640x360 picture, so text that is absent or runs to the edge fails.
    void placeholderShowsText()
    {
        MediaStore store;
        store.setPath("asset", file("gone.mp4"));
        const QImage picture = store.frame("asset", 0, 960);
        QVERIFY(isPlaceholder(picture));
        const QColor pen(QStringLiteral("#f2a6b8"));
        int inked = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                if (picture.pixelColor(x, y) == pen) {
                    ++inked;
                    QVERIFY(x >= 25 && x < 615 && y >= 25 && y < 335);
                }
            }
        }
        QVERIFY(inked > 50);
    }

    // A later success on another asset does not wipe the error; only clear() does here. clear()
    // also forgets paths and pictures, so the last request, answered properly before, now gives
    // the placeholder.
    void lastErrorStaysUntilClear()
    {
        MediaStore store;
        store.setPath("v", file("coded.mp4"));
        store.setPath("w", file("audio.wav"));
        store.frame("w", 0, 160);
        QCOMPARE(store.lastError(), QStringLiteral("映像ストリームがありません"));
        QCOMPARE(readCode(store.frame("v", at(3), 160)), 3);
        QCOMPARE(store.lastError(), QStringLiteral("映像ストリームがありません"));
        store.clear();
        QCOMPARE(store.lastError(), QString());
        QCOMPARE(store.path("v"), QString());
        QVERIFY(isPlaceholder(store.frame("v", at(3), 160)));
    }

    // The first two requests leave a placeholder in the cache for the very time asked for at the
    // end, so registering the id has to drop it.
    void unknownIdThenRegistered()
    {
        MediaStore store;
        QVERIFY(isPlaceholder(store.frame("late", at(9), 160)));
        QVERIFY(isPlaceholder(store.frame("late", at(9), 160)));
        store.setPath("late", file("coded.mp4"));
        QCOMPARE(store.path("late"), file("coded.mp4"));
        QCOMPARE(readCode(store.frame("late", at(9), 160)), 9);
    }

    void registryChanges()
    {
        MediaStore store;
        const QString path = copyOf("coded.mp4");
        store.setPath("v", path);
        store.setPath("keep", file("other.mp4"));
        QCOMPARE(readCode(store.frame("v", at(5), 160)), 5);
        QCOMPARE(readCode(store.frame("keep", at(5), 160)), 1005);

        // The same path again keeps the pictures of a healthy asset.
        replaceInPlace(path, "other.mp4");
        store.setPath("v", path);
        // The file now holds the other clip, so reading 5 and not 1005 proves that the picture
        // came from the cache.
        QCOMPARE(readCode(store.frame("v", at(5), 160)), 5);
        // Invalidation drops the asset's pictures and decoder, not its path.
        store.invalidate("v");
        QCOMPARE(store.path("v"), path);
        QCOMPARE(readCode(store.frame("v", at(5), 160)), 1005);
        QCOMPARE(readCode(store.frame("v", at(6), 160)), 1006);

        store.setPath("v", file("coded.mp4"));
        // A different path drops the old pictures by itself, with no call to invalidate; otherwise
        // this would still read 1005.
        QCOMPARE(readCode(store.frame("v", at(5), 160)), 5);

        // Everything not listed loses its path and pictures, while the listed asset carries on as
        // before.
        store.retain({"keep"});
        QCOMPARE(store.path("v"), QString());
        QVERIFY(isPlaceholder(store.frame("v", at(5), 160)));
        QCOMPARE(readCode(store.frame("keep", at(5), 160)), 1005);
    }

    // A request that started before a change must not cache its picture after it.
    void noStalePublish_data()
    {
        // In every row the id ends up with the same path it had at the start, so comparing paths
        // when the request finishes could not reveal that something changed in between.
        QTest::addColumn<QString>("change");
        QTest::newRow("invalidate") << "invalidate";
        QTest::newRow("path change and back") << "path";
        QTest::newRow("retain and register again") << "retain";
        QTest::newRow("clear and register again") << "clear";
    }
    void noStalePublish()
    {
        QFETCH(QString, change);
        MediaStore store;
        const QString path = copyOf("coded.mp4");
        store.setPath("v", path);
        // Opens the decoder on the original file, which it goes on reading after the rename below.
        QCOMPARE(readCode(store.frame("v", at(1), 160)), 1);

        const std::shared_ptr<Decoder> held = store.decoder("v");
        held->mutex.lock();
        QImage early;
        std::thread request([&] { early = store.frame("v", at(40), 160); });
        // Waits until the request holds the decoder along with the store and the test, so that the
        // change below is certain to fall in the middle of the request.
        QTRY_COMPARE(held.use_count(), 3L);

        replaceInPlace(path, "other.mp4");
        if (change == "invalidate") {
            store.invalidate("v");
        } else if (change == "path") {
            store.setPath("v", file("coded.mp4"));
            store.setPath("v", path);
        } else if (change == "retain") {
            store.retain({});
            store.setPath("v", path);
        } else {
            store.clear();
            store.setPath("v", path);
        }
        held->mutex.unlock();
        request.join();
        QCOMPARE(readCode(early), 40); // the old file, answered to the old request

        // The same id, time and width as the early request: had its picture been cached after the
        // change, this would read 40.
        QCOMPARE(readCode(store.frame("v", at(40), 160)), 1040);
    }

    // Media that was offline comes back once its file is registered again.
    void retryAfterRegisteringAgain_data()
    {
        // A null value means that there is no file at first; the other rows begin with a file that
        // exists but gives no picture.
        QTest::addColumn<QString>("before");
        QTest::newRow("file appears") << QString();
        QTest::newRow("unreadable file mended") << "notmedia.mp4";
        QTest::newRow("file without frames mended") << "truncated.mp4";
    }
    void retryAfterRegisteringAgain()
    {
        QFETCH(QString, before);
        MediaStore store;
        const QString path = dir.filePath(QStringLiteral("later%1.mp4").arg(++copies));
        if (!before.isNull())
            QVERIFY(QFile::copy(file(before), path));
        store.setPath("v", path);
        QVERIFY(isPlaceholder(store.frame("v", at(8), 160)));

        if (!before.isNull())
            replaceInPlace(path, "coded.mp4");
        else
            QVERIFY(QFile::copy(file("coded.mp4"), path));
        QVERIFY(isPlaceholder(store.frame("v", at(8), 160))); // still the cached placeholder
        // Registering the same path drops the cached placeholder here because the asset had
        // failed; for a healthy asset the same call keeps its pictures, as registryChanges checks.
        store.setPath("v", path);
        QCOMPARE(readCode(store.frame("v", at(8), 160)), 8);
    }

    void hardwareFallback_data()
    {
        QTest::addColumn<bool>("cpuOnly");
        QTest::addColumn<bool>("forced");
        QTest::newRow("STUDIO_CPU_DECODE empty") << true << false;
        QTest::newRow("device creation forced to fail") << false << true;
        QTest::newRow("this machine's device") << false << false;
    }
    void hardwareFallback()
    {
        QFETCH(bool, cpuOnly);
        QFETCH(bool, forced);
        const AVCodec* h264 = avcodec_find_decoder(AV_CODEC_ID_H264);
        // Whether this FFmpeg's H.264 decoder supports the platform's device type at all. If not,
        // no attempt to create a device is expected, even in the forced row.
        bool offered = false;
        for (int i = 0; const AVCodecHWConfig* config = avcodec_get_hw_config(h264, i); ++i)
            offered |= config->device_type == platform::hardwareDecodeDeviceType();

        if (cpuOnly)
            qputenv("STUDIO_CPU_DECODE", "");
        platform::forceHardwareDeviceFailure(forced);
        // The count runs on through the whole process, so only its increase during this test means
        // anything.
        const int attempts = platform::hardwareDeviceAttempts();
        MediaStore store;
        store.setPath("v", file("coded.mp4"));
        const QImage picture = store.frame("v", at(12), 160);
        // The environment and the forced failure are put back before the first check, because a
        // failing QCOMPARE leaves the function at once and would pass the changed settings on to
        // later tests.
        qunsetenv("STUDIO_CPU_DECODE");
        platform::forceHardwareDeviceFailure(true);

        QCOMPARE(readCode(picture), 12);
        QCOMPARE(store.lastError(), QString());
        if (cpuOnly || forced) {
            // No attempt when the CPU is asked for, exactly one when creation is forced to fail.
            // The row for the machine's own device checks only the pictures, as its outcome
            // depends on the hardware.
            QCOMPARE(platform::hardwareDeviceAttempts(), attempts + (cpuOnly || !offered ? 0 : 1));
            QVERIFY(!store.decoder("v")->hardwareDevice);
        }
        // Later requests keep decoding on whatever the first one settled on.
        QCOMPARE(readCode(store.frame("v", at(13), 160)), 13);
    }

    // Calls the format callback directly with made-up lists, so no device is needed. The callback
    // is static and finds its Decoder through the context's opaque pointer, which therefore has to
    // be set first.
    void softwareFormatChoice()
    {
        Decoder decoder;
        AVCodecContext* context = avcodec_alloc_context3(nullptr);
        context->opaque = &decoder;
        const AVPixelFormat offered[] = {AV_PIX_FMT_VAAPI, AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE};
        // With no hardware format set on the decoder, the software format wins although VAAPI is
        // listed first.
        QCOMPARE(Decoder::selectPixelFormat(context, offered), AV_PIX_FMT_YUV420P);
        decoder.hardwareFormat = AV_PIX_FMT_VAAPI;
        QCOMPARE(Decoder::selectPixelFormat(context, offered), AV_PIX_FMT_VAAPI);
        const AVPixelFormat onlyHardware[] = {AV_PIX_FMT_CUDA, AV_PIX_FMT_NONE};
        // CUDA is neither software nor the VAAPI format now set, but it is the sole offer and is
        // returned all the same.
        QCOMPARE(Decoder::selectPixelFormat(context, onlyHardware), AV_PIX_FMT_CUDA);
        avcodec_free_context(&context);
    }
};

// The moc include after this line is needed because the Q_OBJECT class is defined in a source file
// and not in a header.
QTEST_MAIN(TestMediaStore)
#include "tst_mediastore.moc"
