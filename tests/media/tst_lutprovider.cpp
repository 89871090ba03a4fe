#include "media/cubelut.h"
#include "media/lutprovider.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace Studio;

namespace {

// A size-3 table that is far from the identity: every channel inverted.
QByteArray invertingCube()
{
    QByteArray text = "LUT_3D_SIZE 3\n";
    for (int b = 0; b < 3; ++b)
        for (int g = 0; g < 3; ++g)
            for (int r = 0; r < 3; ++r)
                text += QByteArray::number(1 - r / 2.0) + ' ' + QByteArray::number(1 - g / 2.0) + ' '
                    + QByteArray::number(1 - b / 2.0) + '\n';
    return text;
}

// A size-2 table that swaps red and blue.
const QByteArray swappingCube = "LUT_3D_SIZE 2\n0 0 0\n0 0 1\n0 1 0\n0 1 1\n1 0 0\n1 0 1\n1 1 0\n1 1 1\n";

bool writeFile(const QString& path, const QByteArray& content, const QDateTime& modified)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.flush()
        && file.setFileTime(modified, QFileDevice::FileModificationTime);
}

bool touch(const QString& path, const QDateTime& modified)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(modified, QFileDevice::FileModificationTime);
}

QImage imageOf(const QByteArray& cube, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(cube) != cube.size())
        return {};
    file.close();
    CubeLut lut;
    return readCubeLut(path, lut) ? lutToImage(lut) : QImage();
}

QImage identityImage() { return lutToImage(identityLut(2)); }

const QDateTime early = QDateTime::fromMSecsSinceEpoch(1700000000000);
const QDateTime later = QDateTime::fromMSecsSinceEpoch(1700000005000);

} // namespace

