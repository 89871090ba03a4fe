/*
 * Checks where the ffmpeg lookup finds its program and that a process with a hidden window still
 * runs. The lookup depends on the folder of the running program, so a small helper is copied into
 * a temporary tree and started there; what it prints is compared with the expected path.
 */
#include "media/tools.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Studio;

class TestTools : public QObject
{
    Q_OBJECT

    static void makeProgram(const QString& path, bool executable = true)
    {
        // Creates missing parent folders too, which is how app/tools comes into being.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nexit 0\n");
        // Closed first, so that the content is written out before the permissions change.
        file.close();
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
        // Without the execute bit the file exists but can't be run, and the lookup has to pass
        // over it.
        if (executable)
            permissions |= QFile::ExeOwner;
        QVERIFY(file.setPermissions(permissions));
    }

private Q_SLOTS:
    // The first hit wins: beside the program, its "tools" folder, the search path.
    void ffmpegLookup_data()
    {
        QTest::addColumn<QString>("beside"); // "", "program" or "plain file"
        QTest::addColumn<bool>("inTools");
        QTest::addColumn<bool>("onPath");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nowhere") << "" << false << false << "";
        QTest::newRow("search path") << "" << false << true << "path/ffmpeg";
        QTest::newRow("tools before search path") << "" << true << true << "app/tools/ffmpeg";
        QTest::newRow("beside the program first") << "program" << true << true << "app/ffmpeg";
        QTest::newRow("beside but not runnable") << "plain file" << false << true << "path/ffmpeg";
    }
    void ffmpegLookup()
    {
        QFETCH(QString, beside);
        QFETCH(bool, inTools);
        QFETCH(bool, onPath);
        QFETCH(QString, expected);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QVERIFY(QDir(root.path()).mkpath("app"));
        QVERIFY(QDir(root.path()).mkpath("path"));
        const QString helper = root.filePath("app/helper");
        // The copy makes app/ the helper's own folder. Run from its build location, it would
        // search beside itself there and never see the files laid out here.
        QVERIFY(QFile::copy(QStringLiteral(FFMPEGPATH_HELPER), helper));
        if (!beside.isEmpty())
            makeProgram(root.filePath("app/ffmpeg"), beside == "program");
        if (inTools)
            makeProgram(root.filePath("app/tools/ffmpeg"));
        if (onPath)
            makeProgram(root.filePath("path/ffmpeg"));

        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Replaces the whole search path, so an ffmpeg installed on the machine can't turn up in
        // the "nowhere" row. The rest of the environment is kept.
        environment.insert("PATH", root.filePath("path"));
        process.setProcessEnvironment(environment);
        hideProcessWindow(&process);
        process.start(helper, {});
        QVERIFY(process.waitForFinished(30000));
        // Finding nothing isn't a failure for the helper: it still exits with 0 and prints an
        // empty path.
        QCOMPARE(process.exitCode(), 0);
        const QString found = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
        QCOMPARE(found, expected.isEmpty() ? QString() : root.filePath(expected));
    }

    void hiddenWindowProcessStillRuns()
    {
        QProcess process;
        hideProcessWindow(&process);
        // The echoed text shows that the output still reaches the pipe after hideProcessWindow,
        // not merely that the process ended.
        process.start("/bin/sh", {"-c", "echo started"});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(process.readAllStandardOutput(), QByteArray("started\n"));
    }
};

QTEST_GUILESS_MAIN(TestTools)
#include "tst_tools.moc"
