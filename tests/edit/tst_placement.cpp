// Track choice through the commands, placement, adding clips and linked sound.

#include "document/params.h"
#include "edit/timelinefixtures.h"

#include <QTest>

using namespace Studio;
using namespace timelinefixtures;

namespace {

// Names come back in track order, so the tests read last() as the name of the track added most
// recently.
QStringList trackNames(const Bench& b)
{
    QStringList names;
    for (const QJsonValue& value : b.tracks())
        names.append(value.toObject().value("name").toString());
    return names;
}

// n text clips on the caption track.
QList<QJsonObject> manyTitles(int n)
{
    QList<QJsonObject> list;
    list.reserve(n);
    // The clips all cover frames 0 to 30 of track 2. Overlap is accepted when placing, so a test
    // can reach an exact clip count without spreading them out.
    for (int i = 0; i < n; ++i)
        list.append(clip(QStringLiteral("t%1").arg(i), "text", 2, 0, 30));
    return list;
}

// Returns count tracks, of which index 0 is video and the rest are unlocked audio, and appends to
// clips one sound per audio track covering frames 0 to 1000. With count 64 that gives 63 busy
// audio tracks, so a sound that starts before frame 1000 finds no room. Both results must go into
// the same Bench, since the clips refer to the tracks by index.
QJsonArray busyAudioTracks(int count, QList<QJsonObject>* clips)
{
    QJsonArray tracks = tracksOf({"video"});
    for (int i = 1; i < count; ++i) {
        tracks.append(QJsonObject{{"name", QString::number(i)}, {"type", "audio"}, {"visible", true},
                                  {"muted", false}, {"locked", false}});
        clips->append(clip(QStringLiteral("busy%1").arg(i), "audio", i, 0, 1000));
    }
    return tracks;
}

} // namespace