class TestLutProvider : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    QMutex askedMutex;
    QStringList asked; // ids the resolver was asked for
    int serial = 0;

    // The editor's kind of resolver: known ids map to files in the folder.
    LutProvider::Resolver resolver()
    {
        return [this](const QString& id) {
            {
                const QMutexLocker lock(&askedMutex);
                asked.append(id);
            }
            if (id == u"film" || id == u"broken" || id == u"edited" || id == u"repaired" || id == u"gone"
                || id.startsWith(u"missing-"))
                return dir.filePath(id + QStringLiteral(".cube"));
            return QString();
        };
    }

    QString newCurveId() { return QStringLiteral("curve:n%1").arg(serial++); }

    // The cache only grows by one entry per new key or is emptied, so new curve
    // keys reach any count from 1 to 257.
    void fillTo(LutProvider& provider, qsizetype count)
    {
        while (LutProvider::cachedImageCount() != count)
            provider.requestImage(newCurveId(), nullptr, QSize());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY(writeFile(dir.filePath("film.cube"), invertingCube(), early));
        QVERIFY(writeFile(dir.filePath("broken.cube"), "LUT_1D_SIZE 2\n0 0 0\n1 1 1\n", early));
    }

    void white()
    {
        LutProvider provider(resolver());
        const qsizetype before = LutProvider::cachedImageCount();
        QSize size;
        const QImage image = provider.requestImage(QStringLiteral("white"), &size, QSize(64, 64));
        QCOMPARE(image.size(), QSize(2, 2));
        QCOMPARE(size, QSize(2, 2));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                QCOMPARE(image.pixel(x, y), qRgba(255, 255, 255, 255));
        QCOMPARE(LutProvider::cachedImageCount(), before);
        QVERIFY(asked.isEmpty());
    }

    void curves_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("identity") << QStringLiteral("curve:identity");
        QTest::newRow("master halved") << QStringLiteral("curve:0.0000,0.0000,1.0000,0.5000///");
        QTest::newRow("channels missing") << QStringLiteral("curve:0.0000,0.0000,1.0000,0.5000");
        QTest::newRow("all four") << QStringLiteral("curve:0,0,1,0.5/0,1,1,0/0,0,0.5,0.8,1,1/0,0.2,1,0.2");
        QTest::newRow("malformed channels") << QStringLiteral("curve:abc/0,0,1/0,0,1.2,1/0.5,0,0.5,1");
        QTest::newRow("empty") << QStringLiteral("curve:");
    }
    void curves()
    {
        QFETCH(QString, id);
        LutProvider provider(resolver());
        fillTo(provider, 1);

        QSize size;
        const QImage image = provider.requestImage(id, &size, QSize(1, 1));
        QCOMPARE(size, QSize(256, 2));
        QCOMPARE(image, curveImage(QStringView(id).mid(6)));
        QCOMPARE(LutProvider::cachedImageCount(), 2);
        QCOMPARE(provider.requestImage(id, nullptr, QSize()), image);
        QCOMPARE(LutProvider::cachedImageCount(), 2);
        QVERIFY(asked.isEmpty());

        if (id == u"curve:identity") {
            for (int i = 0; i < 256; ++i) {
                QCOMPARE(image.pixel(i, 0), qRgba(i, i, i, 255));
                QCOMPARE(image.pixel(i, 1), qRgba(i, i, i, 255));
            }
        } else if (id.startsWith(u"curve:0.0000,0.0000,1.0000,0.5000")) {
            for (int i = 0; i < 256; ++i) {
                QVERIFY(std::abs(qRed(image.pixel(i, 0)) - i / 2.0) <= 0.5);
                QCOMPARE(image.pixel(i, 1), qRgba(i, i, i, 255));
            }
        }
    }

    void lutIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("withResolver");
        QTest::addColumn<bool>("graded");
        QTest::newRow("known LUT") << "film" << true << true;
        QTest::newRow("known LUT without a resolver") << "film" << false << false;
        QTest::newRow("unknown id") << "3f2b9c1e-0000-4000-8000-000000000000" << true << false;
        QTest::newRow("identity") << "identity" << true << false;
        QTest::newRow("file that cannot be read") << "broken" << true << false;
        QTest::newRow("file that does not exist") << "gone" << true << false;
    }
    void lutIds()
    {
        QFETCH(QString, id);
        QFETCH(bool, withResolver);
        QFETCH(bool, graded);
        LutProvider provider(withResolver ? resolver() : LutProvider::Resolver());
        asked.clear();
        QSize size;
        const QImage image = provider.requestImage(id, &size, QSize(16, 16));
        QCOMPARE(asked, withResolver ? QStringList{id} : QStringList());
        CubeLut film;
        QVERIFY(readCubeLut(dir.filePath("film.cube"), film));
        QCOMPARE(image, graded ? lutToImage(film) : identityImage());
        QCOMPARE(size, graded ? QSize(9, 3) : QSize(4, 2));
        asked.clear();
    }

    void changedFileIsReadAgain()
    {
        LutProvider provider(resolver());
        const QString path = dir.filePath("edited.cube");
        fillTo(provider, 1);
        const QImage inverting = imageOf(invertingCube(), dir.filePath("a.cube"));
        const QImage swapping = imageOf(swappingCube, dir.filePath("b.cube"));

        QVERIFY(writeFile(path, invertingCube(), early));
        QCOMPARE(provider.requestImage("edited", nullptr, QSize()), inverting);
        // New content under the same modification time is not noticed...
        QVERIFY(writeFile(path, swappingCube, early));
        QCOMPARE(provider.requestImage("edited", nullptr, QSize()), inverting);
        // ...a new modification time is.
        QVERIFY(touch(path, later));
        QCOMPARE(provider.requestImage("edited", nullptr, QSize()), swapping);
        QCOMPARE(LutProvider::cachedImageCount(), 3); // the old entry stays
    }

    void failedReadIsCachedUntilTheFileChanges()
    {
        LutProvider provider(resolver());
        const QString path = dir.filePath("repaired.cube");
        fillTo(provider, 1);
        QVERIFY(writeFile(path, "LUT_3D_SIZE 66\n", early));
        QCOMPARE(provider.requestImage("repaired", nullptr, QSize()), identityImage());
        QVERIFY(writeFile(path, swappingCube, early));
        QCOMPARE(provider.requestImage("repaired", nullptr, QSize()), identityImage());
        QVERIFY(touch(path, later));
        QCOMPARE(provider.requestImage("repaired", nullptr, QSize()), imageOf(swappingCube, dir.filePath("c.cube")));
    }

    void curveEmptiesTheCacheAbove256()
    {
        LutProvider provider(resolver());
        fillTo(provider, 256);
        provider.requestImage(newCurveId(), nullptr, QSize());
        QCOMPARE(LutProvider::cachedImageCount(), 257);
        provider.requestImage(newCurveId(), nullptr, QSize());
        QCOMPARE(LutProvider::cachedImageCount(), 1);
    }

    void lutEmptiesTheCacheAbove32()
    {
        LutProvider provider(resolver());
        fillTo(provider, 32);
        provider.requestImage(QStringLiteral("missing-%1").arg(serial++), nullptr, QSize());
        QCOMPARE(LutProvider::cachedImageCount(), 33);
        provider.requestImage(QStringLiteral("missing-%1").arg(serial++), nullptr, QSize());
        QCOMPARE(LutProvider::cachedImageCount(), 1);

        // Every id without a path shares the one "identity" entry.
        fillTo(provider, 1);
        provider.requestImage("unknown-1", nullptr, QSize());
        provider.requestImage("unknown-2", nullptr, QSize());
        QCOMPARE(LutProvider::cachedImageCount(), 2);
    }

    void cacheHitsNeverEmptyTheCache()
    {
        LutProvider provider(resolver());
        fillTo(provider, 40);
        const QString curve = QStringLiteral("curve:0,0,1,0.25///");
        provider.requestImage("film", nullptr, QSize()); // 40 > 32: emptied, then stored
        provider.requestImage(curve, nullptr, QSize());
        QCOMPARE(LutProvider::cachedImageCount(), 2);
        fillTo(provider, 257);
        provider.requestImage("film", nullptr, QSize());
        provider.requestImage(curve, nullptr, QSize());
        QCOMPARE(LutProvider::cachedImageCount(), 257);
    }

    void providersShareOneCache()
    {
        LutProvider first(resolver());
        fillTo(first, 1);
        const QString id = newCurveId();
        first.requestImage(id, nullptr, QSize());
        QCOMPARE(LutProvider::cachedImageCount(), 2);
        LutProvider second{LutProvider::Resolver()};
        second.requestImage(id, nullptr, QSize());
        QCOMPARE(LutProvider::cachedImageCount(), 2);
    }

    void concurrentRequests()
    {
        // Several threads hit and empty the cache at once; every answer stays right.
        auto provider = std::make_unique<LutProvider>(resolver());
        CubeLut film;
        QVERIFY(readCubeLut(dir.filePath("film.cube"), film));
        const QImage filmImage = lutToImage(film);
        const QImage identity = identityImage();
        const QImage half = curveImage(u"0,0,1,0.5");
        std::atomic<int> wrong{0};
        std::atomic<int> next{1000000};
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 150; ++i) {
                    wrong += provider->requestImage("film", nullptr, QSize()) != filmImage;
                    wrong += provider->requestImage("curve:0,0,1,0.5", nullptr, QSize()) != half;
                    wrong += provider->requestImage("missing-" + QString::number(next++), nullptr, QSize()) != identity;
                    wrong += provider->requestImage("white", nullptr, QSize()).size() != QSize(2, 2);
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        QCOMPARE(wrong.load(), 0);
        QVERIFY(LutProvider::cachedImageCount() <= 34); // 33 after a LUT, one more for the curve
    }

    void imagesThroughTheQmlEngine()
    {
        QQmlEngine engine;
        engine.addImageProvider(QStringLiteral("lut"), new LutProvider(resolver()));
        asked.clear();
        const struct
        {
            const char* url;
            QSize size;
        } cases[] = {
            {"image://lut/white", {2, 2}},
            {"image://lut/curve:0.0000,0.0000,1.0000,0.5000///", {256, 2}},
            {"image://lut/curve:identity", {256, 2}},
            {"image://lut/film", {9, 3}},
            {"image://lut/identity", {4, 2}},
        };
        for (const auto& c : cases) {
            QQmlComponent component(&engine);
            component.setData(QByteArray("import QtQuick\nImage { asynchronous: false; smooth: true; source: \"")
                                  + c.url + "\" }",
                              QUrl());
            std::unique_ptr<QObject> image(component.create());
            QVERIFY2(image, qPrintable(component.errorString()));
            QCOMPARE(image->property("status").toInt(), 1); // Image.Ready
            QCOMPARE(image->property("sourceSize").toSize(), c.size);
        }
        QCOMPARE(asked, (QStringList{"film", "identity"}));
    }
};

QTEST_MAIN(TestLutProvider)
#include "tst_lutprovider.moc"
