// The real program, started as a child process under the test's X display.
#include "common/compositorfixture.h"
#include "studio/project.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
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

bool near(QRgb pixel, const StudioTest::Rgba& colour, int tolerance)
{
    return qAbs(qRed(pixel) - colour.r) <= tolerance && qAbs(qGreen(pixel) - colour.g) <= tolerance
           && qAbs(qBlue(pixel) - colour.b) <= tolerance;
}

int countNear(const QImage& picture, const StudioTest::Rgba& colour, int tolerance)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            count += near(line[x], colour, tolerance) ? 1 : 0;
    }
    return count;
}

} // namespace

struct EditorCase {
    const char* tag;
    QStringList arguments;
    QString opened; // the start-up's log line about the project, or empty
    bool demo;      // the monitor shows the demo's first frame
};

const QList<EditorCase>& editorCases()
{
    static const QList<EditorCase> cases = {
        {"no arguments", {}, {}, false},
        {"unknown arguments", {"--bogus", "-x", "notes.txt"}, {}, false},
        {"render job as the last argument", {"--render-job"}, {}, false},
        {"only the first project", {"first.vstudio", "second.VSTUDIO"}, "opening the project first.vstudio", false},
        {"demo wins over a file", {"x.vstudio", "--demo"}, "opening the demo project", true},
    };
    return cases;
}

// One editor of the table, started with the test case so that all run at once.
struct RunningEditor {
    Home home;
    QProcess process;
};

class ProgramTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void opensEditor_data();
    void opensEditor();
    void emptyPanelOnlyWithoutProject();
    void renderJobRefusesWithoutEditor();
    void cleanupTestCase();

private:
    std::map<QString, std::unique_ptr<RunningEditor>> editors;
    // The demo's first frame as the compositor draws it.
    StudioTest::Rgba demoColour;
    // Pixels of the accent colour in each row's picture.
    std::map<QString, int> accentPixels;
};

void ProgramTest::initTestCase()
{
    {
        // The demo's colour clip fills its first frame; drawn here before any
        // editor holds the demo's lock.
        StudioTest::CompositorFixture compositor(192, 108);
        QVERIFY2(compositor.harness.isValid(), qPrintable(compositor.harness.errorString()));
        compositor.project->loadDemo();
        QCOMPARE(compositor.project->projectName(), QString("First Light"));
        QVERIFY(compositor.loadScene({{"exportMode", true}}));
        StudioTest::RenderHarness& harness = compositor.harness;
        const QImage frame = harness.renderSettled();
        STUDIO_VERIFY_NO_QML_WARNINGS(harness);
        demoColour = StudioTest::pixelAt(frame, 96, 54);
        // Not the background: the clip's picture is there.
        QVERIFY2(!near(qRgb(0x09, 0x0c, 0x12), demoColour, 6), qPrintable(StudioTest::describe(demoColour)));
    }
    for (const EditorCase& row : editorCases()) {
        auto editor = std::make_unique<RunningEditor>();
        QVERIFY(editor->home.valid());
        editor->home.start(editor->process, QStringList{"--screenshot", editor->home.path("window.png")} + row.arguments);
        editors[QString::fromLatin1(row.tag)] = std::move(editor);
    }
}

void ProgramTest::opensEditor_data()
{
    QTest::addColumn<QString>("opened");
    QTest::addColumn<bool>("demo");
    for (const EditorCase& row : editorCases())
        QTest::newRow(row.tag) << row.opened << row.demo;
}

void ProgramTest::opensEditor()
{
    QFETCH(QString, opened);
    QFETCH(bool, demo);
    RunningEditor& editor = *editors.at(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(editor.process.waitForStarted());

    // The picture comes 2000 ms after the event loop starts; the editor keeps running.
    QImage picture;
    QTRY_VERIFY_WITH_TIMEOUT(picture.load(editor.home.path("window.png")), 15000);
    QCOMPARE(editor.process.state(), QProcess::Running);
    stop(editor.process);
    QCOMPARE(picture.size(), QSize(1580, 960));
    // The monitor shows the demo's first frame over a large area; without the
    // demo that colour is nowhere. It is dark, a few steps from the panels'
    // colours, hence the tight tolerance.
    const int demoPixels = countNear(picture, demoColour, 1);
    if (demo)
        QVERIFY2(demoPixels > 150000, qPrintable(QString::number(demoPixels)));
    else
        QVERIFY2(demoPixels < 100, qPrintable(QString::number(demoPixels)));
    accentPixels[QString::fromLatin1(QTest::currentDataTag())] = countNear(picture, {0x8e, 0xe2, 0xcb, 255}, 4);

    const QString log = QString::fromUtf8(readAll(editor.home.logs() + "/studio.log"));
    const QRegularExpression openLine(QStringLiteral(R"(^\S+ 4 (opening .*)\r$)"), QRegularExpression::MultilineOption);
    QStringList opens;
    for (auto it = openLine.globalMatch(log); it.hasNext();)
        opens << it.next().captured(1);
    QCOMPARE(opens, opened.isEmpty() ? QStringList() : QStringList{opened});
}

void ProgramTest::emptyPanelOnlyWithoutProject()
{
    // The empty project's panel adds its accent button "素材を読み込む" to the
    // header's accent export button.
    QCOMPARE(accentPixels.size(), editorCases().size());
    const int withDemo = accentPixels.at("demo wins over a file");
    for (const EditorCase& row : editorCases()) {
        if (!row.demo)
            QVERIFY2(accentPixels.at(row.tag) > withDemo + 1500,
                     qPrintable(QString("%1: %2, with the demo %3").arg(row.tag).arg(accentPixels.at(row.tag)).arg(withDemo)));
    }
}

void ProgramTest::renderJobRefusesWithoutEditor()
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

void ProgramTest::cleanupTestCase()
{
    for (auto& [tag, editor] : editors) {
        if (editor->process.state() != QProcess::NotRunning)
            stop(editor->process);
    }
}

int main(int argc, char* argv[])
{
    QCoreApplication::setOrganizationName("Vornhelm");
    QCoreApplication::setApplicationName("VornhelmStudio");
    QGuiApplication app(argc, argv);
    ProgramTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_studio.moc"