// Each test builds its own Bench, calls a timeline command and reads the result back from the
// session as JSON, so no state passes between tests. A slot ending in _data supplies the rows for
// the slot of the same name, which Qt Test runs once per row. User messages are compared word for
// word, so rewording one in the editor means changing it here too.
class TestPlacement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void addTrackNumbersAfterAllTracks()
    {
        Bench b;
        b.timeline.addTrack(true);
        // The number counts tracks of both types: the bench starts with four, so the new sound
        // track is 5 and the video track after it is 6. Tracks that a placement adds by itself are
        // numbered differently, see oneUndoTakesTheAddedTrackToo.
        QCOMPARE(trackNames(b).last(), QString("音声 5"));
        QCOMPARE(b.tracks().last().toObject(),
                 (QJsonObject{{"name", "音声 5"}, {"type", "audio"}, {"visible", true}, {"muted", false},
                              {"locked", false}}));
        b.timeline.addTrack(false);
        QCOMPARE(trackNames(b).last(), QString("映像 6"));
        // Adding a track is an undo step of its own, so two calls leave two steps.
        QCOMPARE(b.session.undoStack().size(), 2);
    }

    void placementRefusesTheWholeListForOneLockedTrack()
    {
        Bench b;
        b.lock(1);
        b.session.clearMessage();
        const QJsonObject before = b.session.document();
        // The first clip could be placed on track 2, but the second aims at locked track 1. The
        // list is accepted or refused as a whole, so not even the first clip may appear in the
        // document.
        QVERIFY(!b.timeline.appendClips(b.session.composition(),
                                        {clip("a", "text", 2, 0, 30), clip("b", "shape", 1, 0, 30)}));
        QCOMPARE(b.session.message(), QString("トラックがロックされています"));
        QCOMPARE(b.session.document(), before);
        QVERIFY(b.session.undoStack().isEmpty());

        // Track 9 does not exist among the four of the bench. It has its own message, distinct
        // from the one for a locked track.
        QVERIFY(!b.timeline.appendClips(b.session.composition(), {clip("a", "text", 9, 0, 30)}));
        QCOMPARE(b.session.message(), QString("配置先のトラックがありません"));
        // An empty list counts as a failure, so a caller cannot take false to mean that a message
        // was necessarily set for it.
        QVERIFY(!b.timeline.appendClips(b.session.composition(), {}));
    }

    void placementSelectsTheFirstClipAndKeepsTheOthers()
    {
        Bench b({clip("x", "text", 2, 0, 30)});
        // The id y belongs to no clip here. It only shows that the further selection is carried
        // over untouched, while the main selection x is replaced by the first placed clip and is
        // not moved into the further ones.
        b.select("x", {"y"});
        QVERIFY(b.timeline.appendClips(b.session.composition(),
                                       {clip("a", "text", 2, 40, 30), clip("b", "text", 2, 80, 30)}));
        QCOMPARE(b.session.selectedId(), QString("a"));
        QCOMPARE(b.session.furtherSelectedIds(), QStringList{"y"});
        QCOMPARE(b.ids(), (QStringList{"x", "a", "b"}));
    }

    void clipLimit_data()
    {
        QTest::addColumn<int>("present");
        QTest::addColumn<bool>("placed");
        // The limit of 10000 is inclusive: 9998 + 2 reaches it exactly and is placed, while 9999 +
        // 2 = 10001 is refused.
        QTest::newRow("9998 and 2") << 9998 << true;
        QTest::newRow("9999 and 2") << 9999 << false;
    }
    void clipLimit()
    {
        QFETCH(int, present);
        QFETCH(bool, placed);
        Bench b(manyTitles(present));
        // Clearing first makes the last check meaningful: an empty message after a successful
        // placement must come from the placement itself.
        b.session.clearMessage();
        QCOMPARE(b.timeline.appendClips(b.session.composition(),
                                        {clip("new1", "text", 2, 0, 30), clip("new2", "text", 2, 0, 30)}),
                 placed);
        // In the refused row the count stays at 9999. One of the two clips would still have
        // fitted, but no part of the list is placed.
        QCOMPARE(int(b.clips().size()), placed ? present + 2 : present);
        QCOMPARE(b.session.message(), placed ? QString() : QString("クリップ数の上限（10000）に達しています"));
    }

    void oneUndoTakesTheAddedTrackToo()
    {
        Bench b;
        // With all three video tracks locked, the still has nowhere to go, and the command has to
        // add a track, although track 1 was asked for.
        b.lock(0);
        b.lock(1);
        b.lock(2);
        b.timeline.addAsset("still", 1, 12);
        // A track added by a placement is numbered within its own type: three video tracks exist,
        // so this one is 4, even though it is the fifth track and has index 4.
        QCOMPARE(trackNames(b).last(), QString("映像 4"));
        const QJsonObject placed = b.clipById(b.session.selectedId());
        QCOMPARE(placed.value("track").toInt(), 4);
        QCOMPARE(placed.value("start").toInt(), 12);
        b.session.undo();
        // The added track and the clip share one undo step. If they were two, this single undo
        // would leave an empty fifth track behind.
        QCOMPARE(b.tracks().size(), 4);
        QVERIFY(b.clips().isEmpty());
    }

    void trackOfEachAddedClip_data()
    {
        QTest::addColumn<bool>("oneTrack");
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("track");
        // On the four-track bench a shape goes to track 1 and the other kinds go to track 2. With
        // a single video track these preferred indexes do not exist, and the clip falls back to
        // track 0.
        QTest::newRow("text") << false << "text" << 2;
        QTest::newRow("shape") << false << "shape" << 1;
        QTest::newRow("composition") << false << "composition" << 2;
        QTest::newRow("adjustment") << false << "adjustment" << 2;
        QTest::newRow("particles") << false << "particles" << 2;
        QTest::newRow("text, one track") << true << "text" << 0;
        QTest::newRow("shape, one track") << true << "shape" << 0;
        QTest::newRow("composition, one track") << true << "composition" << 0;
        QTest::newRow("adjustment, one track") << true << "adjustment" << 0;
    }
    void trackOfEachAddedClip()
    {
        QFETCH(bool, oneTrack);
        QFETCH(QString, command);
        QFETCH(int, track);
        Bench b;
        // The existing compositions are copied and extended rather than replaced, because the one
        // being edited is stored under the same key.
        QJsonObject compositions = b.session.document().value("compositions").toObject();
        compositions["inner"] = QJsonObject{{"id", "inner"}, {"name", "中"}, {"duration", 90},
                                            {"tracks", tracksOf({"video"})}, {"clips", QJsonArray{}}};
        fixtures::setDocumentKey(b.session, "compositions", compositions);
        if (oneTrack)
            b.setTracks(tracksOf({"video"}));
        b.setFrame(40);
        if (command == "text")
            b.timeline.addText();
        else if (command == "shape")
            b.timeline.addShape();
        else if (command == "composition")
            b.timeline.addComposition("inner");
        else if (command == "adjustment")
            b.timeline.addAdjustmentLayer();
        else
            b.timeline.addParticles("snow");
        const QJsonObject added = b.clipById(b.session.selectedId());
        QCOMPARE(added.value("track").toInt(), track);
        QCOMPARE(added.value("start").toInt(), 40);
        // Exactly one step also shows that the setup above, which writes to the document directly,
        // leaves nothing on the undo stack.
        QCOMPARE(b.session.undoStack().size(), 1);
        if (command == "composition") {
            // A composition clip takes its name and its length from the composition it shows, here
            // 90 frames.
            QCOMPARE(added.value("name").toString(), QString("中"));
            QCOMPARE(added.value("duration").toInt(), 90);
            QCOMPARE(added.value("compositionId").toString(), QString("inner"));
        }
        if (command == "shape") {
            QCOMPARE(added.value("name").toString(), QString("シェイプ"));
            QCOMPARE(added.value("color").toString(), QString("#8877ee"));
            QCOMPARE(added.value("shapeWidth").toInt(), 800);
            QCOMPARE(added.value("shapeHeight").toInt(), 360);
        }
        if (command == "text")
            QCOMPARE(added.value("name").toString(), QString("テロップ"));
        if (command == "adjustment")
            QCOMPARE(added.value("name").toString(), QString("調整レイヤー"));
    }

    void particles_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("color");
        // A style that is not known is stored as snow, not as given, and the name and colour
        // follow the stored style.
        QTest::newRow("rain falls back to snow") << "rain" << "snow" << "パーティクル（雪）" << "#ffffff";
        QTest::newRow("sparkle") << "sparkle" << "sparkle" << "パーティクル（きらめき）" << "#ffffff";
        QTest::newRow("confetti") << "confetti" << "confetti" << "パーティクル（紙吹雪）" << "#ffffff";
        QTest::newRow("bubbles") << "bubbles" << "bubbles" << "パーティクル（泡）" << "#bfe8ff";
        QTest::newRow("bokeh") << "bokeh" << "bokeh" << "パーティクル（ぼけ光）" << "#ffd9a0";
    }
    void particles()
    {
        QFETCH(QString, style);
        QFETCH(QString, stored);
        QFETCH(QString, name);
        QFETCH(QString, color);
        Bench b;
        b.timeline.addParticles(style);
        const QJsonObject added = b.clipById(b.session.selectedId());
        QCOMPARE(added.value("type").toString(), QString("particles"));
        QCOMPARE(added.value("particleStyle").toString(), stored);
        QCOMPARE(added.value("name").toString(), name);
        QCOMPARE(added.value("color").toString(), color);
    }

    void assetDuration_data()
    {
        QTest::addColumn<QJsonValue>("seconds");
        QTest::addColumn<int>("frames");
        // Seconds become frames at 30 per second: 2.5 s gives 75. A very short asset, 0.01 s or
        // 0.3 frames, is raised to one frame. A length of zero or none at all gives 150 frames,
        // that is 5 s.
        QTest::newRow("2.5 s") << QJsonValue(2.5) << 75;
        QTest::newRow("0.01 s") << QJsonValue(0.01) << 1;
        QTest::newRow("0 s") << QJsonValue(0) << 150;
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << 150;
    }
    void assetDuration()
    {
        QFETCH(QJsonValue, seconds);
        QFETCH(int, frames);
        Bench b;
        QJsonObject asset{{"id", "m"}, {"type", "video"}, {"name", "m.mp4"}, {"path", "/m.mp4"}};
        // For the absent row the key is left out altogether, so the command meets an asset without
        // any duration instead of one with an empty value.
        if (!seconds.isUndefined())
            asset["duration"] = seconds;
        fixtures::setDocumentKey(b.session, "assets", QJsonArray{asset});
        b.timeline.addAsset("m", -1, -1);
        const QJsonObject added = b.clipById(b.session.selectedId());
        QCOMPARE(added.value("duration").toInt(), frames);
        QCOMPARE(added.value("name").toString(), QString("m.mp4"));
        QCOMPARE(added.value("assetId").toString(), QString("m"));
    }

    void addAssetPrefersTheNearestAcceptingTrack()
    {
        Bench b;
        b.setFrame(50);
        // Track 1 is a video track and cannot take sound, so the clip moves to track 3, the only
        // audio track. The given start of 300 wins over the playhead at 50.
        b.timeline.addAsset("sound", 1, 300);
        const QJsonObject added = b.clipById(b.session.selectedId());
        QCOMPARE(added.value("track").toInt(), 3);
        QCOMPARE(added.value("start").toInt(), 300);
        QCOMPARE(added.value("type").toString(), QString("audio"));
        // A value of -1 for track and start means no wish: the still goes to track 0 and starts at
        // the playhead.
        b.timeline.addAsset("still", -1, -1);
        QCOMPARE(b.clipById(b.session.selectedId()).value("track").toInt(), 0);
        QCOMPARE(b.clipById(b.session.selectedId()).value("start").toInt(), 50);
    }

    void addAssetSeparatesSound()
    {
        Bench b;
        b.setFrame(10);
        b.timeline.addAsset("av", -1, -1);
        QCOMPARE(b.clips().size(), 2);
        // The order in the list is fixed, with the video first and its sound directly after it.
        // Only the video becomes the main selection.
        const QJsonObject video = b.clips().at(0).toObject();
        const QJsonObject audio = b.clips().at(1).toObject();
        QCOMPARE(b.session.selectedId(), video.value("id").toString());
        QVERIFY(video.value("audioSeparated").toBool());
        QCOMPARE(audio.value("linkId"), video.value("linkId"));
        QCOMPARE(audio.value("track").toInt(), 3);
        QCOMPARE(audio.value("duration").toInt(), 300);

        Bench off;
        off.timeline.setSeparateAudio(false);
        off.timeline.addAsset("av", -1, -1);
        QCOMPARE(off.clips().size(), 1);
        // With separation switched off the flag is missing rather than false, which is why the
        // test asks for the key and not for its value.
        QVERIFY(!off.clips().at(0).toObject().contains("audioSeparated"));

        Bench mute;
        // An asset without sound gives a single clip even though separation is on.
        mute.timeline.addAsset("mute", -1, -1);
        QCOMPARE(mute.clips().size(), 1);
    }

    void lockedSoundTrackGetsANewOne()
    {
        Bench b;
        b.lock(3);
        b.timeline.addAsset("av", -1, -1);
        // The only audio track is locked, so a second one is added at index 4. The video is still
        // separated and not placed alone.
        QCOMPARE(trackNames(b).last(), QString("音声 2"));
        QCOMPARE(b.clips().at(1).toObject().value("track").toInt(), 4);
    }

    void builtAudioClipFieldByField()
    {
        Bench b;
        // Volume and opacity both differ from their defaults, which lets the test tell a parameter
        // that is carried over to the sound from one that is reset.
        QJsonObject params = defaultParams();
        params["volume"] = 0.7;
        params["opacity"] = 0.4;
        const QJsonArray volumeKeys{QJsonObject{{"frame", 0}, {"value", 0.2}, {"easing", "linear"}}};
        const QJsonObject video = clip("v", "video", 0, 20, 60, {
            {"name", "Interview"}, {"sourceIn", 1.5}, {"speed", 1.25}, {"animationOffset", 4},
            {"params", params},
            {"keyframes", QJsonObject{{"volume", volumeKeys},
                                      {"opacity", QJsonArray{QJsonObject{{"frame", 0}, {"value", 1}}}}}},
            {"expressions", QJsonObject{{"x", "time"}}},
            {"parentBinding", QJsonObject{{"clipId", "p"}}},
            {"removal", QJsonObject{{"assetId", "clean"}}},
            {"transitionIn", QJsonObject{{"type", "fade"}, {"frames", 5}}},
            {"motionTracks", QJsonArray{QJsonObject{{"id", "m"}}}},
        });
        QJsonObject comp = b.session.composition();
        // The composition is passed as a changeable copy, since a new audio track may have to be
        // added to it. The session itself is not touched by this call.
        const QList<QJsonObject> result = b.timeline.withLinkedAudio(comp, video);
        QCOMPARE(result.size(), 2);
        const QJsonObject separated = result.at(0);
        const QJsonObject audio = result.at(1);

        QJsonObject expectedVideo = video;
        expectedVideo["audioSeparated"] = true;
        expectedVideo["linkId"] = separated.value("linkId");
        QCOMPARE(separated, expectedVideo);
        // 36 characters is the length of a UUID written without braces. This also rules out that
        // the two link ids are equal merely because both are missing.
        QCOMPARE(separated.value("linkId").toString().size(), 36);

        // The expected sound starts as a copy of the video, so whatever is not changed below must
        // be carried over: start, duration, sourceIn, speed, animationOffset and transitionIn. A
        // new clip key that should not reach the sound has to be dropped in withLinkedAudio and
        // added to the removal list here.
        QJsonObject expectedAudio = video;
        for (const char* key : {"expressions", "parentBinding", "removal", "motionTracks"})
            expectedAudio.remove(QLatin1String(key));
        expectedAudio["id"] = audio.value("id");
        expectedAudio["type"] = "audio";
        expectedAudio["track"] = 3;
        expectedAudio["name"] = "Interview（音声）";
        // Only the volume and its keyframes go along. Opacity returns to its default and its
        // keyframes are dropped.
        QJsonObject audioParams = defaultParams();
        audioParams["volume"] = 0.7;
        expectedAudio["params"] = audioParams;
        expectedAudio["keyframes"] = QJsonObject{{"volume", volumeKeys}};
        expectedAudio["linkId"] = separated.value("linkId");
        QCOMPARE(audio, expectedAudio);
        QVERIFY(audio.value("id") != video.value("id"));
    }

    void builtAudioClipWithoutVolume()
    {
        Bench b;
        QJsonObject comp = b.session.composition();
        const QList<QJsonObject> result = b.timeline.withLinkedAudio(comp, clip("v", "video", 0, 0, 60));
        // Without a volume of its own the video gives a sound at full volume, 1.0. The keyframes
        // read as an empty object whether the key is empty or absent.
        QCOMPARE(result.at(1).value("params").toObject().value("volume").toDouble(), 1.0);
        QCOMPARE(result.at(1).value("keyframes").toObject(), QJsonObject{});
        QVERIFY(!result.at(1).contains("audioSeparated"));
    }

    void freeTrackEndingWhereTheClipStarts()
    {
        Bench b({clip("early", "audio", 3, 0, 100)});
        QJsonObject comp = b.session.composition();
        // The end of a clip is exclusive: the early sound covers frames 0 to 99, so track 3 is
        // free from frame 100 and no track is added.
        const QList<QJsonObject> result = b.timeline.withLinkedAudio(comp, clip("v", "video", 0, 100, 60));
        QCOMPARE(result.at(1).value("track").toInt(), 3);
        QCOMPARE(comp.value("tracks").toArray().size(), 4);
    }

    void videoPlacedAloneAt64BusyTracks()
    {
        QList<QJsonObject> busy;
        const QJsonArray tracks = busyAudioTracks(64, &busy);
        Bench b(busy);
        b.setTracks(tracks);
        // No audio track is free at frame 100 and 64 tracks is the most a composition may have.
        // The video is then placed without a separate sound and without the flag, instead of being
        // refused. The clips are the 63 busy ones plus this one.
        b.timeline.addAsset("av", 0, 100);
        const QJsonObject placed = b.clipById(b.session.selectedId());
        QCOMPARE(placed.value("type").toString(), QString("video"));
        QVERIFY(!placed.contains("audioSeparated"));
        QCOMPARE(b.clips().size(), 64);
        QCOMPARE(b.tracks().size(), 64);
    }

    void detachAudioRefusesInItsOrder_data()
    {
        QTest::addColumn<QJsonObject>("target");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QString>("message");
        const QJsonObject separated = clip("x", "video", 0, 0, 60, {{"audioSeparated", true}});
        QTest::newRow("image") << clip("x", "image", 0, 0, 60) << false
                               << "音声を分離できるのは、まだ分離していない動画クリップです";
        QTest::newRow("sound") << clip("x", "audio", 3, 0, 60) << false
                               << "音声を分離できるのは、まだ分離していない動画クリップです";
        // This row and the next break two rules at once, which fixes the order of the checks:
        // first the kind of clip and whether it is separated already, then the lock, and last
        // whether the asset has sound.
        QTest::newRow("separated before, locked") << separated << true
                                                  << "音声を分離できるのは、まだ分離していない動画クリップです";
        QTest::newRow("locked, without sound") << clip("x", "video", 0, 0, 60, {{"assetId", "mute"}}) << true
                                               << "トラックがロックされています";
        QTest::newRow("without sound") << clip("x", "video", 0, 0, 60, {{"assetId", "mute"}}) << false
                                       << "この動画には音声がありません";
    }
    void detachAudioRefusesInItsOrder()
    {
        QFETCH(QJsonObject, target);
        QFETCH(bool, locked);
        QFETCH(QString, message);
        Bench b({target});
        if (locked)
            b.lock(b.clipById("x").value("track").toInt());
        // The snapshot is taken after locking, so the lock itself does not count as a change.
        const QJsonObject before = b.session.document();
        b.timeline.detachAudio("x");
        QCOMPARE(b.session.message(), message);
        QCOMPARE(b.session.document(), before);
        b.session.clearMessage();
        // An unknown id is ignored without a message. The earlier message must be cleared first,
        // or it would still be there.
        b.timeline.detachAudio("nothing");
        QCOMPARE(b.session.message(), QString());
    }

    void detachAudioAtTheLimits()
    {
        QList<QJsonObject> many = manyTitles(9999);
        // This is clip number 10000, so the separated sound would be one too many.
        many.append(clip("v", "video", 0, 0, 60));
        Bench full(many);
        full.timeline.detachAudio("v");
        QCOMPARE(full.session.message(), QString("クリップ数の上限（10000）に達しています"));

        QList<QJsonObject> busy;
        const QJsonArray tracks = busyAudioTracks(64, &busy);
        busy.append(clip("v", "video", 0, 0, 60));
        Bench crowded(busy);
        crowded.setTracks(tracks);
        const QJsonObject before = crowded.session.document();
        // Unlike addAsset, which then places the video alone, detaching has nothing else to fall
        // back on and refuses with a message.
        crowded.timeline.detachAudio("v");
        QCOMPARE(crowded.session.message(), QString("音声を置ける音声トラックがありません（ロック中、またはトラック数の上限）"));
        QCOMPARE(crowded.session.document(), before);
    }

    void detachAudioSeparatesInPlace()
    {
        Bench b({clip("v", "video", 0, 0, 60), clip("t", "text", 2, 0, 60)});
        // Locking the only audio track forces a new one at index 4, so the undo below has a track
        // to take back as well as a clip.
        b.lock(3);
        b.select("t");
        b.timeline.detachAudio("v");
        QCOMPARE(b.session.message(), QString("音声を分離しました"));
        // The video keeps its place in the list and the sound is appended at the end. The
        // selection stays on t, although another clip was detached.
        QCOMPARE(b.ids().mid(0, 2), (QStringList{"v", "t"}));
        QVERIFY(b.clipById("v").value("audioSeparated").toBool());
        const QJsonObject audio = b.clips().at(2).toObject();
        QCOMPARE(audio.value("track").toInt(), 4);
        QCOMPARE(audio.value("linkId"), b.clipById("v").value("linkId"));
        QCOMPARE(b.session.selectedId(), QString("t"));
        b.session.undo();
        QVERIFY(!b.clipById("v").contains("audioSeparated"));
        QCOMPARE(b.clips().size(), 2);
        QCOMPARE(b.tracks().size(), 4);
    }
};

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc file
// has to be included below because the Q_OBJECT class is declared in a source file and not in a
// header.
QTEST_GUILESS_MAIN(TestPlacement)
#include "tst_placement.moc"
