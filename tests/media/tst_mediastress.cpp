/*
 * Builds four short videos in which every frame carries a readable number, then sets one changing
 * thread and six requesting threads on a shared MediaStore. The changing thread renames fresh
 * copies over the files and updates the store and the test's own record under one mutex.
 * Requesting threads read that record before and after each unlocked frame call, and compare the
 * number in the picture only if the record's version stayed the same. After the run all threads
 * are joined, and each asset is read again with nothing else running.
 */
#include "media/mediastore.h"
#include "platform/hwdecode.h"

#include "media/mediafixtures.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

using namespace Studio;
using namespace MediaFixtures;

namespace {

constexpr int assetCount = 10;
constexpr int contentCount = 4;
constexpr int frameCount = 90;
// Must stay above frameCount so that a code names both content and frame without overlap: content
// 2 at frame 17 reads 2 * 4096 + 17 = 8209, which no other pair gives.
constexpr int markStep = 4096;
constexpr int runMilliseconds = 2500;

double at(int frameNumber)
{
    // Aims a fifth of a frame past the frame's start, so floating-point error cannot tip the time
    // into the frame before: frame 17 gives 17.2 / 30 s, which is still frame 17 at 30 fps.
    return (frameNumber + 0.2) / 30.0;
}

QString assetId(int i)
{
    return QStringLiteral("asset%1").arg(i);
}

} // namespace

