// What a media task may hand to ffmpeg and what it may remove, and where the
// work folder and the tasks' runtime folder are.
#include "project/projectfixtures.h"
#include "project/workflowfolder.h"
#include "tasks/workpaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <sys/stat.h>

using namespace Studio;

namespace {

QString anId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Sets or unsets an environment variable while it lives.
class Environment
{
public:
    Environment(const char* name, const QByteArray* value)
        : variable(name)
        , had(qEnvironmentVariableIsSet(name))
        , saved(qgetenv(name))
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~Environment()
    {
        if (had)
            qputenv(variable, saved);
        else
            qunsetenv(variable);
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

private:
    const char* variable;
    bool had;
    QByteArray saved;
};

} // namespace

class WorkPathsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(root.isValid());
        work = root.filePath("workflow");
        for (const char* folder : {"media-work", "proxies", "derived"})
            QVERIFY(QDir().mkpath(work + "/" + folder));
    }

    void jobFolders_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("removable");
        QTest::newRow("a job folder") << "job" << true;
        QTest::newRow("a link to a job folder") << "link" << false;
        QTest::newRow("a folder outside the root") << "outside" << false;
        QTest::newRow("the root itself") << "root" << false;
        QTest::newRow("the work folder") << "work" << false;
        QTest::newRow("a name that is no id") << "name" << false;
        QTest::newRow("an id with braces") << "braces" << false;
        QTest::newRow("deeper down") << "deeper" << false;
        QTest::newRow("through .. back in") << "dots" << false;
        QTest::newRow("empty") << "empty" << false;
        QTest::newRow("a file") << "file" << false;
    }
    void jobFolders()
    {
        QFETCH(QString, kind);
        QFETCH(bool, removable);
        const QString base = work + "/media-work/";
        QString folder;
        if (kind == "job" || kind == "file") {
            folder = base + anId();
        } else if (kind == "link") {
            const QString target = base + anId();
            QVERIFY(QDir().mkpath(target));
            folder = base + anId();
            QVERIFY(QFile::link(target, folder));
        } else if (kind == "outside") {
            folder = root.filePath(anId());
        } else if (kind == "root") {
            folder = base;
        } else if (kind == "work") {
            folder = work;
        } else if (kind == "name") {
            folder = base + "segments";
        } else if (kind == "braces") {
            folder = base + QUuid::createUuid().toString();
        } else if (kind == "deeper") {
            folder = base + anId() + "/" + anId();
        } else if (kind == "dots") {
            folder = base + "../" + anId(); // an id folder of the work folder itself
        }
        if (kind == "file")
            QVERIFY(fixtures::writeAll(folder, "x"));
        else if (!folder.isEmpty() && kind != "link")
            QVERIFY(QDir().mkpath(folder));
        QCOMPARE(isRemovableJobFolder(folder, work), removable);
    }

    void taskFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("removable");
        QTest::newRow("a proxy") << "proxy" << true;
        QTest::newRow("a derived copy") << "derived" << true;
        QTest::newRow("a log beside it") << "log" << true;
        QTest::newRow("one not made yet") << "missing" << true;
        QTest::newRow("a link in proxies") << "link" << false;
        QTest::newRow("through a linked folder") << "linkedfolder" << false;
        QTest::newRow("the proxies folder") << "folder" << false;
        QTest::newRow("the work folder") << "work" << false;
        QTest::newRow("in media-work") << "mediawork" << false;
        QTest::newRow("elsewhere") << "elsewhere" << false;
        QTest::newRow("deeper down") << "deeper" << false;
        QTest::newRow("empty") << "empty" << false;
    }
    void taskFiles()
    {
        QFETCH(QString, kind);
        QFETCH(bool, removable);
        QString file;
        bool make = true;
        if (kind == "proxy") {
            file = work + "/proxies/" + anId() + ".mkv";
        } else if (kind == "derived") {
            file = work + "/derived/" + anId() + "-sdr.mkv";
        } else if (kind == "log") {
            file = work + "/derived/" + anId() + ".mkv.log";
        } else if (kind == "missing") {
            file = work + "/proxies/" + anId() + ".mkv";
            make = false;
        } else if (kind == "link") {
            const QString target = root.filePath(anId());
            QVERIFY(fixtures::writeAll(target, "precious"));
            file = work + "/proxies/" + anId() + ".mkv";
            QVERIFY(QFile::link(target, file));
            make = false;
        } else if (kind == "linkedfolder") {
            const QString link = work + "/derived/" + anId();
            QVERIFY(QFile::link(root.path(), link));
            file = link + "/" + anId() + ".mkv";
        } else if (kind == "folder") {
            file = work + "/proxies";
            make = false;
        } else if (kind == "work") {
            file = work;
            make = false;
        } else if (kind == "mediawork") {
            file = work + "/media-work/" + anId() + ".mkv";
        } else if (kind == "elsewhere") {
            file = root.filePath(anId() + ".mkv");
        } else if (kind == "deeper") {
            QVERIFY(QDir().mkpath(work + "/derived/inner"));
            file = work + "/derived/inner/" + anId() + ".mkv";
        } else {
            make = false;
        }
        if (make)
            QVERIFY(fixtures::writeAll(file, "x"));
        QCOMPARE(isRemovableTaskFile(file, work), removable);
    }

    void sourceFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("usable");
        QTest::newRow("a regular file") << "file" << true;
        QTest::newRow("a link to a regular file") << "link" << true;
        QTest::newRow("a relative path") << "relative" << false;
        QTest::newRow("a missing file") << "missing" << false;
        QTest::newRow("a folder") << "folder" << false;
        QTest::newRow("a FIFO") << "fifo" << false;
        QTest::newRow("a device") << "device" << false;
        QTest::newRow("a dangling link") << "dangling" << false;
        QTest::newRow("a URL") << "url" << false;
        QTest::newRow("a file: URL") << "fileurl" << false;
        QTest::newRow("empty") << "empty" << false;
    }
    void sourceFiles()
    {
        QFETCH(QString, kind);
        QFETCH(bool, usable);
        const QString file = root.filePath(anId() + ".mp4");
        QVERIFY(fixtures::writeAll(file, "x"));
        QString path;
        if (kind == "file") {
            path = file;
        } else if (kind == "link") {
            path = root.filePath(anId());
            QVERIFY(QFile::link(file, path));
        } else if (kind == "relative") {
            path = QDir::current().relativeFilePath(file);
            QVERIFY(QFileInfo(path).isFile());
        } else if (kind == "missing") {
            path = root.filePath("gone.mp4");
        } else if (kind == "folder") {
            path = root.path();
        } else if (kind == "fifo") {
            path = root.filePath(anId());
            QCOMPARE(mkfifo(path.toLocal8Bit().constData(), 0600), 0);
        } else if (kind == "device") {
            path = "/dev/zero";
        } else if (kind == "dangling") {
            path = root.filePath(anId());
            QVERIFY(QFile::link(root.filePath("nothing"), path));
        } else if (kind == "url") {
            path = "http://127.0.0.1/a.mp4";
        } else if (kind == "fileurl") {
            path = QUrl::fromLocalFile(file).toString();
        }
        QCOMPARE(isUsableSourceFile(path), usable);
    }

    void workFolder_data()
    {
        QTest::addColumn<bool>("set");
        QTest::addColumn<QString>("value"); // "<root>" is a temporary folder
        QTest::newRow("unset") << false << "";
        QTest::newRow("empty counts as unset") << true << "";
        QTest::newRow("a development root") << true << "<root>";
    }
    void workFolder()
    {
        QFETCH(bool, set);
        QFETCH(QString, value);
        QTemporaryDir development;
        const QByteArray text = value == "<root>" ? development.path().toLocal8Bit() : value.toLocal8Bit();
        Environment variable("VORNHELM_DEVELOPMENT_ROOT", set ? &text : nullptr);
        const QString folder = workflowFolder();
        QCOMPARE(workflowFolder(), folder);
        QVERIFY(QFileInfo(folder).isDir());
        if (value == "<root>")
            QCOMPARE(folder, development.path() + "/test-runtimes/Vornhelm/VornhelmStudio/workflow");
        else
            QCOMPARE(folder, QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/workflow");
    }

    void runtimeFolder_data()
    {
        QTest::addColumn<bool>("set");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected"); // "<beside>" is the program's "tracking"
        QTest::newRow("unset") << false << "" << "<beside>";
        QTest::newRow("empty") << true << "" << "<beside>";
        QTest::newRow("a folder, unchecked") << true << "/no/such/runtime" << "/no/such/runtime";
        QTest::newRow("any text, unchanged") << true << "rel ative/../x" << "rel ative/../x";
    }
    void runtimeFolder()
    {
        QFETCH(bool, set);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        const QByteArray text = value.toLocal8Bit();
        Environment variable("STUDIO_TRACKING_RUNTIME", set ? &text : nullptr);
        if (expected == "<beside>")
            expected = QCoreApplication::applicationDirPath() + "/tracking";
        QCOMPARE(trackingRuntimeFolder(), expected);
        QVERIFY(!QFileInfo::exists("/no/such/runtime"));
    }

private:
    QTemporaryDir root;
    QString work;
};

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    fixtures::setIdentity();
    WorkPathsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_workpaths.moc"
