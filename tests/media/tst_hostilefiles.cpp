#include "app/editor.h"
#include "app/startup.h"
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
#include "workspace/sharedlibrary.h"

#include <QElapsedTimer>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSignalSpy>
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

    // Puts kind where a side file belongs: a FIFO itself, a link to a device
    // or to one of the targets above, or a sparse file one byte over cap.
    void place(const QString& kind, const QString& path, qint64 cap)
    {
        QFile::remove(path);
        if (kind == "FIFO") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == "over the cap") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(cap + 1));
        } else {
            QVERIFY(QFile::link(target(kind == "link to FIFO" ? "FIFO" : kind), path));
        }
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

    // The review file beside a shared project and the shared library's file,
    // which anyone who may write those folders can replace.
    void sideFilesRefusedAtOnce_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("kind");
        for (const QString file : {"review", "library"}) {
            for (const QString kind : {"FIFO", "/dev/ptmx", "/dev/zero", "link to FIFO", "link to /dev/ptmx",
                                       "link to /dev/zero", "over the cap"})
                QTest::newRow(qPrintable(file + ": " + kind)) << file << kind;
        }
    }
    void sideFilesRefusedAtOnce()
    {
        QFETCH(QString, file);
        QFETCH(QString, kind);
        const QString folder = dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression("[^a-z]+"), "-"));
        QVERIFY(QDir().mkpath(folder));
        QElapsedTimer clock;
        clock.start();

        if (file == "review") {
            auto p = fixtures::newProject();
            const QString project = folder + "/shared.vstudio";
            QVERIFY(fixtures::writeAll(project, QJsonDocument(p->editSession().document()).toJson()));
            const QString review = project + ".tavimor-review.json";
            place(kind, review, 33554432);
            // As the production dialog's bindings read it while the project opens.
            QVERIFY2(p->load(project), qPrintable(p->messageText()));
            QCOMPARE(p->messageText(), QString("プロジェクトを開きました"));
            Vornhelm::ProjectSafety& safety = p->projectSafety();
            QCOMPARE(safety.comments(), QVariantList());
            QCOMPARE(safety.approval(), QString("draft"));
            QVERIFY(!safety.addComment("見ました", "確認者", 1, 0.5, 0.5));
            QCOMPARE(safety.lastErrorText(), QString("レビュー情報を読み込めません。既存ファイルは保持しました。"));
            QVERIFY(QFileInfo(review).isSymLink() || QFileInfo::exists(review));
        } else {
            place(kind, folder + "/library.json", 8388607);
            qputenv("VORNHELM_LIBRARY_DIR", QFile::encodeName(folder));
            {
                Editor editor{StartupArguments{}};
                QCOMPARE(editor.library->colors(), QVariantList());
                QCOMPARE(editor.library->textStyles(), QVariantList());
            }
            qunsetenv("VORNHELM_LIBRARY_DIR");
        }
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    }

    // The watcher's reload reads the file that another program put there.
    void libraryBecomesAFifo()
    {
        const QString folder = dir.filePath("turning");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(fixtures::writeAll(folder + "/library.json",
                                   R"({"version": 1, "colors": [{"name": "赤", "color": "#ff0000"}]})"));
        qputenv("VORNHELM_LIBRARY_DIR", QFile::encodeName(folder));
        Vornhelm::SharedLibrary library;
        qunsetenv("VORNHELM_LIBRARY_DIR");
        QCOMPARE(library.colors().size(), 1);

        QSignalSpy changed(&library, &Vornhelm::SharedLibrary::changed);
        place("FIFO", folder + "/library.json", 0);
        QElapsedTimer clock;
        clock.start();
        QTRY_VERIFY_WITH_TIMEOUT(library.colors().isEmpty(), 2000);
        QCOMPARE(changed.size(), 1);
        // Still answering: a later change is followed as ever.
        QVERIFY(QFile::remove(folder + "/library.json"));
        QVERIFY(fixtures::writeAll(folder + "/library.json",
                                   R"({"version": 1, "colors": [{"name": "青", "color": "#0000ff"}]})"));
        QTRY_COMPARE_WITH_TIMEOUT(library.colors().size(), 1, 2000);
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    }
};

QTEST_MAIN(TestHostileFiles)
#include "tst_hostilefiles.moc"
