// Insert and overwrite of a source range at the playhead, and a range on a free track.

#include "edit/timelinefixtures.h"

#include <QTest>

using namespace Studio;
using namespace timelinefixtures;

namespace {

// The two transitions differ in type and length, so a test can tell which half of a cut clip kept
// which.
const QJsonObject kIn{{"type", "dissolve"}, {"frames", 6}};
const QJsonObject kOut{{"type", "wipe"}, {"frames", 8}};
const QJsonObject kReference{{"x", 0}, {"y", 0}, {"scale", 1}, {"rotation", 0}};

// "id@track:start+duration" of each clip, in list order; placed clips by the
// asset they show.
QStringList layout(const Bench& b, const QStringList& known)
{
    QStringList list;
    for (const QJsonValue& value : b.clips()) {
        const QJsonObject c = value.toObject();
        QString id = c.value("id").toString();
        // Ids made during a placement are not predictable, so a clip that is not in known is
        // written as the first letter of its name and a star. The right half of a cut clip keeps
        // the name and shows up this way too: the clip inside gives i*.
        if (!known.contains(id))
            id = c.value("name").toString().left(1) + QLatin1Char('*');
        list.append(QStringLiteral("%1@%2:%3+%4")
                        .arg(id)
                        .arg(c.value("track").toInt())
                        .arg(c.value("start").toInt())
                        .arg(c.value("duration").toInt()));
    }
    return list;
}

} // namespace

