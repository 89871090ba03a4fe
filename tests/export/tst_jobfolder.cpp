/*
 * Pins down the helpers that work on one export job's folder: the name of the partial output, the
 * render request built from the job, the status file, the cancel marker, and the cleanup and log
 * reading around them. The naming and request tests work on made-up paths and JSON values, while
 * the others write into a temporary folder of their own, so no test relies on another having run.
 * Within a test the order matters, since several steps check what an earlier write left behind.
 */
#include "export/jobfolder.h"

#include "common/testfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace Studio;

class TestJobFolder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void partialPaths_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("partial");
        // The partial sits beside the output: a dot, the full output name, the last part of the
        // job folder's path, ".partial", then an extension. With job folder /jobs/1b2c, film.mp4
        // becomes .film.mp4.1b2c.partial.mp4.
        QTest::newRow("mp4") << "/out/film.mp4" << "mp4" << "/out/.film.mp4.1b2c.partial.mp4";
        QTest::newRow("prores") << "/out/film.mov" << "prores" << "/out/.film.mov.1b2c.partial.mov";
        QTest::newRow("wav") << "/out/mix.wav" << "wav" << "/out/.mix.wav.1b2c.partial.wav";
        QTest::newRow("m4a") << "/out/mix.m4a" << "m4a" << "/out/.mix.m4a.1b2c.partial.m4a";
        // The output here is a folder of frames, so nothing follows ".partial".
        QTest::newRow("png folder") << "/out/frames" << "png" << "/out/.frames.1b2c.partial";
        // The last extension comes from the format, not from the output's name: film.webm's kind
        // of name still ends in .mov here.
        QTest::newRow("another format") << "/out/clip.webm" << "webm" << "/out/.clip.webm.1b2c.partial.mov";
    }
    void partialPaths()
    {
        QFETCH(QString, output);
        QFETCH(QString, format);
        QFETCH(QString, partial);
        QCOMPARE(partialOutputPath(output, "/jobs/1b2c", format), partial);
    }

    void longNamesGiveWayAtAWholeCharacter()
    {
        const QString job = "/jobs/0b6d7a3e-8f1b-4c39-9d2a-5e7f3a1b2c4d";
        // 84 three-byte characters (252 bytes) and a 4-byte one at the end.
        const QString name = QString(84, QChar(0x7e26)) + QString::fromUcs4(U"\U0001F3AC") + ".mp4";
        // The leading dot and the 49 bytes from the job id to ".mp4" leave 205 of 255 bytes for
        // the name. That is room for 68 three-byte characters (204 bytes), so a cut made purely by
        // bytes would split the 69th.
        const QString partial = partialOutputPath("/out/" + name, job, "mp4");
        const QString fileName = QFileInfo(partial).fileName();
        // Common Linux file systems limit a single name to 255 bytes, so the UTF-8 size counts
        // here, not the QString length.
        QVERIFY(fileName.toUtf8().size() <= 255);
        QVERIFY(fileName.startsWith("." + QString(10, QChar(0x7e26))));
        QVERIFY(fileName.endsWith(".0b6d7a3e-8f1b-4c39-9d2a-5e7f3a1b2c4d.partial.mp4"));
        // Half of a surrogate pair would not survive the trip through UTF-8 and back.
        QVERIFY(QString::fromUtf8(fileName.toUtf8()) == fileName); // no broken character
        // A name that fits keeps every character.
        QCOMPARE(QFileInfo(partialOutputPath("/out/short.mp4", job, "mp4")).fileName(),
                 ".short.mp4.0b6d7a3e-8f1b-4c39-9d2a-5e7f3a1b2c4d.partial.mp4");
    }

    void requestFromJob()
    {
        const QJsonObject snapshot{{"name", "p"}};
        QJsonObject request = renderRequestFromJob({{"snapshot", snapshot}, {"output", "/out/a"}});
        // The whole object is compared, so this also shows that format, outputWidth and
        // outputHeight stay out of the request when the job lacks them, while encoder, quality,
        // loudnorm and depth are filled in.
        QCOMPARE(request, (QJsonObject{{"project", snapshot}, {"output", "/out/a"}, {"encoder", "auto"},
                                       {"quality", "standard"}, {"loudnorm", false}, {"depth", 8}}));
        request = renderRequestFromJob({{"format", "png"}, {"snapshot", snapshot}, {"output", "/out/a"},
                                        {"encoder", "mpeg4"}, {"quality", "high"}, {"loudnorm", true}, {"depth", 10},
                                        {"outputWidth", 1280}, {"outputHeight", 720}});
        QCOMPARE(request.value("format").toString(), QStringLiteral("png"));
        QCOMPARE(request.value("depth").toInt(), 10);
        QCOMPARE(request.value("outputWidth").toInt(), 1280);
        QCOMPARE(request.value("outputHeight").toInt(), 720);

        // The worker's reading: missing or mistyped keys read as the defaults.
        const RenderRequest read = RenderRequest::fromJson({{"format", 3}, {"depth", "10"}, {"loudnorm", "yes"}});
        // Nothing is converted: the number 3 is no format, the text "10" is no depth and "yes" is
        // no true.
        QCOMPARE(read.format, QStringLiteral("mp4"));
        QCOMPARE(read.encoder, QStringLiteral("auto"));
        QCOMPARE(read.quality, QStringLiteral("standard"));
        QCOMPARE(read.depth, 8);
        QVERIFY(!read.loudnorm);
        QVERIFY(read.project.isEmpty());
        QCOMPARE(read.outputWidth, 0);
    }

    void status()
    {
        QTemporaryDir job;
        RenderJobStatus status;
        QVERIFY(!readJobStatus(job.path(), &status));
        writeJobStatus(job.path(), 0.5, "半分", false, false);
        QVERIFY(readJobStatus(job.path(), &status));
        QCOMPARE(status.progress, 0.5);
        QCOMPARE(status.message, QStringLiteral("半分"));
        QVERIFY(!status.done);
        const QJsonObject written = QJsonDocument::fromJson(fixtures::readAll(job.filePath("status.json"))).object();
        // keys() returns the names sorted, so this compares the set of keys and not the order in
        // the file.
        QCOMPARE(written.keys(), (QStringList{"done", "message", "ok", "progress"}));

        QVERIFY(fixtures::writeAll(job.filePath("status.json"), "{ not json"));
        // True means that the file could be read, not that it held valid JSON. The fields fall
        // back to their defaults, and since the struct still held 0.5 and a message, this proves
        // that old values are cleared.
        QVERIFY(readJobStatus(job.path(), &status));
        QCOMPARE(status.progress, 0.0);
        QCOMPARE(status.message, QString());
        // A folder that cannot hold the file drops the status quietly.
        writeJobStatus(job.filePath("missing"), 1, "x", true, true);
        QVERIFY(!QFileInfo::exists(job.filePath("missing")));
    }

    void cancelAndAudioFiles()
    {
        QTemporaryDir job;
        QVERIFY(!isJobCancelled(job.path()));
        // Cancelling is a file named "cancel" in the job folder, which is how a request reaches
        // code that knows only the folder.
        requestJobCancel(job.path());
        QVERIFY(isJobCancelled(job.path()));
        QCOMPARE(fixtures::readAll(job.filePath("cancel")), QByteArray("cancel"));
        for (const char* name : {"audio.wav", "audio-source.wav", "audio-filter.txt", "loudness.json"})
            QVERIFY(fixtures::writeAll(job.filePath(name), "x"));
        // The working audio files go, but the loudness report and the cancel marker must outlive
        // the cleanup.
        removeJobAudioFiles(job.path());
        QCOMPARE(QDir(job.path()).entryList(QDir::Files, QDir::Name), (QStringList{"cancel", "loudness.json"}));
    }

    void removesRealFoldersOnly()
    {
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath("target/inner")));
        QVERIFY(fixtures::writeAll(dir.filePath("target/inner/keep.txt"), "x"));
        QVERIFY(QFile::link(dir.filePath("target"), dir.filePath("link")));
        QVERIFY(QDir().mkpath(dir.filePath("real")));
        // Deleting the tree has to remove this link itself. Following it would empty the target
        // folder, which keep.txt would reveal below.
        QVERIFY(QFile::link(dir.filePath("target"), dir.filePath("real/link-inside")));
        QVERIFY(!removeFolderTree(dir.filePath("link")));
        QVERIFY(removeFolderTree(dir.filePath("real")));
        QVERIFY(!QFileInfo::exists(dir.filePath("real")));
        QVERIFY(QFileInfo::exists(dir.filePath("target/inner/keep.txt")));
        // Qt takes an empty path for the current directory, so an empty argument has to be refused
        // before anything is deleted.
        QVERIFY(!removeFolderTree(QString()));
    }

    void tails()
    {
        QTemporaryDir dir;
        QVERIFY(fixtures::writeAll(dir.filePath("log"), "0123456789"));
        QCOMPARE(fileTail(dir.filePath("log"), 4), QByteArray("6789"));
        // Asking for more bytes than the file holds gives the whole file, and a file that does not
        // exist gives an empty array.
        QCOMPARE(fileTail(dir.filePath("log"), 40), QByteArray("0123456789"));
        QCOMPARE(fileTail(dir.filePath("none"), 4), QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestJobFolder)
#include "tst_jobfolder.moc"
