// The clip services other subsystems call (the sound of transition edges, the
// narrowing of motion tracks) and the windows and handles the trims read.

#include "document/clipwindow.h"
#include "document/motiontrim.h"
#include "document/transitionfade.h"

#include <QJsonArray>
#include <QTest>

using namespace Studio;

namespace {

QJsonObject edge(const char* type, int frames)
{
    return QJsonObject{{"type", type}, {"frames", frames}};
}

// Samples every step seconds from 0 to last.
QJsonArray samples(double step, double last)
{
    QJsonArray list;
    // Each time is computed as i * step instead of by repeated adding, so errors do not pile up,
    // and the small margin keeps the sample at last from being lost to rounding.
    for (int i = 0; i * step <= last + 1e-9; ++i)
        list.append(QJsonArray{i * step, 0.5, 0.5, 0.1, 0.1, true});
    return list;
}

// At speed 1 and 30 fps this clip shows source seconds 10 to 12: it starts at 10 and lasts 60
// frames. The expected values in the motion track tests follow from that span.
QJsonObject trackedClip(const QJsonArray& trackSamples, double sourceEnd, const QJsonObject& extra = {})
{
    QJsonObject clip{{"id", "c"}, {"type", "video"}, {"start", 100}, {"duration", 60}, {"sourceIn", 10.0},
                     {"motionTracks", QJsonArray{QJsonObject{{"id", "t"}, {"name", "顔"}, {"samples", trackSamples},
                                                             {"sourceEnd", sourceEnd}}}}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        clip[it.key()] = it.value();
    return clip;
}

QJsonObject firstTrack(const QJsonObject& clip)
{
    return clip.value("motionTracks").toArray().at(0).toObject();
}

// The first number of a sample is its time in source seconds, which is all these tests need to
// tell which samples survived.
QList<double> times(const QJsonObject& track)
{
    QList<double> list;
    const QJsonArray all = track.value("samples").toArray();
    for (const QJsonValue& sample : all)
        list.append(sample.toArray().at(0).toDouble());
    return list;
}

// Asset durations are in seconds. Only the tail handle needs them, because it depends on how much
// source is left after the clip.
const QJsonObject kDocument{{"assets", QJsonArray{QJsonObject{{"id", "a"}, {"duration", 10}},
                                                 QJsonObject{{"id", "short"}, {"duration", 2}}}}};

QJsonObject mediaClip(const QString& asset, double sourceIn, int duration, double speed = 1,
                      const char* type = "video")
{
    return QJsonObject{{"id", "m"},         {"type", type},   {"assetId", asset},  {"start", 0},
                       {"duration", duration}, {"speed", speed}, {"sourceIn", sourceIn}};
}

} // namespace

class TestClipServices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each edge is a ramp t limited to 0..1 and smoothed as t*t*(3-2*t). A 15-frame fade in has t
    // = 1/15 on frame 0 and reaches 1 on frame 14. A 30-frame fade out of a 150-frame clip is
    // still 1 on frame 120, 0.5 on frame 135 and 1/30 on frame 149, so no frame of the clip is
    // fully silent.
    void fadeExpression_data()
    {
        QTest::addColumn<QJsonObject>("clip");
        QTest::addColumn<QString>("expected");
        const QString in15 = "(min(1,max(0,(F+1)/15))*min(1,max(0,(F+1)/15))*(3-2*min(1,max(0,(F+1)/15))))";
        // With two edges the ramps are multiplied, so they also combine correctly if they overlap
        // in a short clip.
        QTest::newRow("both edges")
            << QJsonObject{{"duration", 150}, {"transitionIn", edge("dissolve", 15)},
                           {"transitionOut", edge("dissolve", 30)}}
            << in15 + "*(min(1,max(0,(150-F)/30))*min(1,max(0,(150-F)/30))*(3-2*min(1,max(0,(150-F)/30))))";
        QTest::newRow("out only")
            << QJsonObject{{"duration", 120}, {"transitionOut", edge("dissolve", 8)}}
            << "(min(1,max(0,(120-F)/8))*min(1,max(0,(120-F)/8))*(3-2*min(1,max(0,(120-F)/8))))";
        QTest::newRow("a wipe still fades the sound")
            << QJsonObject{{"type", "video"}, {"duration", 90}, {"transitionIn", edge("wipe", 15)}} << in15;
        // The video flag is off, yet the sound must still fade, over the last 8 of the clip's 40
        // frames.
        QTest::newRow("a lengthened previous clip fades out over the overlap")
            << QJsonObject{{"duration", 40},
                           {"transitionOut", QJsonObject{{"type", "dissolve"}, {"frames", 8}, {"video", false},
                                                         {"overlap", 8}}}}
            << "(min(1,max(0,(40-F)/8))*min(1,max(0,(40-F)/8))*(3-2*min(1,max(0,(40-F)/8))))";
        // Without a fade the result is "1", which changes nothing when used as a gain factor.
        QTest::newRow("none") << QJsonObject{{"duration", 90}} << "1";
        // A transition of 0 frames must count as none, because its ramp would divide by zero.
        QTest::newRow("empty and zero-frame records")
            << QJsonObject{{"duration", 90}, {"transitionIn", QJsonObject{}}, {"transitionOut", edge("dip", 0)}}
            << "1";
    }
    void fadeExpression()
    {
        QFETCH(QJsonObject, clip);
        QFETCH(QString, expected);
        QCOMPARE(transitionFadeExpression(clip, "F"), expected);
    }

