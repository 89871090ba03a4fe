#include "common/testfiles.h"
#include "media/mediafixtures.h"
#include "document/lutpath.h"
#include "media/cubelut.h"
#include "media/lutprovider.h"
#include "media/mediastore.h"
#include "media/probe.h"
#include "platform/inputfile.h"
#include "project/projectfixtures.h"
#include "studio/project.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>

using namespace Studio;

// Paths a document or the command line can name that are no files to read: a
// FIFO waits for a writer, devices and the files of /proc never end or block.
// Every reader refuses each of them, and a symbolic link to it, at once.
class TestHostileFiles : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    QString target(const QString& kind) const
    {
        const QString name = kind.startsWith("link to ") ? kind.mid(8) : kind;
        const QString path = name == "FIFO" ? dir.filePath("fifo") : name;
        if (!kind.startsWith("link to "))
            return path;
        const QString link = dir.filePath("link-" + QString(name).replace('/', '_'));
        QFile::remove(link);
        QFile::link(path, link);
        return link;
    }

    // A project file naming path as an image asset, a video asset, a LUT and a matte.
    QString documentNaming(const QString& path)
    {
        auto maker = fixtures::newProject();
        QJsonObject document = maker->editSession().document();
        document["assets"] = QJsonArray{
            QJsonObject{{"id", "still"}, {"name", "still.png"}, {"path", path}, {"type", "image"}, {"duration", 0}},
            QJsonObject{{"id", "movie"}, {"name", "movie.mp4"}, {"path", path}, {"type", "video"}, {"duration", 5}},
        };
        document["luts"] = QJsonArray{QJsonObject{{"id", "look"}, {"path", path}}};
        document["mattes"] = QJsonArray{QJsonObject{{"id", "person"}, {"path", path}, {"start", 0}, {"end", 5}}};
        const QString file = dir.filePath("naming.vstudio");
        fixtures::writeAll(file, QJsonDocument(document).toJson());
        return file;
    }

private Q_SLOTS:
    void initTestCase()
    {
        fixtures::setIdentity();
        QVERIFY(dir.isValid());
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0600), 0);
    }

    void everyReaderRefusesAtOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QStringList targets{"FIFO", "/dev/ptmx", "/dev/zero", "/dev/urandom", "/proc/self/mem", "/proc/self/environ"};
        if (QFileInfo("/proc/kmsg").isReadable())
            targets << "/proc/kmsg";
        for (const QString& each : targets) {
            QTest::newRow(qPrintable(each)) << each;
            QTest::newRow(qPrintable("link to " + each)) << "link to " + each;
        }
    }
    void everyReaderRefusesAtOnce()
    {
        QFETCH(QString, kind);
        const QString path = target(kind);
        QElapsedTimer clock;
        clock.start();

        QFile file;
        QVERIFY(!platform::openInputFile(file, path));
        QVERIFY(!file.isOpen());

        // As the project file, as start-up hands it over too.
        auto p = fixtures::newProject();
        QVERIFY(!p->load(path));
        QCOMPARE(p->messageText(), QString("プロジェクトを開けません"));

        // In a document: it opens, and each reader refuses the path with its own message.
        QVERIFY2(p->load(documentNaming(path)), qPrintable(p->messageText()));
        QCOMPARE(p->messageText(), QString("プロジェクトを開きました"));
        QString error;
        QVERIFY(probeMedia(path, &error).isEmpty());
        QCOMPARE(error, "素材ファイルが見つかりません: " + path);
        for (const QString id : {"still", "movie", "matte:person"}) {
            QVERIFY(MediaFixtures::isPlaceholder(p->mediaStore()->frame(id, 0, 320)));
            QVERIFY2(p->mediaStore()->lastError().startsWith("素材が見つかりません: "), qPrintable(p->mediaStore()->lastError()));
        }
        CubeLut lut;
        QVERIFY(!readCubeLut(path, lut, &error));
        QCOMPARE(error, cubeOpenError.toString());

        // The "lut" image provider as the grade shader's Image asks it, on this thread.
        QQmlEngine engine;
        const QJsonArray luts = p->editSession().document().value("luts").toArray();
        engine.addImageProvider("lut", new LutProvider([luts](const QString& id) { return lutPathIn(luts, id); }));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nImage { asynchronous: false; source: \"image://lut/look\" }", QUrl());
        std::unique_ptr<QObject> image(component.create());
        QVERIFY2(image, qPrintable(component.errorString()));
        QCOMPARE(image->property("status").toInt(), 1); // Image.Ready: the identity table
        QCOMPARE(image->property("sourceSize").toSize(), QSize(4, 2));

        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    }
};

QTEST_MAIN(TestHostileFiles)
#include "tst_hostilefiles.moc"
