/*
 * Feeds id strings of the form asset/seconds/width to an image provider and checks the pictures
 * that come back. A shared store is filled once with a coded video and a wide still, and each data
 * row builds its own provider over it. The still shows which width was chosen, the video shows
 * which frame was found, and ids without a known asset must lead to the placeholder. The last test
 * counts the references to a store to see that the provider shares it and lets it go.
 */
#include "media/frameprovider.h"
#include "media/mediastore.h"
#include "platform/hwdecode.h"

#include "media/mediafixtures.h"

#include <QTemporaryDir>
#include <QTest>

extern "C" {
#include <libavutil/log.h>
}

using namespace Studio;
using namespace MediaFixtures;

class TestFrameProvider : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    std::shared_ptr<MediaStore> store = std::make_shared<MediaStore>();

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // The log level is global to libav, so this quiets its messages for the whole run.
        av_log_set_level(AV_LOG_FATAL);
        platform::forceHardwareDeviceFailure(true);
        QString e = codedVideo(dir.filePath("coded.mp4"), 120);
        QVERIFY2(e.isEmpty(), qPrintable(e));
        e = run({"-f", "lavfi", "-i", "color=c=0x336699:s=2000x100", "-frames:v", "1", dir.filePath("wide.png")});
        QVERIFY2(e.isEmpty(), qPrintable(e));
        store->setPath("vid", dir.filePath("coded.mp4"));
        store->setPath("pic", dir.filePath("wide.png"));
        store->setPath("matte:m1", dir.filePath("coded.mp4"));
    }

    // Width from the id's third section; the still image shows it (up to 2000).
    void width_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<int>("width");
        QTest::newRow("three sections") << "pic/0/640" << QSize() << 640;
        QTest::newRow("caller sections ignored") << "pic/0/640/17/1" << QSize() << 640;
        // Without a third section the width is 960, unless the requested size has a width of its
        // own.
        QTest::newRow("no width") << "pic/2.5" << QSize() << 960;
        QTest::newRow("no width, image asks") << "pic/2.5" << QSize(300, 0) << 300;
        QTest::newRow("no width, height only") << "pic/2.5" << QSize(0, 50) << 960;
        QTest::newRow("width 0") << "pic/0/0" << QSize(500, 20) << 500;
        QTest::newRow("width not a number") << "pic/0/wide" << QSize() << 960;
        QTest::newRow("requested size ignored") << "pic/0/640" << QSize(300, 300) << 640;
        // -5 is a valid number, so unlike 0 it does not fall back to the requested 300; it ends at
        // 64, like the 10 below.
        QTest::newRow("negative width to the store") << "pic/0/-5" << QSize(300, 0) << 64;
        QTest::newRow("narrow") << "pic/0/10" << QSize() << 64;
        QTest::newRow("wider than the source") << "pic/0/3000" << QSize() << 2000;
    }
    void width()
    {
        QFETCH(QString, id);
        QFETCH(QSize, requested);
        QFETCH(int, width);
        FrameProvider provider(store);
        QSize size;
        const QImage picture = provider.requestImage(id, &size, requested);
        QCOMPARE(picture.width(), width);
        QCOMPARE(size, picture.size());
        QVERIFY(!isPlaceholder(picture));
    }

    // Seconds from the second section; the coded video shows which frame.
    void seconds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("frame");
        // The coded video runs at 30 frames a second: 2.5 s is frame 75, 0.5 s is frame 15.
        QTest::newRow("decimal") << "vid/2.5/160" << 75;
        QTest::newRow("six decimals and caller sections") << "vid/1.000000/160/3/0" << 30;
        QTest::newRow("not a number") << "vid/soon/160" << 0;
        QTest::newRow("empty") << "vid//160" << 0;
        QTest::newRow("comma is no separator") << "vid/2,5/160" << 0;
        // The colon belongs to the asset name. The width of 512 exceeds the video's 160, and the
        // picture stays at 160 x 90.
        QTest::newRow("matte pseudo asset") << "matte:m1/0.500000/512" << 15;
    }
    void seconds()
    {
        QFETCH(QString, id);
        QFETCH(int, frame);
        FrameProvider provider(store);
        const QImage picture = provider.requestImage(id, nullptr, QSize());
        QCOMPARE(picture.size(), QSize(160, 90));
        QCOMPARE(readCode(picture), frame);
    }

    void offline_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("empty id") << "";
        QTest::newRow("only slashes") << "//";
        QTest::newRow("unknown asset") << "nobody/1/640";
    }
    void offline()
    {
        QFETCH(QString, id);
        FrameProvider provider(store);
        QSize size;
        const QImage picture = provider.requestImage(id, &size, QSize(100, 100));
        QVERIFY(isPlaceholder(picture));
        // The reported size is 640 x 360, not the 100 x 100 asked for.
        QCOMPARE(size, QSize(640, 360));
    }

    void sameStoreAsOwner()
    {
        auto own = std::make_shared<MediaStore>();
        {
            FrameProvider provider(own);
            // One count is the test's, the other the provider's; leaving the inner scope must
            // bring it back to 1.
            QCOMPARE(own.use_count(), 2L);
            QCOMPARE(provider.imageType(), QQmlImageProviderBase::Image);
            QCOMPARE(provider.flags(), QQmlImageProviderBase::Flags());
        }
        QCOMPARE(own.use_count(), 1L);
    }
};

QTEST_MAIN(TestFrameProvider)
#include "tst_frameprovider.moc"