    void fadeExpressionTakesTheFrameTextAsItIs()
    {
        // Placeholders inside the caller's text are not substituted again.
        const QJsonObject clip{{"duration", 60}, {"transitionIn", edge("dip", 4)}};
        // With chained QString::arg calls, a %2 inside the inserted text would be taken for the
        // next marker and replaced.
        QCOMPARE(transitionFadeExpression(clip, "%2"),
                 QString("(min(1,max(0,(%2+1)/4))*min(1,max(0,(%2+1)/4))*(3-2*min(1,max(0,(%2+1)/4))))"));
    }

    void motionTracksNarrowToTheSourceSpan()
    {
        // 60 frames at 30 fps from 10 s show source 10..12.
        QJsonObject clip = trackedClip(samples(0.5, 20), 20);
        trimMotionTracks(clip, 30);
        const QJsonObject track = firstTrack(clip);
        // Samples exactly at 10 and 12 are kept, so both ends of the span count as inside.
        QCOMPARE(times(track), (QList<double>{10.0, 10.5, 11.0, 11.5, 12.0}));
        // The recorded end drops from 20 to one second past the span, 12 + 1.
        QCOMPARE(track.value("sourceEnd").toDouble(), 13.0);
        QCOMPARE(track.value("id").toString(), QString("t"));
        QCOMPARE(track.value("name").toString(), QString("顔"));
    }

    // 60 frames at 30 fps last 2 s and use 4 s of source at speed 2, so the span ends at 14 and
    // the new end is 15.
    void motionTracksFollowSpeed()
    {
        // At speed 2 the same 60 frames show 10..14.
        QJsonObject clip = trackedClip(samples(1, 20), 20, {{"speed", 2}});
        trimMotionTracks(clip, 30);
        QCOMPARE(times(firstTrack(clip)), (QList<double>{10, 11, 12, 13, 14}));
        QCOMPARE(firstTrack(clip).value("sourceEnd").toDouble(), 15.0);
    }

    void motionTracksNeverEndBeforeTheirLastSample()
    {
        // Samples every 3 s keep 9 and 12; the end is one second past the span.
        QJsonObject clip = trackedClip(samples(3, 18), 18);
        trimMotionTracks(clip, 30);
        // No sample falls on 10, so the nearest one before it stays. Without 9 there would be
        // nothing to interpolate from at the start of the clip.
        QCOMPARE(times(firstTrack(clip)), (QList<double>{9, 12}));
        QCOMPARE(firstTrack(clip).value("sourceEnd").toDouble(), 13.0);

        // Every 5 s keeps 10 and 15: the end reaches just past the last one.
        QJsonObject later = trackedClip(samples(5, 20), 20);
        trimMotionTracks(later, 30);
        // The span ends at 12, between two samples, so the next one at 15 stays. That is later
        // than 12 + 1, so the end becomes 15 + 0.001 instead of 13.
        QCOMPARE(times(firstTrack(later)), (QList<double>{10, 15}));
        QCOMPARE(firstTrack(later).value("sourceEnd").toDouble(), 15.001);
    }