// The tests set the playhead, place a source range given in seconds and compare the whole clip
// list through layout. List order is part of what they check: existing clips keep their order,
// then come the right halves of cut clips, then the new video and last its sound.
class TestRangePlacement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rangeTest_data()
    {
        QTest::addColumn<QString>("asset");
        QTest::addColumn<double>("in");
        QTest::addColumn<double>("out");
        QTest::addColumn<int>("duration");
        const double frame = 1.0 / 30;
        QTest::newRow("under one frame") << "sound" << 0.0 << 0.9 * frame << 0;
        QTest::newRow("one frame") << "sound" << 0.0 << frame << 1;
        // The sound is 10 s long, and an end up to 0.001 s past it is tolerated as rounding. The
        // range of 1.001 s is 30.03 frames and gives 30. At 0.002 s past the end the range is
        // refused.
        QTest::newRow("0.001 s past the end") << "sound" << 9.0 << 10.001 << 30;
        QTest::newRow("0.002 s past the end") << "sound" << 9.0 << 10.002 << 0;
        // A still has no end to run past, so only the difference counts: 197 s at 30 frames per
        // second is 5910 frames.
        QTest::newRow("an image, any length") << "still" << 3.0 << 200.0 << 5910;
        QTest::newRow("unknown asset") << "ghost" << 0.0 << 1.0 << 0;
        QTest::newRow("before 0") << "sound" << -1.0 << 1.0 << 0;
    }
    void rangeTest()
    {
        QFETCH(QString, asset);
        QFETCH(double, in);
        QFETCH(double, out);
        QFETCH(int, duration);
        // The range is checked in the same way for all three modes, so each row runs through them
        // with a fresh Bench.
        for (const char* mode : {"insert", "overwrite", "free"}) {
            Bench b;
            b.setFrame(20);
            const bool placed = b.timeline.placeAssetRange(asset, in, out, mode);
            QCOMPARE(placed, duration > 0);
            if (!placed) {
                QCOMPARE(b.session.message(), QString("素材の開始・終了位置を確認してください"));
                QVERIFY(b.clips().isEmpty());
                continue;
            }
            const QJsonObject c = b.clipById(b.session.selectedId());
            QCOMPARE(c.value("duration").toInt(), duration);
            QCOMPARE(c.value("start").toInt(), 20);
            // Only insert and overwrite start a still at 0.
            QCOMPARE(c.value("sourceIn").toDouble(), asset == "still" && QLatin1String(mode) != "free" ? 0.0 : in);
        }
    }

    void insertAtThePlayhead()
    {
        Bench b({clip("inside", "video", 0, 100, 100, {{"assetId", "mute"}, {"sourceIn", 1.0}}),
                 clip("starting", "text", 2, 150, 30), clip("ending", "shape", 1, 120, 30),
                 clip("later", "shape", 1, 200, 10), clip("locked", "audio", 3, 160, 30)});
        b.lock(3);
        b.setFrame(150);
        // Two seconds are 60 frames. The clip inside covers 100 to 200 and is cut at 150 into 50 +
        // 50 frames. Whatever starts at or after 150 moves by 60, on the other tracks too, so
        // later goes from 200 to 260. The clip ending stops exactly at 150 and stays, and so does
        // the one on the locked track.
        QVERIFY(b.timeline.placeAssetRange("still", 0, 2, "insert"));
        QCOMPARE(b.session.message(), QString("再生位置にインサートしました"));
        const QStringList known{"inside", "starting", "ending", "later", "locked"};
        QCOMPARE(layout(b, known), (QStringList{"inside@0:100+50", "starting@2:210+30", "ending@1:120+30",
                                                "later@1:260+10", "locked@3:160+30", "i*@0:210+50", "s*@0:150+60"}));
        const QJsonObject right = b.clips().at(5).toObject();
        // The right half continues in the source where the left one stops: 50 frames into a clip
        // that began at 1.0 s.
        QCOMPARE(right.value("sourceIn").toDouble(), 1.0 + 50.0 / 30);
        QCOMPARE(b.session.selectedId(), b.clips().at(6).toObject().value("id").toString());
        QVERIFY(b.session.furtherSelectedIds().isEmpty());
        // The playhead moves to the end of the new clip, 150 + 60, so repeated inserts line up one
        // after another.
        QCOMPARE(b.session.frame(), 210);
        QCOMPARE(b.session.undoStack().size(), 1);
    }

    void insertLeavesALockedPartner()
    {
        Bench b(linkedPair("v", "a", 0, 200, 60));
        b.lock(3);
        b.setFrame(100);
        QVERIFY(b.timeline.placeAssetRange("still", 0, 1, "insert"));
        // The video moves by 30 frames and its linked sound stays, because a lock is stronger than
        // the link. The insert goes on instead of being refused, and the pair is then out of step.
        QCOMPARE(b.clipById("v").value("start").toInt(), 230);
        QCOMPARE(b.clipById("a").value("start").toInt(), 200);
    }

    void insertWithSound()
    {
        Bench b({clip("t", "text", 2, 0, 300), clip("music", "audio", 3, 0, 300)});
        b.setFrame(100);
        QVERIFY(b.timeline.placeAssetRange("av", 2, 4, "insert"));
        // Both old clips are cut at 100 and their right halves start at 160. The gap this opens on
        // track 3 is what lets the new sound go there without an added track.
        QCOMPARE(layout(b, {"t", "music"}),
                 (QStringList{"t@2:0+100", "music@3:0+100", "t*@2:160+200", "m*@3:160+200", "a*@0:100+60",
                              "a*@3:100+60"}));
        const QJsonObject video = b.clips().at(4).toObject();
        const QJsonObject audio = b.clips().at(5).toObject();
        QCOMPARE(audio.value("linkId"), video.value("linkId"));
        QCOMPARE(audio.value("sourceIn").toDouble(), 2.0);
        QCOMPARE(b.session.selectedId(), video.value("id").toString());
    }

    void overwriteTheMiddleOfAClip()
    {
        QList<QJsonObject> pair = linkedPair("long", "longSound", 0, 100, 200);
        pair[0]["transitionIn"] = kIn;
        pair[0]["transitionOut"] = kOut;
        // The sound on track 4 keeps that track busy, and track 3 holds the sound of the cut clip,
        // so the new sound needs a sixth track.
        pair.append(clip("music", "audio", 4, 0, 500));
        Bench b(pair);
        b.setTracks(tracksOf({"video", "video", "video", "audio", "audio"}));
        b.setFrame(150);
        // One second covers frames 150 to 180. The long clip, 100 to 300, keeps 50 frames on the
        // left and 120 on the right, and nothing is shifted.
        QVERIFY(b.timeline.placeAssetRange("av", 0, 1, "overwrite"));
        QCOMPARE(b.session.message(), QString("再生位置に上書きしました"));
        const QStringList known{"long", "longSound", "music"};
        // The new sound goes to a free track; the cut clip's own sound stays whole.
        QCOMPARE(layout(b, known), (QStringList{"long@0:100+50", "longSound@3:100+200", "music@4:0+500",
                                                "l*@0:180+120", "a*@0:150+30", "a*@5:150+30"}));
        QCOMPARE(b.tracks().size(), 6);
        const QJsonObject left = b.clipById("long");
        const QJsonObject right = b.clips().at(3).toObject();
        // Each half keeps only the transition at its outer end. At the cut there is none, since
        // the new clip now lies between the halves.
        QCOMPARE(left.value("transitionIn").toObject(), kIn);
        QVERIFY(!left.contains("transitionOut"));
        QCOMPARE(right.value("transitionOut").toObject(), kOut);
        QVERIFY(!right.contains("transitionIn"));
        QCOMPARE(b.session.frame(), 180);
    }

    void overwriteRemovesWhatLiesInside()
    {
        Bench b({clip("inside", "shape", 0, 150, 20), clip("edge", "shape", 0, 180, 20), clip("other", "shape", 1, 150, 20)});
        b.setFrame(150);
        // The new clip covers 150 to 180. The clip inside ends at 170 and is removed whole, while
        // edge starts at 180, just outside, and is not touched. Other tracks are left alone.
        QVERIFY(b.timeline.placeAssetRange("still", 0, 1, "overwrite"));
        QCOMPARE(layout(b, {"inside", "edge", "other"}),
                 (QStringList{"edge@0:180+20", "other@1:150+20", "s*@0:150+30"}));
    }

    void trackChoice_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<int>("lockedTrack");
        QTest::addColumn<int>("track");
        // A lockedTrack of -1 means that no track is locked. The track of the selected clip is
        // taken if it is open and accepts the asset, otherwise the lowest track that does.
        QTest::newRow("the selected clip's track") << "onTwo" << -1 << 2;
        QTest::newRow("selected on a locked track") << "onTwo" << 2 << 0;
        QTest::newRow("selected on a track of sound") << "sound" << -1 << 0;
        QTest::newRow("nothing selected") << "" << -1 << 0;
        QTest::newRow("the lowest open track") << "" << 0 << 1;
    }
    void trackChoice()
    {
        QFETCH(QString, selected);
        QFETCH(int, lockedTrack);
        QFETCH(int, track);
        Bench b({clip("onTwo", "text", 2, 0, 10), clip("sound", "audio", 3, 0, 10)});
        if (lockedTrack >= 0)
            b.lock(lockedTrack);
        b.select(selected);
        // The playhead lies beyond both clips, which end at frame 10, so the overwrite changes
        // neither and the row tests the choice of track alone.
        b.setFrame(50);
        QVERIFY(b.timeline.placeAssetRange("still", 0, 1, "overwrite"));
        QCOMPARE(b.clipById(b.session.selectedId()).value("track").toInt(), track);
    }

    void noTrackForTheAsset()
    {
        Bench b;
        b.lock(3);
        // The range's main clip gets no new track when the only fitting one is locked. This
        // differs from the separate sound of a video, for which a track is added.
        b.timeline.placeAssetRange("sound", 0, 1, "insert");
        QCOMPARE(b.session.message(), QString("配置できるトラックがありません"));
        QCOMPARE(b.tracks().size(), 4);
    }

    void aRefusedDocumentTakesEverythingBack()
    {
        // The overwrite takes the parent out from under its child: the document
        // check refuses, and the cut, the removal and the added sound track go.
        Bench b({clip("parent", "shape", 0, 150, 20),
                 clip("child", "text", 2, 0, 300, {{"parentBinding", QJsonObject{{"clipId", "parent"},
                                                                                 {"reference", kReference}}}}),
                 clip("cut", "shape", 0, 100, 60), clip("busy", "audio", 3, 0, 1000)});
        b.setFrame(140);
        const QJsonObject before = b.session.document();
        QVERIFY(!b.timeline.placeAssetRange("av", 0, 1, "overwrite"));
        QCOMPARE(b.session.message(),
                 QString("親レイヤーの参照が不正です。親だけを削除・別の合成へ移す前に、子の親子付けを解除してください。"));
        QCOMPARE(b.session.document(), before);
        QVERIFY(b.session.undoStack().isEmpty());
        QCOMPARE(b.session.frame(), 140);
    }

    void clipLimit()
    {
        QList<QJsonObject> many;
        for (int i = 0; i < 9999; ++i)
            many.append(clip(QStringLiteral("t%1").arg(i), "text", 2, 0, 30));
        Bench b(many);
        // With 9999 clips present, a video and its sound would make 10001 and are refused. The
        // still is one clip and reaches 10000 exactly. The titles are on track 2 and the placement
        // goes to track 0, so the overwrite removes nothing that would lower the count.
        QVERIFY(!b.timeline.placeAssetRange("av", 0, 1, "overwrite"));
        QCOMPARE(b.session.message(), QString("クリップ数の上限（10000）に達しています"));
        QVERIFY(b.timeline.placeAssetRange("still", 0, 1, "overwrite"));
    }

    void otherModesPlaceOnAFreeTrack_data()
    {
        QTest::addColumn<QString>("mode");
        // The mode is compared with its case, so "Insert" is not an insert. A mode that is not
        // recognised is no error but places without cutting or moving anything.
        QTest::newRow("other case") << "Insert";
        QTest::newRow("empty") << "";
    }
    void otherModesPlaceOnAFreeTrack()
    {
        QFETCH(QString, mode);
        Bench b({clip("t", "shape", 0, 0, 300)});
        b.setFrame(100);
        QVERIFY(b.timeline.placeAssetRange("still", 0, 2, mode));
        QCOMPARE(b.clipById("t").value("duration").toInt(), 300);
        const QJsonObject placed = b.clipById(b.session.selectedId());
        // The still covers 100 to 160 of track 0 on top of t, which keeps all its 300 frames. The
        // playhead also stays where it was, unlike after an insert or overwrite.
        QCOMPARE(placed.value("track").toInt(), 0);
        QCOMPARE(placed.value("duration").toInt(), 60);
        QCOMPARE(b.session.frame(), 100);
    }

    void addAssetRangeTrimsBothClips()
    {
        Bench b;
        // Linked editing is off to show that the sound is trimmed together with the video
        // regardless: 1.5 s to 3 s gives 45 frames for both. The setting must still be off
        // afterwards.
        b.session.setLinkedEditing(false);
        b.setFrame(30);
        QVERIFY(b.timeline.addAssetRange("av", 1.5, 3, -1));
        QCOMPARE(b.clips().size(), 2);
        for (const QJsonValue& value : b.clips()) {
            QCOMPARE(value.toObject().value("sourceIn").toDouble(), 1.5);
            QCOMPARE(value.toObject().value("duration").toInt(), 45);
            QCOMPARE(value.toObject().value("start").toInt(), 30);
        }
        QVERIFY(!b.session.linkedEditing());
        QCOMPARE(b.session.undoStack().size(), 1);
        b.session.undo();
        QVERIFY(b.clips().isEmpty());
    }

    void addAssetRangeRefusals()
    {
        Bench b;
        QJsonArray tracks;
        // With 64 tracks, all locked, there is neither an open track nor room for another one, and
        // the message names that limit.
        for (int i = 0; i < 64; ++i)
            tracks.append(QJsonObject{{"name", QString::number(i)}, {"type", "audio"}, {"locked", true}});
        b.setTracks(tracks);
        QVERIFY(!b.timeline.addAssetRange("sound", 0, 1, 3));
        QCOMPARE(b.session.message(), QString("配置できるトラックがありません（上限64トラック）"));
        QVERIFY(b.clips().isEmpty());
        // The tracks are still locked here, yet the message is about the range, so the range is
        // checked before a track is looked for.
        QVERIFY(!b.timeline.addAssetRange("sound", 1, 0.5, 3));
        QCOMPARE(b.session.message(), QString("素材の開始・終了位置を確認してください"));

        // A range that would end past the longest composition is a range to
        // check: refused whole, with the range's message.
        for (const auto& [frame, out] : {std::pair{10367990, 10.0}, std::pair{0, 1e7}}) {
            Bench late;
            late.setFrame(frame);
            const QJsonObject before = late.session.document();
            QVERIFY(!late.timeline.addAssetRange("still", 0, out, -1));
            QCOMPARE(late.session.message(), QString("素材の開始・終了位置を確認してください"));
            QCOMPARE(late.session.document(), before);
            QVERIFY(late.session.undoStack().isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(TestRangePlacement)
#include "tst_rangeplacement.moc"
