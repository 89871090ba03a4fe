// Multicam: angles gathered into one nested composition synchronised by
// placement or by sound, the correlation that finds the sound's offset, angle
// switching at the playhead and the angle viewer's reading.

#include "edit/audiosync.h"
#include "edit/timelinefixtures.h"
#include "media/envelope.h"

#include <QTest>

#include <cmath>

using namespace Studio;
using namespace timelinefixtures;

// QTest::addColumn and QFETCH store column values through Qt's meta-type system, and
// syncOffset_data() has Envelope columns. The macro has to stand at global scope, hence the
// qualified name and the place before the anonymous namespace.
Q_DECLARE_METATYPE(Studio::Envelope)

namespace {

// The messages are compared character for character, so a change of wording in the timeline code
// has to be repeated here. This one is expected for one clip, for one clip plus a title, and for
// ten clips.
const QString kCount = QStringLiteral("マルチカムにする動画クリップを2〜9個選択してください");
const QString kLocked = QStringLiteral("トラックがロックされています");
const QString kPlacement =
    QStringLiteral("2アングルのマルチカムを作成しました（配置位置で同期）。再生しながら1〜2キーで切り替えます");

// Angle 0 ("c1", with sound) at 2 s from source 1 s on track 0; angle 1
// ("c2", silent) at 5 s from source 0 on track 1.
QList<QJsonObject> twoAngles()
{
    // The list deliberately starts with c2, the later clip, so that angle order can't come from
    // list order. Tests that edit the list rely on this: clips[0] is c2 on track 1 and clips[1] is
    // c1 on track 0. At 30 frames a second, 150 and 60 are the 5 s and 2 s named above.
    return {clip("c2", "video", 1, 150, 90, {{"assetId", "mute"}, {"sourceIn", 0.0}}),
            clip("c1", "video", 0, 60, 90, {{"sourceIn", 1.0}})};
}

QJsonObject multicamComposition(const Bench& b)
{
    // Relies on the multicam clip still being selected, as createMulticam() leaves it. With
    // another selection the lookups yield an empty object, and the callers' comparisons fail
    // instead of crashing.
    const QJsonObject holder = b.session.selectedClip();
    return b.session.document().value("compositions").toObject().value(holder.value("compositionId").toString())
        .toObject();
}

// RMS values as an envelope; its own rate is never read.
Envelope envelopeOf(const QList<float>& rms)
{
    Envelope envelope;
    // Deliberately at odds with the 100 values a second behind the duration below. A result based
    // on this rate would come out doubled: 200 values would be 4 s instead of the expected 2 s.
    envelope.rate = 50;
    envelope.rms = rms;
    envelope.peak = rms;
    envelope.duration = rms.size() / 100.0;
    return envelope;
}

// An outline of n values with clicks at the given indices over low noise of
// its own (seed), as two microphones would hear one event.
Envelope outline(int n, const QList<int>& clicks, quint32 seed = 1)
{
    QList<float> values(n);
    for (int i = 0; i < n; ++i) {
        // A linear congruential step; the unsigned 32-bit product wraps, so a seed gives the same
        // noise on every run. The top 24 bits fit a float exactly and scale to 0..1, which keeps
        // the noise between 0.01 and 0.015.
        seed = seed * 1664525u + 1013904223u;
        values[i] = 0.01f + 0.005f * float(seed >> 8) / float(1u << 24);
    }
    for (const int at : clicks) {
        // Each click is five values wide, 0.6, 0.8, 1.0, 0.8, 0.6, and replaces the noise. The
        // bounds check cuts off a click that lies near either end of the outline.
        for (int k = -2; k <= 2; ++k) {
            if (at + k >= 0 && at + k < n)
                values[at + k] = 1.0f - 0.2f * float(std::abs(k));
        }
    }
    return envelopeOf(values);
}

// A four-angle multicam clip on track 0 from frame 0, 300 frames, selected.
void fourAngles(Bench& b)
{
    QList<QJsonObject> clips;
    // The first three clips lie at frame 0 on tracks 0 to 2. The fourth follows c2 on track 2 at
    // frame 300, because two clips can't share the same stretch of a track.
    for (int i = 0; i < 4; ++i)
        clips.append(clip(QString("c%1").arg(i), "video", i < 3 ? i : 2, i < 3 ? 0 : 300, 300,
                          {{"assetId", "mute"}}));
    b.setClips(clips);
    b.select("c0", {"c1", "c2", "c3"});
    // On failure QVERIFY returns from this helper alone; the calling test runs on and fails at its
    // own checks.
    QVERIFY(b.timeline.createMulticam("start"));
}

} // namespace

