// The real program, started as a child process under the test's X display.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A private home for one run of the program: its own settings, data and logs.
class Home
{
public:
    Home()
    {
        environment.insert("XDG_DATA_HOME", folder.filePath("data"));
        environment.insert("XDG_CONFIG_HOME", folder.filePath("config"));
        environment.insert("XDG_CACHE_HOME", folder.filePath("cache"));
        environment.insert("VORNHELM_DEVELOPMENT_ROOT", folder.filePath("dev"));
        environment.insert("QT_QPA_PLATFORM", "xcb");
    }
    bool valid() const { return folder.isValid(); }
    QString path(const QString& name) const { return folder.filePath(name); }
    QString logs() const { return folder.filePath("data/Vornhelm/VornhelmStudio/logs"); }

    void start(QProcess& process, const QStringList& arguments) const
    {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(STUDIO_EXECUTABLE), arguments);
    }

private:
    QTemporaryDir folder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

void stop(QProcess& process)
{
    process.kill();
    process.waitForFinished();
}

} // namespace

struct EditorCase {
    const char* tag;
    QStringList arguments;
    QString opened; // the start-up's log line about the project, or empty
};

const QList<EditorCase>& editorCases()
{
    static const QList<EditorCase> cases = {
        {"no arguments", {}, {}},
        {"unknown arguments", {"--bogus", "-x", "notes.txt"}, {}},
        {"render job as the last argument", {"--render-job"}, {}},
        {"only the first project", {"first.vstudio", "second.VSTUDIO"}, "opening the project first.vstudio"},
        {"demo wins over a file", {"x.vstudio", "--demo"}, "opening the demo project"},
    };
    return cases;
}

// One editor of the table, started with the test case so that all run at once.
struct RunningEditor {
    Home home;
    QProcess process;
};

class StudioTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void opensEditor_data();
    void opensEditor();
    void renderJobRefusesWithoutEditor();
    void cleanupTestCase();

private:
    std::map<QString, std::unique_ptr<RunningEditor>> editors;
};

void StudioTest::initTestCase()
{
    for (const EditorCase& row : editorCases()) {
        auto editor = std::make_unique<RunningEditor>();
        QVERIFY(editor->home.valid());
        editor->home.start(editor->process, QStringList{"--screenshot", editor->home.path("window.png")} + row.arguments);
        editors[QString::fromLatin1(row.tag)] = std::move(editor);
    }
}

void StudioTest::opensEditor_data()
{
    QTest::addColumn<QString>("opened");
    for (const EditorCase& row : editorCases())
        QTest::newRow(row.tag) << row.opened;
}

void StudioTest::opensEditor()
{
    QFETCH(QString, opened);
    RunningEditor& editor = *editors.at(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(editor.process.waitForStarted());

    // The picture comes 2000 ms after the event loop starts; the editor keeps running.
    QImage picture;
    QTRY_VERIFY_WITH_TIMEOUT(picture.load(editor.home.path("window.png")), 15000);
    QCOMPARE(editor.process.state(), QProcess::Running);
    stop(editor.process);
    QCOMPARE(picture.size(), QSize(1280, 800));

    const QString log = QString::fromUtf8(readAll(editor.home.logs() + "/studio.log"));
    const QRegularExpression openLine(QStringLiteral(R"(^\S+ 4 (opening .*)\r$)"), QRegularExpression::MultilineOption);
    QStringList opens;
    for (auto it = openLine.globalMatch(log); it.hasNext();)
        opens << it.next().captured(1);
    QCOMPARE(opens, opened.isEmpty() ? QStringList() : QStringList{opened});
}

void StudioTest::renderJobRefusesWithoutEditor()
{
    Home home;
    QVERIFY(home.valid());
    QVERIFY(QDir().mkpath(home.path("job")));
    // A crash note of an earlier editor stays untouched: the worker has no crash capture.
    QVERIFY(QDir().mkpath(home.logs()));
    const QString note = home.logs() + "/crash.txt";
    {
        QFile file(note);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("exception 0x0000000B at tavimor-studio+0x10");
    }

    // A job folder without a request: the worker says so in its last status.
    QProcess worker;
    home.start(worker, {"--render-job", home.path("job"), "--screenshot", home.path("window.png")});
    QVERIFY(worker.waitForFinished(15000));
    QCOMPARE(worker.exitStatus(), QProcess::NormalExit);
    QCOMPARE(worker.exitCode(), 1);

    const QByteArray status = readAll(home.path("job/status.json"));
    QVERIFY2(status.contains("\"message\": \"ジョブを読み込めません\""), status.constData());
    QVERIFY(status.contains("\"done\": true"));
    QCOMPARE(readAll(note), QByteArray("exception 0x0000000B at tavimor-studio+0x10"));
    QVERIFY(!QFile::exists(home.logs() + "/diagnostics.jsonl"));
    QVERIFY(!QFile::exists(home.path("window.png")));
}

void StudioTest::cleanupTestCase()
{
    for (auto& [tag, editor] : editors) {
        if (editor->process.state() != QProcess::NotRunning)
            stop(editor->process);
    }
}

QTEST_GUILESS_MAIN(StudioTest)
#include "tst_studio.moc"
