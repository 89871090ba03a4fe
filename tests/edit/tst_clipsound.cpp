// The sound services of the timeline on media made by ffmpeg: an asset's
// envelope, and multicam synchronised by sound, with one click over low noise
// at 10 s in angle 0 and at 8 s in angle 1.

#include "edit/timelinefixtures.h"
#include "media/audioanalyzer.h"
#include "media/envelope.h"
#include "media/mediafixtures.h"
#include "project/projectfixtures.h"

#include <QTemporaryDir>
#include <QTest>

#include <tuple>

using namespace Studio;
using namespace timelinefixtures;

namespace {

// A 20 ms click at `at` seconds over low noise of its own, muxed with testsrc2.
QString clapVideo(const QString& path, double seconds, double at, int seed)
{
    // The noise stays within 0.005 of zero and the click adds 0.9 for 20 ms, so the click stands
    // far above the rest of the envelope and gives the synchronisation one clear mark.
    const QString sound =
        QStringLiteral("aevalsrc='0.01*(random(%1)-0.5)+if(between(t,%2,%3),0.9,0)':s=48000:d=%4")
            .arg(seed)
            .arg(at)
            .arg(at + 0.02)
            .arg(seconds);
    // Returns what the fixture's run reports, which callers take as an error unless it is empty.
    return MediaFixtures::run({"-f", "lavfi", "-i", QStringLiteral("testsrc2=size=160x90:rate=30:d=%1").arg(seconds),
                               "-f", "lavfi", "-i", sound, "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                               "yuv420p", "-c:a", "aac", "-b:a", "128k", "-shortest", path});
}

// Without sound the hasAudio key is left out, not set to false. That absence is what
// envelopeOfAnAsset relies on for its "silent" asset.
QJsonObject asset(const QString& id, const QString& path, double seconds, bool sound, const char* type = "video")
{
    QJsonObject made{{"id", id}, {"type", type}, {"name", id}, {"path", path}, {"duration", seconds}};
    if (sound)
        made["hasAudio"] = true;
    return made;
}

} // namespace

// The media files are made once, before the first test, in a directory that lasts as long as the
// test object. The tests then refer to them by path from the assets of their own projects, so no
// test may alter a file that a later one reads.
class TestClipSound : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    QString file(const char* name) const { return dir.filePath(QLatin1String(name)); }

private Q_SLOTS:
    // Qt Test calls this once before the tests. If ffmpeg fails, its own text becomes the failure
    // message and the remaining tests do not run.
    void initTestCase()
    {
        fixtures::setIdentity();
        QVERIFY(dir.isValid());
        // The clicks lie 2 s apart in source time, which is the shift multicamBySound expects to
        // find.
        for (const auto& [name, seconds, at, seed] :
             {std::tuple{"angle0.mp4", 20.0, 10.0, 1}, std::tuple{"angle1.mp4", 18.0, 8.0, 2}}) {
            const QString e = clapVideo(file(name), seconds, at, seed);
            QVERIFY2(e.isEmpty(), qPrintable(e));
        }
        // Both files hold the same tone. The second exists so that the request without waiting
        // meets a file whose envelope no earlier call has asked for.
        for (const char* name : {"tone.wav", "later.wav"}) {
            const QString e = MediaFixtures::run(
                {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=2", file(name)});
            QVERIFY2(e.isEmpty(), qPrintable(e));
        }
        const QString e = MediaFixtures::run({"-f", "lavfi", "-i", "testsrc2=size=64x36", "-frames:v", "1",
                                              file("still.png")});
        QVERIFY2(e.isEmpty(), qPrintable(e));
    }

    void envelopeOfAnAsset()
    {
        std::unique_ptr<Project> project = fixtures::newProject();
        fixtures::setDocumentKey(project->editSession(), "assets",
                                 QJsonArray{asset("tone", file("tone.wav"), 2, true, "audio"),
                                            asset("later", file("later.wav"), 2, true, "audio"),
                                            asset("still", file("still.png"), 0, false, "image"),
                                            asset("silent", file("tone.wav"), 2, false, "audio")});
        // A still image and an id the document does not know both yield no envelope, even when the
        // caller is ready to wait.
        QVERIFY(!project->envelopeForAsset("still", true));
        QVERIFY(!project->envelopeForAsset("nothing", true));
        // An asset without sound is not looked at, whatever its file holds.
        QVERIFY(!project->envelopeForAsset("silent", true));

        const std::shared_ptr<const Envelope> tone = project->envelopeForAsset("tone", true);
        QVERIFY(tone);
        // Two seconds at 100 values a second make 200.
        QCOMPARE(tone->rms.size(), 200);
        QCOMPARE(tone->rate, 100.0);
        // ffmpeg's sine has an amplitude of 1/8.
        QVERIFY(std::abs(tone->rms.at(100) - 0.125f / std::sqrt(2.f)) < 0.01f);

        // Without waiting: nothing now, the envelope once the analyser says so.
        QStringList announced;
        // As context of the connection, the receiver makes the queued lambda run in this thread's
        // event loop. It is declared after the list, so it is destroyed first and takes the
        // connection with it while the list still exists.
        QObject receiver;
        connect(AudioAnalyzer::instance(), &AudioAnalyzer::ready, &receiver,
                [&](const QString& path) { announced.append(path); }, Qt::QueuedConnection);
        // The signal is connected before this request, since it is the request that starts the
        // analysis and the answer could otherwise be missed.
        QVERIFY(!project->envelopeForAsset("later", false));
        // Waits with the event loop running, which the queued connection needs in order to
        // deliver. The 20 s are an upper limit, not a fixed delay.
        QTRY_VERIFY_WITH_TIMEOUT(announced.contains(file("later.wav")), 20000);
        const std::shared_ptr<const Envelope> later = project->envelopeForAsset("later", false);
        QVERIFY(later);
        QCOMPARE(later->rms.size(), 200);
    }

    // Both modes must reach the same result: "auto" has to choose the sound here, although the
    // clips' positions offer another answer.
    void multicamBySound_data()
    {
        QTest::addColumn<QString>("sync");
        QTest::newRow("audio") << "audio";
        QTest::newRow("auto") << "auto";
    }
    void multicamBySound()
    {
        QFETCH(QString, sync);
        Bench b;
        fixtures::setDocumentKey(b.session, "assets",
                                 QJsonArray{asset("a0", file("angle0.mp4"), 20, true), asset("a1", file("angle1.mp4"), 18, true)});
        // Their placement would say angle 1 starts 30 s later.
        b.setClips({clip("c0", "video", 0, 0, 300, {{"assetId", "a0"}}),
                    clip("c1", "video", 1, 900, 300, {{"assetId", "a1"}})});
        b.select("c0", {"c1"});
        QVERIFY(b.timeline.createMulticam(sync));
        QCOMPARE(b.session.message(),
                 QString("2アングルのマルチカムを作成しました（音声で同期）。再生しながら1〜2キーで切り替えます"));
        // The new multicam clip is selected once it has been made, and its compositionId leads to
        // the composition that holds the angles.
        const QJsonObject holder = b.session.selectedClip();
        const QJsonArray clips = b.session.document()["compositions"][holder["compositionId"].toString()]["clips"]
                                     .toArray();
        QCOMPARE(clips.size(), 4);
        QCOMPARE(clips.at(1).toObject().value("assetId").toString(), QString("a0"));
        QCOMPARE(clips.at(1).toObject().value("start").toInt(), 0);
        QCOMPARE(clips.at(3).toObject().value("assetId").toString(), QString("a1"));
        // The click comes at 10 s in angle 0 and at 8 s in angle 1, so angle 1 has to start 2 s
        // later: 60 frames at 30 fps, not the 900 of its old placement.
        QCOMPARE(clips.at(3).toObject().value("start").toInt(), 60);
        QCOMPARE(clips.at(2).toObject().value("start").toInt(), 60);
        QCOMPARE(holder.value("sourceIn").toDouble(), 0.0);
    }
};

QTEST_MAIN(TestClipSound)
#include "tst_clipsound.moc"