// Each slot builds its own Bench or envelopes, so the tests share no state and can run singly.
// Slots ending in _data fill the table for the slot of the same name, which then runs once for
// each row. The timeline tests drive createMulticam(), switchAngle() and multicamView() and then
// read the document, selection and message; the offset tests call audioSyncOffset() directly on
// made-up outlines.
class TestMulticam : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refusals_data()
    {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");
        QTest::newRow("one video") << QStringList{"c1"} << "" << kCount;
        QTest::newRow("one video and a title") << QStringList{"c1", "t"} << "" << kCount;
        QTest::newRow("ten videos") << QStringList{"c1", "c2", "v3", "v4", "v5", "v6", "v7", "v8", "v9", "v10"}
                                    << "" << kCount;
        // Two obstacles at once fix the order of the checks: the time remap has to be reported,
        // not the lock. The parent row below does the same for a parent binding.
        QTest::newRow("a time remap before a lock") << QStringList{"c1", "c2"} << "remap+lock"
                                                    << "時間カーブを解除してからマルチカムを作成してください。";
        QTest::newRow("a parent binding before a lock")
            << QStringList{"c1", "c2"} << "parent+lock"
            << "親子付けした動画は、親を解除するか書き出した映像を使ってマルチカムを作成してください。";
        QTest::newRow("an angle on a locked track") << QStringList{"c1", "c2"} << "lock1" << kLocked;
        // The title is no angle, but it would be removed with the selection, so the lock on its
        // track is enough to refuse.
        QTest::newRow("a selected title on a locked track") << QStringList{"c1", "c2", "t"} << "lock2" << kLocked;
        // The locked track holds just the sound linked to c1, which isn't selected itself. It
        // would leave with its angle, so its lock counts too.
        QTest::newRow("a partner on a locked track") << QStringList{"c1", "c2"} << "partner" << kLocked;
    }
    void refusals()
    {
        QFETCH(QStringList, selected);
        QFETCH(QString, change);
        QFETCH(QString, message);
        QList<QJsonObject> clips = twoAngles();
        clips.append(clip("t", "text", 2, 0, 30));
        // Spare videos for the ten-clip row, v3 at frame 600 up to v10 at 1300. They are 90 frames
        // long and 100 apart, so they don't overlap each other or c1.
        for (int i = 3; i <= 10; ++i)
            clips.append(clip(QString("v%1").arg(i), "video", 0, 300 + 100 * i, 90));
        if (change.startsWith("remap"))
            clips[0]["timeRemap"] = QJsonArray{QJsonObject{{"frame", 0}, {"seconds", 0}}};
        if (change.startsWith("parent"))
            clips[0]["parentBinding"] = QJsonObject{{"clipId", "t"}};
        if (change == QLatin1String("partner")) {
            clips[1]["linkId"] = "l";
            clips.append(clip("s", "audio", 3, 60, 90, {{"linkId", "l"}}));
        }
        Bench b(clips);
        // The suffix matches "remap+lock" and "parent+lock" but not "lock1", which is therefore
        // named separately. Track 1 holds c2, the same clip that carries the remap or the binding.
        if (change.endsWith("lock") || change == QLatin1String("lock1"))
            b.lock(1);
        if (change == QLatin1String("lock2"))
            b.lock(2);
        if (change == QLatin1String("partner"))
            b.lock(3);
        b.select(selected.first(), selected.mid(1));
        // A refusal has to leave the document as it was and keep the first clip selected, so both
        // are compared after the call.
        const QString before = b.compact();
        QVERIFY(!b.timeline.createMulticam("auto"));
        QCOMPARE(b.session.message(), message);
        QCOMPARE(b.compact(), before);
        QCOMPARE(b.session.selectedId(), selected.first());
    }

    void placementKeepsTheAnglesApart()
    {
        Bench b(twoAngles() + QList<QJsonObject>{clip("t", "text", 2, 0, 30)});
        // c2 is the main selection, yet c1 is expected as angle 0 below: the numbering doesn't
        // follow the order of selection.
        b.select("c2", {"c1", "t"});
        QVERIFY(b.timeline.createMulticam("start"));
        QCOMPARE(b.session.message(), kPlacement);

        // The title went with the selection; one composition clip took its place.
        QCOMPARE(b.clips().size(), 1);
        const QJsonObject holder = b.session.selectedClip();
        QCOMPARE(b.session.selectedIds(), QStringList{holder.value("id").toString()});
        QCOMPARE(holder.value("type").toString(), QString("composition"));
        QCOMPARE(holder.value("name").toString(), QString("マルチカム（2アングル）"));
        QCOMPARE(holder.value("track").toInt(), 0);
        QCOMPARE(holder.value("start").toInt(), 60);
        QCOMPARE(holder.value("duration").toInt(), 90);
        // Composition time equals the source time of angle 0. The holder starts where c1 did, at
        // frame 60, and c1 showed its source from 1 s there, so the composition is entered at 1 s.
        QCOMPARE(holder.value("sourceIn").toDouble(), 1.0);
        QCOMPARE(holder.value("multicam").toObject(), (QJsonObject{{"angle", 0}, {"audio", 0}}));

        const QJsonObject multicam = multicamComposition(b);
        QCOMPARE(multicam.value("name").toString(), QString("マルチカム（2アングル）"));
        QCOMPARE(multicam.value("multicamAngles").toInt(), 2);
        // Angle 1 starts at composition frame 120 and runs for 300 frames, which gives 420. The
        // angles are laid in at full source length, not at the 90 frames they were trimmed to.
        QCOMPARE(multicam.value("duration").toInt(), 420);
        QCOMPARE(multicam.value("id").toString(), holder.value("compositionId").toString());
        const QJsonArray tracks = multicam.value("tracks").toArray();
        QCOMPARE(tracks.size(), 4);
        const QStringList names{"アングル 1", "アングル 2", "音声 1", "音声 2"};
        for (int i = 0; i < 4; ++i) {
            const QJsonObject track = tracks.at(i).toObject();
            QCOMPARE(track.value("name").toString(), names.at(i));
            QCOMPARE(track.value("type").toString(), QString(i < 2 ? "video" : "audio"));
            // Video tracks 0 and 1 and audio tracks 2 and 3 each carry angles 0 and 1 in turn. The
            // silent angle gets an audio track as well, though no clip lies on it.
            QCOMPARE(track.value("angle").toInt(), i % 2);
            QCOMPARE(track.value("locked").toBool(), false);
            QCOMPARE(track.value("visible").toBool(), true);
            QCOMPARE(track.value("muted").toBool(), false);
        }

        // Angle 0 with its sound, then angle 1 (no sound, no audio clip).
        const QJsonArray clips = multicam.value("clips").toArray();
        QCOMPARE(clips.size(), 3);
        const QJsonObject sound = clips.at(0).toObject();
        const QJsonObject first = clips.at(1).toObject();
        const QJsonObject second = clips.at(2).toObject();
        QCOMPARE(sound.value("type").toString(), QString("audio"));
        QCOMPARE(sound.value("name").toString(), QString("av.mp4（音声）"));
        QCOMPARE(sound.value("track").toInt(), 2);
        QCOMPARE(first.value("type").toString(), QString("video"));
        QCOMPARE(first.value("name").toString(), QString("av.mp4"));
        QCOMPARE(first.value("assetId").toString(), QString("av"));
        QCOMPARE(first.value("track").toInt(), 0);
        QCOMPARE(first.value("start").toInt(), 0);
        QCOMPARE(first.value("duration").toInt(), 300);
        QCOMPARE(first.value("sourceIn").toDouble(), 0.0);
        QCOMPARE(first.value("audioSeparated").toBool(), true);
        // 36 characters is the length of a UUID written without braces. The id itself differs from
        // run to run, so its length is checked, and then that picture and sound share it.
        QCOMPARE(first.value("linkId").toString().size(), 36);
        QCOMPARE(sound.value("linkId"), first.value("linkId"));
        for (const char* key : {"assetId", "start", "duration", "sourceIn"})
            QCOMPARE(sound.value(key), first.value(key));
        QCOMPARE(second.value("track").toInt(), 1);
        // c2 began at frame 150, which is 90 frames after c1. c1 itself stood 30 frames into its
        // source, so the distance in composition time is 90 + 30 = 120.
        QCOMPARE(second.value("start").toInt(), 120);
        QVERIFY(!second.contains("linkId"));
        QVERIFY(!second.contains("audioSeparated"));

        // A single undo has to bring back the three clips in their old order together with the old
        // selection.
        b.session.undo();
        QCOMPARE(b.ids(), (QStringList{"c2", "c1", "t"}));
        QCOMPARE(b.session.selectedId(), QString("c2"));
        QVERIFY(b.session.document().value("compositions").toObject().size() == 1);
    }

    void withoutSound_data()
    {
        QTest::addColumn<QString>("sync");
        QTest::addColumn<bool>("made");
        QTest::newRow("auto falls back to placement") << "auto" << true;
        QTest::newRow("any other value too") << "whatever" << true;
        // Asking for sound explicitly has no fallback: with a silent angle nothing is made and the
        // message says why.
        QTest::newRow("audio refuses") << "audio" << false;
    }
    void withoutSound()
    {
        QFETCH(QString, sync);
        QFETCH(bool, made);
        Bench b(twoAngles());
        b.select("c1", {"c2"});
        QCOMPARE(b.timeline.createMulticam(sync), made);
        QCOMPARE(b.session.message(),
                 made ? kPlacement
                      : QString("音声で同期できませんでした（音声のない素材があります）。配置位置で同期してください"));
        // Index 2 is c2, after the sound and picture of angle 0. Frame 120 shows that placement
        // was used.
        if (made)
            QCOMPARE(multicamComposition(b).value("clips").toArray().at(2).toObject().value("start").toInt(), 120);
    }

    void linkedPartnersLeaveWithTheAngles()
    {
        QList<QJsonObject> clips = twoAngles();
        clips[1]["linkId"] = "l";
        clips[1]["audioSeparated"] = true;
        clips.append(clip("s", "audio", 3, 60, 90, {{"linkId", "l"}}));
        Bench b(clips);
        // The linked sound s is left out of the selection on purpose. One remaining clip then
        // proves that it was removed along with c1.
        b.select("c1", {"c2"});
        QVERIFY(b.timeline.createMulticam("start"));
        QCOMPARE(b.clips().size(), 1);
    }

    void syncOffset_data()
    {
        QTest::addColumn<Envelope>("a");
        QTest::addColumn<Envelope>("b");
        QTest::addColumn<double>("offset");
        // The offset is the click's index in a minus its index in b, over 100 values a second:
        // (1000 - 800) / 100 = 2.0. The next row gives (500 - 1250) / 100 = -7.5. Different seeds
        // keep the noise from matching, so the clicks have to decide.
        QTest::newRow("a clap at 10 s and at 8 s") << outline(3000, {1000}) << outline(2500, {800}, 7) << 2.0;
        QTest::newRow("b starting before a") << outline(3000, {500}) << outline(3000, {1250}, 7) << -7.5;
        QTest::newRow("the same recording") << outline(2000, {300, 1700}) << outline(2000, {300, 1700}) << 0.0;
        // The clicks alone would suggest (50 - 150) / 100 = -1.0, but 199 values are one too few
        // and the result is 0.
        QTest::newRow("fewer than 200 shared values") << outline(199, {50}) << outline(5000, {150}, 7) << 0.0;
        QTest::newRow("silence everywhere") << envelopeOf(QList<float>(1000, 0.f)) << envelopeOf(QList<float>(1000, 0.f))
                                            << 0.0;
        // Only lags comparing at least 100 values count: the true lag of 2.45 s
        // compares 77, so another one wins.
        QTest::newRow("a lag with too few values") << outline(400, {396}) << outline(400, {151}, 7) << 2.45;
    }
    void syncOffset()
    {
        QFETCH(Envelope, a);
        QFETCH(Envelope, b);
        QFETCH(double, offset);
        const double found = audioSyncOffset(a, b, 60);
        // In this row the offset column holds the true lag, which must not be found, so the plain
        // comparison at the end would be wrong for it.
        if (QByteArray(QTest::currentDataTag()) == "a lag with too few values") {
            QVERIFY(found != offset);
            // The same clicks in outlines of 800 values overlap by 800 - 245 = 555 values at that
            // lag. That is enough, so the lag of 2.45 s is now found.
            QCOMPARE(audioSyncOffset(outline(800, {396}), outline(800, {151}, 7), 60), offset);
            return;
        }
        QCOMPARE(found, offset);
    }

    void syncOffsetTiesGoToTheEarliestLag()
    {
        // One click every half second: every lag of a whole number of clicks
        // compares the same values, and the earliest of them wins.
        QList<float> a(200, 0.f);
        QList<float> b(400, 0.f);
        for (int i = 0; i < 400; i += 50) {
            // a covers 2 s and b 4 s, so a gets clicks at 0, 50, 100 and 150 and b goes on to 350.
            // Lags of -2, -1.5, -1, -0.5 and 0 s each fit the whole of a equally well.
            if (i < 200)
                a[i] = 1.f;
            b[i] = 1.f;
        }
        // The third argument limits the search in seconds. With 2 the earliest tied lag is -2.0;
        // with 1 the search begins later and -1.0 wins.
        QCOMPARE(audioSyncOffset(envelopeOf(a), envelopeOf(b), 2), -2.0);
        QCOMPARE(audioSyncOffset(envelopeOf(a), envelopeOf(b), 1), -1.0);
    }

    void syncOffsetSearchesOnlyWithinTheLimit()
    {
        const Envelope a = outline(3000, {1000});
        const Envelope b = outline(3000, {200}, 7);
        // The true offset is (1000 - 200) / 100 = 8 s, beyond the limit of 5. Which lag wins
        // instead depends on the noise, so just its range is checked.
        QVERIFY(std::abs(audioSyncOffset(a, b, 5)) <= 5);
        QCOMPARE(audioSyncOffset(a, b, 60), 8.0);
    }

    void switchingAngles()
    {
        Bench b;
        fourAngles(b);
        const QString first = b.session.selectedId();
        const QString name = multicamComposition(b).value("name").toString();
        QCOMPARE(name, QString("マルチカム（4アングル）"));

        // At the first frame the whole clip changes, without a cut.
        QVERIFY(b.timeline.switchAngle(3, false));
        QCOMPARE(b.clips().size(), 1);
        // With false as the second argument the picture changes and the sound stays with angle 0.
        // The call with true further down moves both.
        QCOMPARE(b.clipById(first).value("multicam").toObject(), (QJsonObject{{"angle", 3}, {"audio", 0}}));
        QCOMPARE(b.clipById(first).value("name").toString(), name + " · アングル 4");

        // Angles count from 0, so 3 is the last of four, while the names shown to the user count
        // from 1.
        QVERIFY(!b.timeline.switchAngle(4, false));
        QCOMPARE(b.session.message(), QString("そのアングルはありません"));
        QVERIFY(!b.timeline.switchAngle(-1, false));

        b.setFrame(100);
        QVERIFY(b.timeline.switchAngle(2, false));
        QCOMPARE(b.clips().size(), 2);
        const QJsonObject part = b.session.selectedClip();
        QVERIFY(part.value("id").toString() != first);
        QCOMPARE(part.value("start").toInt(), 100);
        QCOMPARE(part.value("multicam").toObject(), (QJsonObject{{"angle", 2}, {"audio", 0}}));
        // The suffix is replaced, not added to: the clip was already named for angle 4 before this
        // cut.
        QCOMPARE(part.value("name").toString(), name + " · アングル 3");
        QCOMPARE(b.clipById(first).value("duration").toInt(), 100);

        // Again at the same frame: the same part, no second cut.
        const int undo = int(b.session.undoStack().size());
        QVERIFY(b.timeline.switchAngle(1, true));
        QCOMPARE(b.clips().size(), 2);
        QCOMPARE(b.session.selectedId(), part.value("id").toString());
        QCOMPARE(b.session.selectedClip().value("multicam").toObject(), (QJsonObject{{"angle", 1}, {"audio", 1}}));
        // Switching without a cut still costs exactly one undo step.
        QCOMPARE(int(b.session.undoStack().size()), undo + 1);

        // Undo gives the selection back with the document.
        b.session.undo();
        // The first undo takes back the change to angle 1, this one the cut and the change to
        // angle 2 together. One clip is left, so the two were a single step.
        b.session.undo();
        QCOMPARE(b.clips().size(), 1);
        QCOMPARE(b.session.selectedId(), first);
        QVERIFY(!b.session.selectedClip().isEmpty());
    }

    void switchNeedsAnUnlockedMulticamClip()
    {
        Bench b;
        fourAngles(b);
        // The clip covers frames 0 to 299, so frame 400 lies past its end.
        b.setFrame(400);
        QVERIFY(!b.timeline.switchAngle(0, false));
        QCOMPARE(b.session.message(), QString("再生位置にマルチカムのクリップがありません"));
        b.setFrame(10);
        // The playhead is now over the clip, but a locked track makes it count as absent: the
        // message is the same, and the selection stays.
        b.lock(0);
        const QString selected = b.session.selectedId();
        QVERIFY(!b.timeline.switchAngle(0, false));
        QCOMPARE(b.session.message(), QString("再生位置にマルチカムのクリップがありません"));
        QCOMPARE(b.session.selectedId(), selected);
    }

    void theSelectedClipWinsUnderThePlayhead()
    {
        Bench b;
        fourAngles(b);
        b.setFrame(50);
        QVERIFY(b.timeline.switchAngle(1, false));
        const QString right = b.session.selectedId();
        // The left part comes first in the list; with it selected it is chosen.
        b.setFrame(20);
        QJsonArray clips = b.clips();
        const QString left = clips.at(0).toObject().value("id").toString();
        b.select(left);
        // The parts are 0 to 50 and 50 to 300. Switching at frame 20 cuts the left one again,
        // which makes three clips, and the right one keeps angle 1.
        QVERIFY(b.timeline.switchAngle(2, false));
        QCOMPARE(b.clips().size(), 3);
        QVERIFY(b.session.selectedId() != right);
        QCOMPARE(b.clipById(right).value("multicam").toObject().value("angle").toInt(), 1);
    }

    void angleViewer()
    {
        Bench b(twoAngles() + QList<QJsonObject>{clip("t", "text", 2, 0, 30)});
        b.select("t");
        QVERIFY(b.timeline.multicamView().isEmpty());
        b.select("c1", {"c2"});
        QVERIFY(b.timeline.createMulticam("start"));
        // Composition time at frame 90 is 1 s + 1 s = 2 s.
        b.setFrame(90);
        const QVariantMap view = b.timeline.multicamView();
        QCOMPARE(view.value("clipId").toString(), b.session.selectedId());
        QCOMPARE(view.value("angle").toInt(), 0);
        QCOMPARE(view.value("audio").toInt(), 0);
        const QVariantList angles = view.value("angles").toList();
        QCOMPARE(angles.size(), 2);
        const QVariantMap a0 = angles.at(0).toMap();
        const QVariantMap a1 = angles.at(1).toMap();
        QCOMPARE(a0.value("angle").toInt(), 0);
        QCOMPARE(a0.value("assetId").toString(), QString("av"));
        QCOMPARE(a0.value("seconds").toDouble(), 2.0);
        QCOMPARE(a0.value("inRange").toBool(), true);
        QCOMPARE(a1.value("angle").toInt(), 1);
        QCOMPARE(a1.value("assetId").toString(), QString("mute"));
        // Angle 1 starts at composition frame 120, or 4 s, so at 2 s its source time is 2 - 4 =
        // -2. The viewer reports the negative time unclamped and marks the angle as out of range.
        QCOMPARE(a1.value("seconds").toDouble(), -2.0);
        QCOMPARE(a1.value("inRange").toBool(), false);
    }
};

// Runs on a QCoreApplication, so the tests need no display. The moc include below is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestMulticam)
#include "tst_multicam.moc"
