/*
 * Runs real Python children through runJobProcess and checks what comes back when they succeed,
 * fail, hang, get cancelled or cannot start, then checks how chooseVideoEncoder picks an encoder.
 * All tests share one job folder, and cancelling works through a marker file in it, so the marker
 * has to be cleared between tests. The elapsed-time checks prove that a child was stopped rather
 * than waited for.
 */
#include "export/jobfolder.h"
#include "export/jobprocess.h"


#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace Studio;

namespace {

// Debian's interpreter: another python3 may come first on the search path.
const QString python = QStringLiteral("/usr/bin/python3");

} // namespace

class TestJobProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this before each test function. Without the removal, the marker left by one
    // cancel test would make the following runs end as cancelled.
    void init()
    {
        QVERIFY(job.isValid());
        QFile::remove(job.filePath("cancel"));
    }

    void succeeds()
    {
        QString error;
        QByteArray output;
        QVERIFY(runJobProcess(python, {"-c", "import sys; print('out'); print('err', file=sys.stderr)"}, job.path(),
                              &error, 10000, &output));
        // Both streams land in the same buffer. Their relative order is left unchecked.
        QVERIFY(output.contains("out"));
        QVERIFY(output.contains("err"));
    }

    void cancelledBeforeTheStart()
    {
        requestJobCancel(job.path());
        // The child's only act is to create this file, so its absence proves that the program
        // never ran.
        const QString marker = job.filePath("started");
        QString error;
        QVERIFY(!runJobProcess(python, {"-c", QStringLiteral("open('%1', 'w')").arg(marker)}, job.path(), &error,
                               10000));
        QCOMPARE(error, QStringLiteral("書き出しを中止しました"));
        QVERIFY(!QFileInfo::exists(marker));
    }

    void cancelledWhileRunning()
    {
        // runJobProcess blocks, so the request has to come from another thread. The path is copied
        // into the lambda, and the 300 ms give the child time to start.
        std::thread canceller([folder = job.path()] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            requestJobCancel(folder);
        });
        QElapsedTimer timer;
        timer.start();
        QString error;
        const bool ok = runJobProcess(python, {"-c", "import time; time.sleep(30)"}, job.path(), &error, 60000);
        // Join before the first check: a failing QVERIFY returns from the function, and destroying
        // a thread that is still joinable ends the whole program.
        canceller.join();
        QVERIFY(!ok);
        QCOMPARE(error, QStringLiteral("書き出しを中止しました"));
        // The child sleeps 30 s and the limit is 60 s, so ending within 5 s can only come from the
        // cancel.
        QVERIFY(timer.elapsed() < 5000);
    }

    void timesOut()
    {
        QElapsedTimer timer;
        timer.start();
        QString error;
        QVERIFY(!runJobProcess(python, {"-c", "import time; time.sleep(30)"}, job.path(), &error, 400));
        QCOMPARE(error, QStringLiteral("処理がタイムアウトしました"));
        QVERIFY(timer.elapsed() < 5000);
    }

    void failureKeepsTheTail()
    {
        // 100000 bytes: "0123456789" ten thousand times, with a marker at the very end.
        QString error;
        QVERIFY(!runJobProcess(python,
                               {"-c", "import sys; sys.stdout.write('0123456789' * 9999 + 'END_OF_IT!'); sys.exit(1)"},
                               job.path(), &error, 10000));
        const QByteArray bytes = error.toUtf8();
        // The error is the last 12000 bytes of the output and nothing else: 11990 bytes of digits,
        // then the 10-byte marker.
        QCOMPARE(bytes.size(), 12000);
        QVERIFY(bytes.endsWith("END_OF_IT!"));
    }

    void keepsTheJsonBlock()
    {
        // 40000 bytes of log, the block, then a short line: all within the tail.
        QByteArray output;
        QString error;
        QVERIFY(runJobProcess(python,
                              {"-c", "import sys; sys.stderr.write('x' * 40000 + '\\n'); "
                                     "print('{\\n \"input_i\" : \"-23.00\"\\n}'); print('done')"},
                              job.path(), &error, 10000, &output));
        QVERIFY(output.size() <= 64000);
        QVERIFY(output.contains("\"input_i\" : \"-23.00\""));
    }

    void programThatCannotStart()
    {
        QString error;
        QVERIFY(!runJobProcess(job.filePath("no-such-program"), {}, job.path(), &error, 10000));
        QVERIFY(!error.isEmpty());
        // A failed start must not read as a cancel by the user.
        QVERIFY(error != QStringLiteral("書き出しを中止しました"));
    }

    void encoderChoice()
    {
        // No hardware and no OpenH264 here: "auto" lands on the software encoder.
        QCOMPARE(chooseVideoEncoder("auto", job.path()), QStringLiteral("libx264"));
        // An encoder asked for by name is not replaced by another one. If it is unavailable, the
        // result is empty.
        QCOMPARE(chooseVideoEncoder("libopenh264", job.path()), QString());
        QCOMPARE(chooseVideoEncoder("mpeg4", job.path()), QStringLiteral("mpeg4"));
        requestJobCancel(job.path());
        QElapsedTimer timer;
        timer.start();
        // A cancelled job also gives an empty name, and quickly.
        QCOMPARE(chooseVideoEncoder("auto", job.path()), QString());
        QVERIFY(timer.elapsed() < 1000);
    }

private:
    // Created once and shared by all the test functions, then deleted along with the test object.
    QTemporaryDir job;
};

QTEST_GUILESS_MAIN(TestJobProcess)
#include "tst_jobprocess.moc"
