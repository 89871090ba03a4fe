/*
 * Checks how a command line becomes start-up settings and how a stored media back end name is
 * resolved. Each test is a pair: the _data function fills a table, and Qt Test runs the function
 * of the same name once per row, where QFETCH reads the columns by name and type. The rows share
 * no state, so they can be added or moved freely. The main function creates no GUI application, so
 * the tests need no display.
 */
#include "app/arguments.h"
#include "media/mediabackend.h"

#include <QTest>

using namespace Studio;

class ArgumentsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsCommandLine_data();
    void readsCommandLine();
    void mapsMediaBackend_data();
    void mapsMediaBackend();
};

void ArgumentsTest::readsCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("worker");
    QTest::addColumn<QString>("jobFolder");
    QTest::addColumn<bool>("demo");
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("screenshot");

    // A null string stands for "not given". QCOMPARE takes null and empty strings as equal, so the
    // rows do not tell one from the other.
    const QString none;
    QTest::newRow("nothing") << QStringList{"studio"} << false << none << false << none << none;
    QTest::newRow("no program name") << QStringList{} << false << none << false << none << none;
    QTest::newRow("unknown arguments") << QStringList{"studio", "--bogus", "-x", "notes.txt", "--DEMO"} << false
                                       << none << false << none << none;
    QTest::newRow("render job") << QStringList{"studio", "--render-job", "/jobs/a"} << true << "/jobs/a" << false
                                << none << none;
    QTest::newRow("render job takes the first") << QStringList{"studio", "--render-job", "a", "--render-job", "b"}
                                                << true << "a" << false << none << none;
    // The flag has no value behind it, so it is dropped as a whole and the project named before it
    // still opens.
    QTest::newRow("render job last starts the editor") << QStringList{"studio", "x.vstudio", "--render-job"}
                                                       << false << none << false << "x.vstudio" << none;
    // An empty folder still counts as a value: worker is true although jobFolder is empty, so a
    // caller has to look at the flag and not at the folder.
    QTest::newRow("render job with an empty folder") << QStringList{"studio", "--render-job", ""} << true << ""
                                                     << false << none << none;
    QTest::newRow("render job case-sensitive") << QStringList{"studio", "--Render-Job", "a"} << false << none
                                               << false << none << none;
    // The project is dropped even though it comes first; the order of the two arguments does not
    // matter here.
    QTest::newRow("demo wins over a file") << QStringList{"studio", "x.vstudio", "--demo"} << false << none << true
                                           << none << none;
    QTest::newRow("upper-case ending opens") << QStringList{"studio", "A.VSTUDIO"} << false << none << false
                                             << "A.VSTUDIO" << none;
    QTest::newRow("only the first project") << QStringList{"studio", "first.vstudio", "second.vstudio"} << false
                                            << none << false << "first.vstudio" << none;
    // The first entry is skipped whatever its ending, so b.vstudio counts as the first project.
    QTest::newRow("program name is no project") << QStringList{"tool.vstudio", "b.vstudio"} << false << none
                                                << false << "b.vstudio" << none;
    QTest::newRow("ending must be last") << QStringList{"studio", "a.vstudio.bak", "film.vstudio"} << false << none
                                         << false << "film.vstudio" << none;
    QTest::newRow("screenshot") << QStringList{"studio", "--screenshot", "shot.png", "--screenshot", "b.png"}
                                << false << none << false << none << "shot.png";
    QTest::newRow("screenshot last is ignored") << QStringList{"studio", "--screenshot"} << false << none << false
                                                << none << none;
    QTest::newRow("everything") << QStringList{"studio", "--screenshot", "s.png", "--demo", "p.vstudio"} << false
                                << none << true << none << "s.png";
}

void ArgumentsTest::readsCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, worker);
    QFETCH(QString, jobFolder);
    QFETCH(bool, demo);
    QFETCH(QString, project);
    QFETCH(QString, screenshot);

    const StartupArguments read = readArguments(arguments);
    QCOMPARE(read.renderWorker, worker);
    QCOMPARE(read.renderJobFolder, jobFolder);
    QCOMPARE(read.demo, demo);
    QCOMPARE(read.projectFile, project);
    // The table has no column for the screenshot flag. It is derived from the file name, so the
    // flag must be set exactly when a file was read.
    QCOMPARE(read.screenshot, !screenshot.isEmpty());
    QCOMPARE(read.screenshotFile, screenshot);
}

void ArgumentsTest::mapsMediaBackend_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("normalized");

    QTest::newRow("windows") << "windows" << "windows";
    // Only the exact lower-case spelling keeps its name; here the capital W alone leads to ffmpeg.
    QTest::newRow("capital W") << "Windows" << "ffmpeg";
    QTest::newRow("absent") << QString() << "ffmpeg";
    QTest::newRow("ffmpeg") << "ffmpeg" << "ffmpeg";
    QTest::newRow("gstreamer") << "gstreamer" << "ffmpeg";
}

void ArgumentsTest::mapsMediaBackend()
{
    QFETCH(QString, stored);
    QFETCH(QString, normalized);
    QCOMPARE(normalizedMediaBackend(stored), normalized);
    // There is no "windows" back end on this platform: everything plays through ffmpeg.
    QCOMPARE(platformMediaBackend(stored), QStringLiteral("ffmpeg"));
    // A name is offered when it normalizes to ffmpeg: "gstreamer" does and is offered, while
    // "windows" stays "windows" and is not.
    QCOMPARE(platformOffersMediaBackend(stored), normalized == QLatin1String("ffmpeg"));
}

QTEST_GUILESS_MAIN(ArgumentsTest)
#include "tst_arguments.moc"