    // In the first row the end of 11.6 is already below 13, which shows that trimming never raises
    // it. At fps 0 no span can be worked out. The single sample at 3 s lies outside the span and
    // is kept all the same.
    void motionTracksKeptAsTheyAre_data()
    {
        QTest::addColumn<QJsonObject>("clip");
        QTest::addColumn<double>("fps");
        QJsonArray inside;
        for (double t : {10.5, 11.0, 11.5})
            inside.append(QJsonArray{t, 0.5, 0.5, 0.1, 0.1, true});
        QTest::newRow("samples inside the span") << trackedClip(inside, 11.6) << 30.0;
        QTest::newRow("fps 0") << trackedClip(samples(0.5, 20), 20) << 0.0;
        QTest::newRow("no samples") << trackedClip(QJsonArray{}, 5) << 30.0;
        QTest::newRow("one sample") << trackedClip(QJsonArray{QJsonArray{3.0, 0.5, 0.5, 0.1, 0.1, true}}, 5) << 30.0;
        QTest::newRow("no motion tracks") << QJsonObject{{"start", 0}, {"duration", 30}} << 30.0;
    }
    void motionTracksKeptAsTheyAre()
    {
        QFETCH(QJsonObject, clip);
        QFETCH(double, fps);
        const QJsonObject before = clip;
        trimMotionTracks(clip, fps);
        QCOMPARE(clip, before);
    }

    // Both samples lie before the span, which starts at 10. Narrowing by time alone would leave
    // fewer than two, so the pair is kept whole.
    void motionTracksOfTwoSamplesOutsideStayAPair()
    {
        QJsonArray two;
        for (double t : {0.0, 1.0})
            two.append(QJsonArray{t, 0.5, 0.5, 0.1, 0.1, true});
        QJsonObject clip = trackedClip(two, 1.5);
        trimMotionTracks(clip, 30);
        QCOMPARE(times(firstTrack(clip)), (QList<double>{0, 1}));
    }

    // Handles are the spare source on each side of a clip, in timeline frames. At speed 2 from 1
    // s, the head is 1 / 2 * 30 = 15. The 60 frames use source up to 5 s, so the tail is (10 - 5)
    // / 2 * 30 = 75.
    void handles_data()
    {
        QTest::addColumn<QJsonObject>("clip");
        QTest::addColumn<int>("head");
        QTest::addColumn<int>("tail");
        QTest::newRow("speed 2 from 1 s") << mediaClip("a", 1, 60, 2) << 15 << 75;
        QTest::newRow("at both ends") << mediaClip("a", 0, 300) << 0 << 0;
        // 90 frames need 3 s of a 2 s asset. The shortage gives 0, not a negative handle.
        QTest::newRow("past the end") << mediaClip("short", 0, 90) << 0 << 0;
        QTest::newRow("sound") << mediaClip("a", 2, 30, 1, "audio") << 60 << 210;
        // The head depends on sourceIn alone and so survives an unknown asset, while the tail has
        // no duration to work with and is 0.
        QTest::newRow("unknown asset") << mediaClip("none", 1, 30) << 30 << 0;
        QJsonObject remapped = mediaClip("a", 1, 30);
        // The mere presence of timeRemap lifts the tail limit, even with an empty list, but the
        // head is still counted from sourceIn.
        remapped["timeRemap"] = QJsonArray{};
        QTest::newRow("time remap") << remapped << 30 << kUnlimitedHandleFrames;
        QTest::newRow("text") << QJsonObject{{"type", "text"}, {"duration", 30}} << kUnlimitedHandleFrames
                              << kUnlimitedHandleFrames;
        // An image has no source time to run out of, so the 10 s duration of its asset is ignored.
        QTest::newRow("image") << QJsonObject{{"type", "image"}, {"assetId", "a"}, {"duration", 30}}
                               << kUnlimitedHandleFrames << kUnlimitedHandleFrames;
    }
    void handles()
    {
        QFETCH(QJsonObject, clip);
        QFETCH(int, head);
        QFETCH(int, tail);
        QCOMPARE(headHandleFrames(clip, 30), head);
        QCOMPARE(tailHandleFrames(kDocument, clip, 30), tail);
    }

