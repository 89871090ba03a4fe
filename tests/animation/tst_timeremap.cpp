/*
 * Checks how a clip's time curve, a list of points pairing a clip frame with a second of its
 * source, is validated, stored, reported and cleared. Each test builds a fresh bench from a few
 * clips, sends points through the preview and set calls, and compares the returned values with the
 * session message, the clip's JSON and the undo count. Frames go in relative to the clip's start,
 * and 30 frames make one second, which is what the speeds in the rows rest on.
 */
#include "animationbench.h"

#include <QTest>

using namespace Studio;
using animationfixtures::Bench;
using timelinefixtures::clip;

namespace {

// Both numbers go in as doubles, so a row can pass a frame such as 10.5 and leave its rejection to
// the code under test.
QVariantList curve(const QList<std::pair<double, double>>& points)
{
    QVariantList list;
    for (const auto& [frame, seconds] : points)
        list.append(QVariantMap{{"frame", frame}, {"seconds", seconds}});
    return list;
}

const QString kOrder = QStringLiteral("時間カーブのフレーム順、または素材の秒数が範囲外です");
const QString kEnds = QStringLiteral("最初の点は0、最後の点はクリップの長さにしてください");
const QString kCount = QStringLiteral("時間カーブは2〜128点にしてください");

} // namespace

