#include "media/decoder.h"
#include "media/mediafixtures.h"
#include "media/mediastore.h"
#include "media/probe.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Studio;

namespace {

// The process's resident size and its peak since the last reset, in MiB.
double statusMiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').at(0).toDouble() / 1024.0;
    }
    return 0;
}

void resetPeak()
{
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (reset.open(QIODevice::WriteOnly))
        reset.write("5");
}

} // namespace

// Small files of huge pictures: a 190 KB GIF and a 752 KB H.264 file of
// 16000 x 16000 pixels would cost a gigabyte for one thumbnail. The probe and
// the store refuse them by their size, before a picture is decoded.
class TestLargeFrames : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private Q_SLOTS:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void refusedBySize_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("encoding");
        QTest::newRow("GIF") << "huge.gif" << QStringList{"-pix_fmt", "rgb8"};
        QTest::newRow("H.264") << "huge.mp4" << QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
    }
    void refusedBySize()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, encoding);
        const QString path = dir.filePath(name);
        const QString made = MediaFixtures::run(
            QStringList{"-f", "lavfi", "-i", "color=c=black:s=16000x16000:d=0.2:r=5"} + encoding + QStringList{path});
        QVERIFY2(made.isEmpty(), qPrintable(made));
        QVERIFY(QFileInfo(path).size() < 1024 * 1024);
        const QString message = QStringLiteral("映像が大きすぎます（16000×16000。8192×8192まで）");

        resetPeak();
        const double before = statusMiB("VmRSS:");
        QString error;
        QVERIFY(probeMedia(path, &error).isEmpty());
        QCOMPARE(error, message);

        MediaStore store;
        store.setPath("huge", path);
        QVERIFY(MediaFixtures::isPlaceholder(store.frame("huge", 0, 320)));
        QVERIFY(MediaFixtures::isPlaceholder(store.frame("huge", 0.1, 1920)));
        QCOMPARE(store.lastError(), message);
        const double peak = statusMiB("VmHWM:") - before;
        QVERIFY2(peak < 100, qPrintable(QString::number(peak) + " MiB"));
    }

    void frameLimitIsBeyond8K()
    {
        QVERIFY(frameSizeRefusal(8192, 8192).isEmpty());
        QVERIFY(frameSizeRefusal(8192, 4320).isEmpty());
        QCOMPARE(frameSizeRefusal(8193, 100), QStringLiteral("映像が大きすぎます（8193×100。8192×8192まで）"));
        QCOMPARE(frameSizeRefusal(100, 16000), QStringLiteral("映像が大きすぎます（100×16000。8192×8192まで）"));
    }
};

QTEST_MAIN(TestLargeFrames)
#include "tst_largeframes.moc"