// Many threads ask for frames of ten assets while another changes their paths and
// replaces their files in place (with an invalidation, as after an outside edit).
// A request during which its asset did not change must show the asset's current
// file at the right frame; afterwards no stale picture may be left in the cache.
class TestMediaStress : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    std::atomic<int> staged{0};

    QString content(int c) const { return dir.filePath(QStringLiteral("content%1.mp4").arg(c)); }
    QString slot(int asset, int s) const { return dir.filePath(QStringLiteral("asset%1-%2.mp4").arg(asset).arg(s)); }

    // A fresh copy of a content file, ready to be renamed into place.
    QString stage(int c)
    {
        // The counter gives each copy a name of its own, which matters because QFile::copy refuses
        // to write over an existing file.
        const QString path = dir.filePath(QStringLiteral("staged%1.mp4").arg(++staged));
        QFile::copy(content(c), path);
        return path;
    }

    static bool moveOver(const QString& from, const QString& to)
    {
        // std::rename replaces an existing target on POSIX systems, where QFile::rename would
        // refuse. The encoded names are temporaries that live until the call returns.
        return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        av_log_set_level(AV_LOG_FATAL);
        platform::forceHardwareDeviceFailure(true);
        for (int c = 1; c <= contentCount; ++c) {
            // An empty string means success; otherwise it holds the error text. Contents are
            // numbered from 1, so the lowest code is 4096.
            const QString e = codedVideo(content(c), frameCount, 30, 15, c * markStep);
            QVERIFY2(e.isEmpty(), qPrintable(e));
        }
    }

    void concurrentRequestsAndChanges()
    {
        auto store = std::make_shared<MediaStore>();

        // The test's own record of what each asset shows, changed together with the store.
        QMutex modelLock;
        QString paths[assetCount];
        int marks[assetCount];
        int versions[assetCount] = {};
        for (int i = 0; i < assetCount; ++i) {
            // Ten assets share four contents: assets 0, 4 and 8 all begin with content 1.
            const int c = 1 + i % contentCount;
            QVERIFY(QFile::copy(content(c), slot(i, 0)));
            paths[i] = slot(i, 0);
            marks[i] = c * markStep;
            store->setPath(assetId(i), paths[i]);
        }

        QElapsedTimer clock;
        clock.start();
        std::atomic<bool> stop{false};
        std::atomic<int> requests{0};
        std::atomic<int> checked{0};
        std::atomic<int> changes{0};
        std::atomic<int> finished{0};
        QMutex failureLock;
        QStringList failures;
        // Threads report through this because QVERIFY would only return from their lambda and skip
        // the finished count. Only the first ten messages are kept. The changing thread calls it
        // while holding modelLock, so modelLock must not be taken while failureLock is held.
        const auto fail = [&](const QString& text) {
            QMutexLocker lock(&failureLock);
            if (failures.size() < 10)
                failures << text;
        };

        std::vector<std::thread> threads;
        threads.emplace_back([&] {
            std::mt19937 random(7);
            while (!stop) {
                const int i = int(random() % assetCount);
                const int action = int(random() % 3);
                const int c = 1 + int(random() % contentCount);
                // Staged before the lock is taken, so the slow copy does not hold up the
                // requesting threads.
                const QString fresh = action < 2 ? stage(c) : QString();
                {
                    QMutexLocker lock(&modelLock);
                    if (action == 0) {
                        // Swaps between two slots, so a path comes back later with different
                        // content behind it. No invalidate follows here: setPath alone has to be
                        // enough.
                        const QString other = paths[i] == slot(i, 0) ? slot(i, 1) : slot(i, 0);
                        if (!moveOver(fresh, other))
                            fail("cannot move a file into place");
                        store->setPath(assetId(i), other);
                        paths[i] = other;
                    } else if (action == 1) {
                        if (!moveOver(fresh, paths[i]))
                            fail("cannot replace a file in place");
                        store->invalidate(assetId(i));
                    } else {
                        // Sets the same path again. The version stays as it is, so requests
                        // running meanwhile are still checked.
                        store->setPath(assetId(i), paths[i]);
                    }
                    if (action < 2) {
                        marks[i] = c * markStep;
                        // Goes up even when the new content equals the old one.
                        ++versions[i];
                        ++changes;
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
            ++finished;
        });
        for (int t = 0; t < 6; ++t) {
            threads.emplace_back([&, t] {
                std::mt19937 random(100 + t);
                while (!stop) {
                    const int i = int(random() % assetCount);
                    const int k = int(random() % frameCount);
                    const int width = random() % 2 ? 160 : 80;
                    int version = 0;
                    int mark = 0;
                    {
                        QMutexLocker lock(&modelLock);
                        version = versions[i];
                        mark = marks[i];
                    }
                    // Called without the lock, so requests overlap each other and the changes.
                    const QImage picture = store->frame(assetId(i), at(k), width);
                    bool unchanged = false;
                    {
                        QMutexLocker lock(&modelLock);
                        // A change still under way holds the lock, so this waits for it and then
                        // sees the higher version.
                        unchanged = versions[i] == version;
                    }
                    ++requests;
                    if (picture.isNull()) {
                        fail("null picture");
                    } else if (unchanged) {
                        ++checked;
                        const int code = readCode(picture);
                        if (code != mark + k)
                            fail(QStringLiteral("%1 at frame %2 width %3: code %4, expected %5 (%6)")
                                     .arg(assetId(i)).arg(k).arg(width).arg(code).arg(mark + k)
                                     .arg(store->lastError()));
                    }
                }
                ++finished;
            });
        }

        while (clock.elapsed() < runMilliseconds)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop = true;
        QElapsedTimer drain;
        drain.start();
        // std::thread::join has no time limit, so the finished count is polled first. A stuck
        // thread then ends in an abort instead of a hang.
        while (finished < int(threads.size()) && drain.elapsed() < 60000)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (finished < int(threads.size())) {
            qCritical("requests did not finish within a minute: deadlock");
            std::abort();
        }
        for (std::thread& thread : threads)
            thread.join();

        qInfo("%d requests, %d checked, %d changes", int(requests), int(checked), int(changes));
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
        // Guards against a run that passes because almost nothing was compared or changed.
        QVERIFY(checked > 50);
        QVERIFY(changes > 20);

        // Nothing stale left behind: every cached or decoded picture is of the current file.
        for (int i = 0; i < assetCount; ++i) {
            // Takes in the first and the last frame. The record is read without the lock here, as
            // the threads have been joined.
            for (int k : {0, 17, 45, 89}) {
                for (int width : {80, 160})
                    QCOMPARE(readCode(store->frame(assetId(i), at(k), width)), marks[i] + k);
            }
        }
        QCOMPARE(store->lastError(), QString());
    }
};

QTEST_MAIN(TestMediaStress)
#include "tst_mediastress.moc"
