// The media-task slot: multi-pass ffmpeg jobs and single processes played by
// the stand-in "ffmpeg", their progress, ends, refusals and cancel, and the
// guards on what a task may remove.
#include "tasks/taskfixtures.h"

#include "platform/childprocess.h"
#include "project/projectfixtures.h"
#include "tasks/mediarunner.h"
#include "tasks/workpaths.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <memory>

using namespace Studio;
using taskfixtures::SearchPath;

namespace {

// A runner with an owner of its own, recording every announced progress and
// every message.
struct Slot {
    Slot()
        : runner(&owner)
    {
        MediaTaskRunner::Services needs;
        // The announcement carries no value, so the progress is read from the runner at that
        // moment. Each call adds an entry, even when the number has not changed.
        needs.changed = [this] { progress << runner.progress(); };
        needs.notify = [this](const QString& text) { told << text; };
        runner.setServices(needs);
    }
    // Declared before runner, which takes its address: members are built in this order and
    // destroyed in reverse, so the owner outlives the runner.
    QObject owner;
    MediaTaskRunner runner;
    QList<double> progress;
    QStringList told;
};

// Progress is often a multiple of a third, which a double cannot hold exactly, so the values are
// compared with a tolerance.
bool containsNear(const QList<double>& values, double expected)
{
    for (double value : values) {
        if (std::abs(value - expected) < 1e-9)
            return true;
    }
    return false;
}

// Lists the recorded values for the failure message, where a plain "not found" would not help.
QString text(const QList<double>& values)
{
    QStringList parts;
    for (double value : values)
        parts << QString::number(value);
    return parts.join(' ');
}

} // namespace

class MediaRunnerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QFileInfo(taskfixtures::standInBin() + "/ffmpeg").isExecutable());
    }

    void jobProgress_data()
    {
        QTest::addColumn<QList<double>>("durations");
        QTest::addColumn<int>("passes");
        QTest::addColumn<int>("pass");
        QTest::addColumn<QString>("line");
        QTest::addColumn<double>("expected");
        // Each pass counts for an equal share whatever its length: progress = (passes done + part
        // of this pass) / passes. 5 s into the second pass is (1 + 5/10) / 3 = 0.5; weighing by
        // seconds would give 15/25 = 0.6.
        const QList<double> three{10, 10, 5};
        QTest::newRow("5 s into the second of 10, 10, 5") << three << 3 << 1 << "out_time_us=5000000" << 0.5;
        // 99 s of 10 is held at one whole pass: (1 + 1) / 3.
        QTest::newRow("past the pass: a whole pass") << three << 3 << 1 << "out_time_us=99000000" << 2.0 / 3;
        QTest::newRow("N/A counts as 0") << three << 3 << 1 << "out_time_us=N/A" << 1.0 / 3;
        QTest::newRow("the last of the three") << three << 3 << 2 << "out_time_us=2500000" << 2.5 / 3;
        // A length of 0 would mean a division by zero; it counts as 1 ms instead, so 1000
        // microseconds fill the pass.
        QTest::newRow("a pass of length 0: 1 ms is all of it") << QList<double>{0} << 1 << 0 << "out_time_us=1000" << 1.0;
        // Pass 1 has no entry in the lengths and is taken as 1 s: (1 + 0.5) / 2 = 0.75.
        QTest::newRow("a pass past the lengths counts 1 s") << QList<double>{10} << 2 << 1 << "out_time_us=500000"
                                                            << 0.75;
    }
    void jobProgress()
    {
        QFETCH(QList<double>, durations);
        QFETCH(int, passes);
        QFETCH(int, pass);
        QFETCH(QString, line);
        QFETCH(double, expected);
        SearchPath path(taskfixtures::standInBin());
        Slot slot;
        const QString output = taskfixtures::workFile(".mkv");
        QList<QStringList> list;
        // Only the pass under test prints a progress line, and the last one writes the output,
        // without which the job would count as failed. Any other pass gets no arguments and simply
        // ends.
        for (int i = 0; i < passes; ++i) {
            QStringList arguments;
            if (i == pass)
                arguments << "say=" + line;
            if (i == passes - 1)
                arguments << "write=" + output;
            list << arguments;
        }
        // A counter instead of a flag, so a second call before the check would show.
        int completed = 0;
        QVERIFY(slot.runner.startJob(list, durations, output, {}, [&] { ++completed; }));
        QVERIFY(slot.runner.busy());
        QTRY_COMPARE(completed, 1);
        // The end sets progress to 1, so the value in question has to be sought among those
        // announced on the way.
        QVERIFY2(containsNear(slot.progress, expected), qPrintable(text(slot.progress)));
        QCOMPARE(slot.runner.progress(), 1.0);
        QCOMPARE(slot.runner.status(), QString("素材の処理が完了しました"));
        QVERIFY(!slot.runner.busy());
        QVERIFY(QFileInfo::exists(output));
        QVERIFY(!QFileInfo::exists(output + ".log")); // success removes the log
        QVERIFY(slot.told.isEmpty());
    }

    void jobFailures_data()
    {
        QTest::addColumn<QString>("last");
        QTest::newRow("a zero-byte output") << "empty";
        QTest::newRow("a non-zero exit") << "exit=1";
        QTest::newRow("a crash") << "crash";
    }
    // The first pass succeeds, so the failure strikes in the middle of a job. It must then clean
    // up, tell the user once and leave the completion callback alone.
    void jobFailures()
    {
        QFETCH(QString, last);
        SearchPath path(taskfixtures::standInBin());
        Slot slot;
        const QString output = taskfixtures::workFile(".mkv");
        const QString folder = taskfixtures::jobFolder();
        // "empty" ends normally but leaves a file of no bytes. The other two write a proper output
        // first, so it is the exit that makes them fail and the file has to be removed all the
        // same.
        const QStringList end = last == "empty" ? QStringList{"empty=" + output}
                                                : QStringList{"write=" + output, "err=broken", last};
        // Set to something other than 0, so the reset checked below can be seen.
        slot.runner.setJobSeconds(4);
        bool completed = false;
        QVERIFY(slot.runner.startJob({{"write=" + output + ".first"}, end}, {1, 1}, output, folder,
                                     [&] { completed = true; }));
        const QString failed = "素材の処理に失敗しました。ログ: " + output + ".log";
        QTRY_COMPARE(slot.runner.status(), failed);
        QCOMPARE(slot.told, QStringList{failed});
        QVERIFY(!completed);
        QVERIFY(!QFileInfo::exists(output));
        QVERIFY(QFileInfo::exists(output + ".log")); // kept and named
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(slot.runner.jobSeconds(), 0.0);
        // The first pass's file is not the output the job was told about, so the test clears it
        // away itself.
        QFile::remove(output + ".first");
    }

    void singleProgress_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<double>("expected"); // -1: the line sets nothing
        // Values outside 0 to 1 are held at the nearer end: 1.7 becomes 1 and -3 becomes 0.
        QTest::newRow("progress 1.7") << "progress 1.7" << 0.0 << 1.0;
        QTest::newRow("progress -3") << "progress -3" << 0.0 << 0.0;
        QTest::newRow("progress 0.25") << "progress 0.25" << 0.0 << 0.25;
        // With 0 job seconds there is nothing to divide by, so the time is ignored. Against 10 s
        // the same line gives 5 / 10 = 0.5.
        QTest::newRow("out_time_us ignored at 0 s") << "out_time_us=5000000" << 0.0 << -1.0;
        QTest::newRow("out_time_us against 10 s") << "out_time_us=5000000" << 10.0 << 0.5;
        QTest::newRow("another line") << "frame=12" << 10.0 << -1.0;
    }
    void singleProgress()
    {
        QFETCH(QString, line);
        QFETCH(double, seconds);
        QFETCH(double, expected);
        Slot slot;
        // Has to be set before the start: the run measures out_time against it and puts it back to
        // 0 at the end.
        slot.runner.setJobSeconds(seconds);
        QByteArray handed;
        QVERIFY(slot.runner.startProcess(taskfixtures::standInBin() + "/ffmpeg", {"say=" + line}, {}, "走っています",
                                         [&](const QByteArray& bytes) { handed = bytes; }));
        QCOMPARE(slot.runner.status(), QString("走っています"));
        QTRY_COMPARE(slot.runner.status(), QString("処理が完了しました"));
        // Announced: the start (0), each line that set a value, the end (1).
        QList<double> expectedList{0.0};
        if (expected >= 0)
            expectedList << expected;
        expectedList << 1.0;
        // The whole list is compared, so an extra announcement fails too. "progress -3" gives 0,
        // 0, 1: a line that sets the same value again is still announced.
        QCOMPARE(slot.progress, expectedList);
        QCOMPARE(handed, (line + "\n\n").toUtf8());
        QCOMPARE(slot.runner.jobSeconds(), 0.0);
    }

    void singleHandsOverItsOutput()
    {
        Slot slot;
        QByteArray handed;
        int calls = 0;
        // No output file: success whatever files exist.
        QVERIFY(slot.runner.startProcess(taskfixtures::standInBin() + "/ffmpeg", {"say=out", "err=warning"}, {}, "x",
                                         [&](const QByteArray& bytes) {
                                             handed = bytes;
                                             ++calls;
                                         }));
        QTRY_COMPARE(calls, 1);
        // Ordinary output and error output arrive in one byte array. A warning on the error output
        // does not make the run a failure.
        QCOMPARE(handed, QByteArray("out\n\nwarning\n"));
        QCOMPARE(slot.runner.progress(), 1.0);
        QVERIFY(slot.told.isEmpty());
    }

    void singleFailsWithTheLastBytes()
    {
        Slot slot;
        const QString output = taskfixtures::workFile("-sdr.mkv");
        // Together with the line feed the noise is 400 + 250 + 9 + 1 = 660 bytes. The last 300
        // hold 260 bytes from the tail and line feed and 40 of the letter a, so the cut falls
        // between single-byte characters.
        const QString tail = QString(250, QChar('b')) + "終わり";
        const QString noise = QString(400, QChar('a')) + tail;
        bool completed = false;
        // The output is written before the bad exit, so there is a file for the runner to remove.
        QVERIFY(slot.runner.startProcess(taskfixtures::standInBin() + "/ffmpeg",
                                         {"write=" + output, "err=" + noise, "exit=3"}, output, "x",
                                         [&](const QByteArray&) { completed = true; }));
        QTRY_VERIFY(slot.runner.status().startsWith("処理に失敗しました："));
        QVERIFY(!completed);
        // The last 300 bytes: the line feed, "終わり" (9 bytes), and the rest of b and a.
        const QByteArray errors = (noise + "\n").toUtf8();
        // The same cut in bytes, not characters; trimmed() drops the line feed at the end.
        const QString expected = "処理に失敗しました：" + QString::fromUtf8(errors.right(300)).trimmed();
        QCOMPARE(slot.runner.status(), expected);
        QCOMPARE(slot.told, QStringList{expected});
        QVERIFY(!QFileInfo::exists(output));
    }

    void busyStartsLeaveTheTaskAlone()
    {
        SearchPath path(taskfixtures::standInBin());
        QTemporaryDir gate;
        Slot slot;
        const QString output = taskfixtures::workFile(".mkv");
        QVERIFY(slot.runner.startJob({{"say=out_time_us=2000000", "await=" + gate.filePath("go"), "write=" + output}},
                                     {10}, output, {}, [] {}));
        QTRY_COMPARE(slot.runner.progress(), 0.2);
        // A text no start would set, so any refused start that touched the status would be
        // noticed. The announcements are counted after it for the same reason.
        slot.runner.setStatus("動いています");
        const int announced = int(slot.progress.size());
        QVERIFY(!slot.runner.startJob({{"write=" + output + "2"}}, {1}, output + "2", {}, [] {}));
        QVERIFY(!slot.runner.startPass({"write=" + output + "2"}, 1, output + "2", [] {}));
        QVERIFY(!slot.runner.startProcess(taskfixtures::standInBin() + "/ffmpeg", {}, {}, "x",
                                          [](const QByteArray&) {}));
        // One refusal each from startJob, startPass and startProcess, in the same words.
        QCOMPARE(slot.told, QStringList(3, "素材の処理が終わるまでお待ちください"));
        QCOMPARE(slot.runner.status(), QString("動いています"));
        QCOMPARE(slot.runner.progress(), 0.2);
        QVERIFY(slot.runner.busy());
        QCOMPARE(int(slot.progress.size()), announced);
        slot.runner.cancel();
        // An empty pass list is refused the same way, running or not.
        QVERIFY(!slot.runner.startJob({}, {}, output, {}, [] {}));
        // The slot is free by now, so it is the empty list that is refused. The status left by the
        // cancel stays.
        QCOMPARE(slot.told.last(), QString("素材の処理が終わるまでお待ちください"));
        QCOMPARE(slot.runner.status(), QString("処理を中止しました"));
    }

    void existingOutputIsRefused()
    {
        SearchPath path(taskfixtures::standInBin());
        Slot slot;
        const QString output = taskfixtures::workFile(".mkv");
        QVERIFY(fixtures::writeAll(output, "not ours"));
        // Run for real, this pass would empty the file. The start has to be refused before the
        // process exists, and the refusal must not remove the file as it would remove a failed
        // run's output.
        QVERIFY(!slot.runner.startPass({"empty=" + output}, 1, output, [] {}));
        QVERIFY(!slot.runner.busy());
        QCOMPARE(slot.told, QStringList{"素材処理を起動できません。ログ: " + output + ".log"});
        QCOMPARE(fixtures::readAll(output), QByteArray("not ours"));
        QVERIFY(!slot.runner.startProcess(taskfixtures::standInBin() + "/ffmpeg", {"empty=" + output}, output, "x",
                                          [](const QByteArray&) {}));
        QCOMPARE(fixtures::readAll(output), QByteArray("not ours"));
    }

    void missingFfmpegCannotStart()
    {
        QTemporaryDir empty;
        // The start has to find no ffmpeg at all, not even one installed on the machine.
        SearchPath path(empty.path(), true);
        Slot slot;
        const QString output = taskfixtures::workFile(".mkv");
        const QString folder = taskfixtures::jobFolder();
        slot.runner.setJobSeconds(3);
        QVERIFY(!slot.runner.startJob({{"write=" + output}}, {1}, output, folder, [] {}));
        const QString failed = "素材処理を起動できません。ログ: " + output + ".log";
        QCOMPARE(slot.runner.status(), failed);
        QCOMPARE(slot.told, QStringList{failed});
        QVERIFY(!slot.runner.busy());
        // The job folder and the job's seconds are cleared even though no process ran, just as
        // after a failed run.
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(slot.runner.jobSeconds(), 0.0);

        slot.runner.presetStatus("準備中");
        // A single process has no log to name, so the message gives the program that could not be
        // started.
        QVERIFY(!slot.runner.startProcess(empty.filePath("ffmpeg"), {}, {}, "変換中", [](const QByteArray&) {}));
        QCOMPARE(slot.told.last(), "処理を開始できませんでした：" + empty.filePath("ffmpeg"));
        QVERIFY(!slot.runner.busy());
    }

    void cancelEndsTheWholeGroup()
    {
        SearchPath path(taskfixtures::standInBin());
        QTemporaryDir gate;
        Slot slot;
        const QString output = taskfixtures::workFile(".mkv");
        const QString folder = taskfixtures::jobFolder();
        // The job folder is not empty, so removing it has to take its contents along.
        QVERIFY(fixtures::writeAll(folder + "/0.mkv", "segment"));
        bool completed = false;
        // Reports 1 s, starts a child that leaves its process id beside the output, reports 2 s
        // and waits. The 3 s would be reported only if the run got past the gate.
        QVERIFY(slot.runner.startJob({{"say=out_time_us=1000000", "child=" + output, "say=out_time_us=2000000",
                                       "await=" + gate.filePath("go"), "say=out_time_us=3000000"}},
                                     {10}, output, folder, [&] { completed = true; }));
        QTRY_COMPARE(slot.runner.progress(), 0.2);
        // Progress 0.2 comes after the child was started, but the child writes its id in its own
        // time, so the file is waited for separately.
        QTRY_VERIFY(QFileInfo::exists(output + ".pid"));
        const long long group = slot.runner.processGroup();
        QVERIFY(group > 0);
        const pid_t grandchild = pid_t(fixtures::readAll(output + ".pid").toLongLong());
        QVERIFY(grandchild > 0);
        // The child ffmpeg started is in the same process group, so a signal to the group reaches
        // it as well; ending ffmpeg alone would leave it writing.
        QCOMPARE(getpgid(grandchild), pid_t(group));

        slot.runner.cancel();
        QCOMPARE(slot.runner.status(), QString("処理を中止しました"));
        QVERIFY(!slot.runner.busy());
        // A negative id means the whole group, and signal 0 sends nothing but reports whether
        // anyone is there. ESRCH straight after cancel() means that it returns with no process of
        // the group left.
        QCOMPARE(kill(-pid_t(group), 0), -1);
        QCOMPARE(errno, ESRCH);
        QVERIFY(!QFileInfo::exists(output));
        QVERIFY(!QFileInfo::exists(folder));
        // Nothing of the run speaks up later, and nothing writes the output again.
        QVERIFY(fixtures::writeAll(gate.filePath("go"), "1"));
        // With the gate open, any survivor would now print its 3 s and carry on; 300 ms gives it
        // time to show.
        const int announced = int(slot.progress.size());
        QTest::qWait(300);
        // Carries out pending deleteLater() calls now, so a late signal from the old process
        // objects would still fall inside the test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(slot.runner.status(), QString("処理を中止しました"));
        QCOMPARE(int(slot.progress.size()), announced);
        QVERIFY(!completed);
        QVERIFY(!QFileInfo::exists(output));
        // A cancel is the user's own doing: it changes the status but sends no message.
        QVERIFY(slot.told.isEmpty());
        QFile::remove(output + ".pid");
        QFile::remove(output + ".log");
    }

    void cancelWhenIdleDoesNothing()
    {
        Slot slot;
        // Without a task there is nothing to stop, so neither the status nor an announcement may
        // suggest that something was.
        slot.runner.cancel();
        QVERIFY(slot.runner.status().isEmpty());
        QVERIFY(slot.progress.isEmpty());
    }

    void loadingAProjectCancelsTheTask()
    {
        SearchPath path(taskfixtures::standInBin());
        QTemporaryDir gate;
        auto project = fixtures::newProject();
        MediaTaskRunner& runner = project->tasks().runner();
        const QString output = taskfixtures::workFile(".mkv");
        QVERIFY(runner.startPass({"say=progress", "await=" + gate.filePath("go"), "write=" + output}, 1, output,
                                 [] {}));
        QVERIFY(project->mediaBusy());
        // Read after the task has started. The later count of exactly one more shows that neither
        // the task nor save() moves the generation, while load() does.
        const int generation = project->editSession().documentGeneration();
        const QString file = gate.filePath("other.vstudio");
        QVERIFY(project->save(file));
        QVERIFY(project->load(file));
        QVERIFY(!project->mediaBusy());
        QCOMPARE(project->mediaStatusText(), QString("処理を中止しました"));
        QCOMPARE(project->editSession().documentGeneration(), generation + 1);
        // A new project counts as another document as well and moves the generation on by one.
        project->newProject();
        QCOMPARE(project->editSession().documentGeneration(), generation + 2);
    }
};

QTEST_MAIN(MediaRunnerTest)
#include "tst_mediarunner.moc"