class TestTimeRemap : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void normalise_data()
    {
        QTest::addColumn<QVariantList>("points");
        QTest::addColumn<QString>("message"); // empty: accepted

        // Counting 0 to 128 inclusive gives 129 points, one over the limit. The curve also ends at
        // frame 128 of a 30-frame clip, so the row shows that the count is reported ahead of the
        // wrong end.
        QVariantList many;
        for (int i = 0; i <= 128; ++i)
            many.append(QVariantMap{{"frame", i}, {"seconds", i / 30.0}});
        // Speed 0 is accepted as a freeze, although other speeds below 0.1 are refused.
        QTest::newRow("freeze") << curve({{0, 2}, {30, 2}}) << QString();
        // 30 frames are one second, so 0.05 seconds of source is 0.05 times.
        QTest::newRow("0.05 times") << curve({{0, 0}, {30, 0.05}})
                                    << QString("区間の速度は停止、または正逆0.1〜8倍にしてください");
        // 8 seconds of source in one second is the limit itself, which is still allowed.
        QTest::newRow("exactly 8 times") << curve({{0, 0}, {30, 8}}) << QString();
        QTest::newRow("reversed") << curve({{0, 5}, {15, 4.5}, {30, 4}}) << QString();
        QTest::newRow("first point at 1") << curve({{1, 0}, {30, 1}}) << kEnds;
        // The last point belongs at the clip's length, 30, and not at its last frame, 29.
        QTest::newRow("last point short") << curve({{0, 0}, {29, 1}}) << kEnds;
        QTest::newRow("fractional frame") << curve({{0, 0}, {10.5, 0.3}, {30, 1}})
                                          << QString("フレームと素材の秒数を確認してください");
        QTest::newRow("not a number") << QVariantList{QVariantMap{{"frame", 0}, {"seconds", "a"}},
                                                      QVariantMap{{"frame", 30}, {"seconds", 1}}}
                                      << QString("フレームと素材の秒数を確認してください");
        // Both ends are right, so the step back from 20 to 10 is the only fault in the list.
        QTest::newRow("out of order") << curve({{0, 0}, {20, 0.6}, {10, 0.3}, {30, 1}}) << kOrder;
        QTest::newRow("one point") << curve({{0, 0}}) << kCount;
        QTest::newRow("129 points") << many << kCount;
    }
    void normalise()
    {
        QFETCH(QVariantList, points);
        QFETCH(QString, message);
        Bench b({clip("v", "video", 0, 0, 30)});
        // Preview and set have to agree: the error the preview returns is the text the session
        // shows after the set, and both are empty for an accepted curve. A refused curve leaves no
        // timeRemap on the clip.
        const QVariantMap preview = b.animation.previewTimeRemap("v", points);
        QCOMPARE(preview.value("valid").toBool(), message.isEmpty());
        QCOMPARE(preview.value("error").toString(), message);
        QCOMPARE(b.animation.setTimeRemap("v", points), message.isEmpty());
        QCOMPARE(b.session.message(), message);
        QCOMPARE(b.clipById("v").contains("timeRemap"), message.isEmpty());
    }

    void storedOnTheAnimationTimeBase()
    {
        // With an offset of 10 the clip stores frames 0 and 30 as 10 and 40. timeRemapInfo takes
        // the offset off again, so callers see 0 to 30.
        Bench b({clip("v", "video", 0, 0, 30, {{"animationOffset", 10}})});
        QVERIFY(b.animation.setTimeRemap("v", curve({{0, 1}, {30, 2}})));
        const QJsonArray stored = b.clipById("v").value("timeRemap").toArray();
        QCOMPARE(stored.first().toObject().value("frame").toInt(), 10);
        QCOMPARE(stored.last().toObject().value("frame").toInt(), 40);
        const QVariantMap info = b.animation.timeRemapInfo("v");
        QCOMPARE(info.value("active").toBool(), true);
        const QVariantList points = info.value("points").toList();
        QCOMPARE(points.first().toMap().value("frame").toDouble(), 0.0);
        QCOMPARE(points.last().toMap().value("frame").toDouble(), 30.0);
        QCOMPARE(points.last().toMap().value("seconds").toDouble(), 2.0);
    }

    void linkedPairChangesTogether()
    {
        QList<QJsonObject> pair = timelinefixtures::linkedPair("v", "a", 0, 0, 30);
        pair[1]["assetId"] = "av"; // the sound of the same file
        Bench b(pair);
        const int steps = b.undoSteps();
        QVERIFY2(b.animation.setTimeRemap("v", curve({{0, 3}, {30, 2}})), qPrintable(b.session.message()));
        // One step covers both clips, which is why the single undo below clears the curve from
        // both. Playback stops and audio is dropped once per edit, not once per clip.
        QCOMPARE(b.undoSteps(), steps + 1);
        QCOMPARE(b.clipById("a").value("timeRemap"), b.clipById("v").value("timeRemap"));
        QCOMPARE(b.stops, 1);
        QCOMPARE(b.audioDrops, 1);
        QCOMPARE(b.animation.timeRemapInfo("v").value("linked").toBool(), true);
        b.session.undo();
        QVERIFY(!b.clipById("a").contains("timeRemap"));
        QVERIFY(!b.clipById("v").contains("timeRemap"));
    }

    void linkedPairRefusedWhole_data()
    {
        QTest::addColumn<bool>("lockPartner");
        QTest::addColumn<QString>("message");
        QTest::newRow("locked partner") << true << QString("連動するトラックを含め、ロックを解除してください。");
        QTest::newRow("partner starts elsewhere")
            << false << QString("連動クリップの素材や範囲が一致しません。連動編集を解除して個別に設定してください。");
    }
    void linkedPairRefusedWhole()
    {
        QFETCH(bool, lockPartner);
        QFETCH(QString, message);
        QList<QJsonObject> pair = timelinefixtures::linkedPair("v", "a", 0, 0, 30);
        pair[1]["assetId"] = "av";
        // Only the partner moves, so the ranges differ. In the other row the pair still matches
        // and the lock is the sole ground for refusal.
        if (!lockPartner)
            pair[1]["start"] = 5;
        Bench b(pair);
        if (lockPartner)
            b.lock(3);
        // Comparing the whole document also catches a change made to one half of the pair before
        // the other was refused.
        const QJsonObject before = b.session.document();
        QVERIFY(!b.animation.setTimeRemap("v", curve({{0, 3}, {30, 2}})));
        QCOMPARE(b.session.message(), message);
        QCOMPARE(b.session.document(), before);
    }

    void clearingNothingAddsNoStep()
    {
        Bench b({clip("v", "video", 0, 0, 30)});
        const int steps = b.undoSteps();
        // An empty list means clear. With no curve to remove it still succeeds, but adds no undo
        // step and does not stop playback.
        QVERIFY(b.animation.setTimeRemap("v", {}));
        QCOMPARE(b.undoSteps(), steps);
        QCOMPARE(b.stops, 0);
        QVERIFY(b.animation.setTimeRemap("v", curve({{0, 3}, {30, 2}})));
        QVERIFY(b.animation.setTimeRemap("v", {}));
        QVERIFY(!b.clipById("v").contains("timeRemap"));
        // Setting and then clearing the curve count one step each; the first, idle clear adds
        // nothing.
        QCOMPARE(b.undoSteps(), steps + 2);
        // Clearing is not a blanket success: ids that are not in the clip list above are refused.
        QVERIFY(!b.animation.setTimeRemap("missing", {}));
        QVERIFY(!b.animation.setTimeRemap("i", {}));
    }

    void previewOutsideTheClip()
    {
        // The clip covers frames 20 to 50. Frame 5 lies before it and gets the first point's
        // second, frame 80 lies after it and gets the last one's, and frame 35 is 15 of 30 frames
        // in, halfway from 4 to 5.
        Bench b({clip("v", "video", 0, 20, 30)});
        const QVariantList points = curve({{0, 4}, {30, 5}});
        b.session.setFrame(5);
        QCOMPARE(b.animation.previewTimeRemap("v", points).value("seconds").toDouble(), 4.0);
        b.session.setFrame(80);
        QCOMPARE(b.animation.previewTimeRemap("v", points).value("seconds").toDouble(), 5.0);
        b.session.setFrame(35);
        QCOMPARE(b.animation.previewTimeRemap("v", points).value("seconds").toDouble(), 4.5);
    }

    void infoOfAnImageClip()
    {
        Bench b({clip("i", "image", 0, 0, 30), clip("v", "video", 1, 0, 30, {{"sourceIn", 1.0}, {"speed", 2.0}})});
        QCOMPARE(b.animation.timeRemapInfo("i").value("error").toString(), QString("長さの分かる動画・音声を選択してください"));
        const QVariantMap info = b.animation.timeRemapInfo("v");
        QCOMPARE(info.value("active").toBool(), false);
        QCOMPARE(info.value("duration").toInt(), 30);
        QCOMPARE(info.value("assetDuration").toDouble(), 10.0);
        // Without a curve the points describe the plain playback: from source second 1, one second
        // at double speed ends at 1 + 1 * 2 = 3.
        const QVariantList points = info.value("points").toList();
        QCOMPARE(points.size(), 2);
        QCOMPARE(points.at(0).toMap().value("seconds").toDouble(), 1.0);
        QCOMPARE(points.at(1).toMap().value("seconds").toDouble(), 3.0);
    }
};

// No test here opens a window, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestTimeRemap)
#include "tst_timeremap.moc"