    // A neighbour must be on the same track and meet the clip with no gap. For b, which ends at
    // 60, c starts one frame too late and d is on another track. The last argument picks the side:
    // true looks before the clip, false after it.
    void neighboursTouchExactly()
    {
        const QJsonArray clips{
            QJsonObject{{"id", "a"}, {"track", 0}, {"start", 0}, {"duration", 30}},
            QJsonObject{{"id", "b"}, {"track", 0}, {"start", 30}, {"duration", 30}},
            QJsonObject{{"id", "c"}, {"track", 0}, {"start", 61}, {"duration", 30}},
            QJsonObject{{"id", "d"}, {"track", 1}, {"start", 60}, {"duration", 30}},
        };
        QCOMPARE(adjacentClip(clips, clips.at(1).toObject(), true), 0);
        QCOMPARE(adjacentClip(clips, clips.at(1).toObject(), false), -1);
        QCOMPARE(adjacentClip(clips, clips.at(0).toObject(), true), -1);
        QCOMPARE(adjacentClip(clips, clips.at(2).toObject(), true), -1);
        QCOMPARE(clipIndex(clips, "c"), 2);
        QCOMPARE(clipIndex(clips, "x"), -1);
        // The end is the first frame after the clip, 61 + 30.
        QCOMPARE(clipEnd(clips.at(2).toObject()), 91);
    }

    void windowMovesThePartnerByTheSameAmounts()
    {
        QJsonArray clips{
            QJsonObject{{"id", "v"}, {"start", 100}, {"duration", 50}, {"sourceIn", 2.0}, {"speed", 2},
                        {"animationOffset", 10}},
            QJsonObject{{"id", "a"}, {"start", 100}, {"duration", 50}, {"sourceIn", 1.0}, {"speed", 1},
                        {"animationOffset", 10}},
        };
        // Clip 0 moves 4 frames later, loses 10 frames and skips 1 s of source. The partner takes
        // the same frame changes, but its source shift is scaled by the two speeds: 1 s at speed 2
        // is 0.5 s at speed 1, so it goes from 1.0 to 1.5.
        applyClipWindow(clips, 0, 104, 40, 3.0, clips.at(1).toObject());
        const QJsonObject v = clips.at(0).toObject();
        const QJsonObject a = clips.at(1).toObject();
        QCOMPARE(v.value("start").toInt(), 104);
        QCOMPARE(v.value("duration").toInt(), 40);
        QCOMPARE(v.value("sourceIn").toDouble(), 3.0);
        QCOMPARE(v.value("animationOffset").toInt(), 14);
        QCOMPARE(a.value("start").toInt(), 104);
        QCOMPARE(a.value("duration").toInt(), 40);
        QCOMPARE(a.value("sourceIn").toDouble(), 1.5);
        QCOMPARE(a.value("animationOffset").toInt(), 14);
    }

    void windowStartingEarlierKeepsKeysOnTheirFrames()
    {
        // A fresh clip (offset 0) that starts 3 frames earlier: the keys move 3
        // later instead of the offset going below 0.
        QJsonArray clips{QJsonObject{
            {"id", "v"}, {"start", 100}, {"duration", 50}, {"animationOffset", 0},
            {"keyframes", QJsonObject{{"opacity", QJsonArray{QJsonObject{{"frame", 5}, {"value", 1}}}}}},
            {"masks", QJsonArray{QJsonObject{{"keys", QJsonArray{QJsonObject{{"frame", 2}}}}}}},
            {"karaoke", QJsonObject{{"words", QJsonArray{QJsonArray{10, 20, "あ"}}}}}}};
        // 97 + 53 = 150, so the end stays where it was and only the start moves. The empty object
        // means there is no partner to update.
        applyClipWindow(clips, 0, 97, 53, 0, {});
        const QJsonObject v = clips.at(0).toObject();
        QCOMPARE(v.value("animationOffset").toInt(), 0);
        QCOMPARE(v["keyframes"]["opacity"][0]["frame"].toInt(), 8);
        QCOMPARE(v["masks"][0]["keys"][0]["frame"].toInt(), 5);
        // Both times of a karaoke word move by the same 3 frames, so its length stays 10.
        QCOMPARE(v["karaoke"]["words"][0][0].toInt(), 13);
        QCOMPARE(v["karaoke"]["words"][0][1].toInt(), 23);
    }
};

// The tests need no windows, so they run on a core application and work on machines without a
// display.
QTEST_GUILESS_MAIN(TestClipServices)
#include "tst_clipservices.moc"
