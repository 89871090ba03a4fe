// Move, trim, split, duplicate, remove and compositions from clips.

#include "edit/timelinefixtures.h"

#include <QTest>

using namespace Studio;
using namespace timelinefixtures;

namespace {

// The neutral pose a binding is measured against. It is a shared constant so that duplicateParents
// can check that a copied binding keeps its reference unchanged.
const QJsonObject kReference{{"x", 0}, {"y", 0}, {"scale", 1}, {"rotation", 0}};

// Returns fields to pass as the extra argument of clip(). The parent is named by clip id, so a
// clip with that id has to be in the same list.
QJsonObject boundTo(const QString& parent)
{
    return QJsonObject{{"parentBinding", QJsonObject{{"clipId", parent}, {"reference", kReference}}}};
}

// Value and easing are the same for each key, because the tests read only the frames. Frames count
// from the clip's start, not from the start of the timeline.
QJsonArray keys(std::initializer_list<int> frames)
{
    QJsonArray list;
    for (const int frame : frames)
        list.append(QJsonObject{{"frame", frame}, {"value", 0.5}, {"easing", "linear"}});
    return list;
}

// Used both for the mask itself and for its key, so only the key's frame matters to the tests.
QJsonArray squarePoints()
{
    return QJsonArray{QJsonArray{0, 0, 0, 0, 0, 0}, QJsonArray{1, 0, 0, 0, 0, 0}, QJsonArray{1, 1, 0, 0, 0, 0}};
}

// A clip animated by keys, a time remap and a mask shape key.
QJsonObject animated(int start)
{
    // Each kind of key has frames of its own: opacity 0 and 50, time remap 0 and 100, mask 20. A
    // trim that shifts one list and forgets another therefore shows up in
    // trimEarlierMovesEveryKey.
    return clip("v", "video", 0, start, 100, {
        {"keyframes", QJsonObject{{"opacity", keys({0, 50})}}},
        {"timeRemap", QJsonArray{QJsonObject{{"frame", 0}, {"seconds", 1}}, QJsonObject{{"frame", 100}, {"seconds", 3}}}},
        {"masks", QJsonArray{QJsonObject{{"points", squarePoints()},
                                         {"keys", QJsonArray{QJsonObject{{"frame", 20}, {"points", squarePoints()}}}}}}},
    });
}

// A value without a frame reads as 0, the same as a key that stands on frame 0.
int frameOf(const QJsonValue& key)
{
    return key.toObject().value("frame").toInt();
}

// Each pair is the first and last frame of a word relative to the clip's start, and may be
// negative. The third number of a word is the same throughout, so whole objects can be compared
// after a shift.
QJsonObject karaoke(std::initializer_list<std::pair<int, int>> words)
{
    QJsonArray list;
    for (const auto& [from, to] : words)
        list.append(QJsonArray{from, to, 2});
    return QJsonObject{{"color", "#ffd84a"}, {"words", list}};
}

} // namespace

// Each test builds its own Bench, makes timeline calls and reads the result from the session. A
// refusal the user should see leaves a message, while a call with senseless arguments leaves
// neither message nor undo entry. The checks for an empty undo stack rely on Bench's setup adding
// nothing to it.
class TestClipEdits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An empty message marks a move that has to succeed. The target always differs from the clip's
    // own track, so a refused move can be told from a completed one by the track alone.
    void moveOntoTracks_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("track");
        QTest::addColumn<QString>("message");
        QTest::newRow("text onto audio") << "t" << 3 << "映像・画像・テロップ・シェイプは映像トラックへ移動してください";
        QTest::newRow("sound onto video") << "a" << 0 << "音声クリップは音声トラックへ移動してください";
        // A composition clip is accepted on an audio track, unlike text. makeCompositionOfASound
        // depends on the same freedom.
        QTest::newRow("composition onto audio") << "c" << 3 << "";
        QTest::newRow("text onto video") << "t" << 0 << "";
    }
    void moveOntoTracks()
    {
        QFETCH(QString, id);
        QFETCH(int, track);
        QFETCH(QString, message);
        Bench b({clip("t", "text", 2, 0, 30), clip("a", "audio", 3, 0, 30),
                 clip("c", "composition", 1, 0, 30, {{"compositionId", "inner"}})});
        // The clip "c" refers to "inner", so that composition has to exist. It is added to the
        // existing ones, because the main composition lives in the same object.
        QJsonObject compositions = b.session.document().value("compositions").toObject();
        compositions["inner"] = QJsonObject{{"id", "inner"}, {"name", "中"}, {"duration", 30},
                                            {"tracks", tracksOf({"video"})}, {"clips", QJsonArray{}}};
        fixtures::setDocumentKey(b.session, "compositions", compositions);
        b.timeline.moveClip(id, 45, track);
        QCOMPARE(b.session.message(), message);
        // Both sides are booleans: the clip is on the target track exactly when no message was
        // expected. The next check adds that a refused move leaves the start at 0 too, so nothing
        // is half applied.
        QCOMPARE(b.clipById(id).value("track").toInt() == track, message.isEmpty());
        QCOMPARE(b.clipById(id).value("start").toInt(), message.isEmpty() ? 45 : 0);
    }

    // The default document has tracks 0 to 3, so 4 is the first index past the end. Bad indexes
    // and negative starts are dropped silently, in contrast to a track of the wrong kind, which
    // gives a message.
    void moveIgnoresBadArguments()
    {
        Bench b({clip("t", "text", 2, 0, 30)});
        b.timeline.moveClip("t", 10, 4);
        b.timeline.moveClip("t", 10, -1);
        b.timeline.moveClip("t", -1, 1);
        QVERIFY(b.session.undoStack().isEmpty());
        QCOMPARE(b.session.message(), QString());
    }

    // The partner follows in time only: both go from 100 to 130, but the sound stays on track 3
    // while the video changes to track 1.
    void moveTakesThePartnerAlong()
    {
        Bench b(linkedPair("v", "a", 0, 100, 60));
        b.timeline.moveClip("v", 130, 1);
        QCOMPARE(b.clipById("v").value("start").toInt(), 130);
        QCOMPARE(b.clipById("v").value("track").toInt(), 1);
        QCOMPARE(b.clipById("a").value("start").toInt(), 130);
        QCOMPARE(b.clipById("a").value("track").toInt(), 3);

        // A lock on the partner's track stops the whole move. Moving only the video would pull the
        // pair apart, so "v" has to stay at 130.
        b.lock(3);
        b.timeline.moveClip("v", 160, 0);
        QCOMPARE(b.session.message(), QString("連動するクリップのトラックがロックされています"));
        QCOMPARE(b.clipById("v").value("start").toInt(), 130);

        // With linked editing off the partner is left out, and so is its lock: "v" goes to 160
        // while "a" stays at 130 on the locked track.
        b.session.setLinkedEditing(false);
        b.timeline.moveClip("v", 160, 0);
        QCOMPARE(b.clipById("v").value("start").toInt(), 160);
        QCOMPARE(b.clipById("a").value("start").toInt(), 130);

        // The lock of the track the clip leaves counts as well, even though the target, track 1,
        // is open.
        b.lock(0);
        b.timeline.moveClip("v", 170, 1);
        QCOMPARE(b.session.message(), QString("トラックがロックされています"));
    }

    // The start moves from 100 to 110 and the end stays at 200. The 10 frames cut off go into
    // animationOffset, so the keys keep their stored frames and still play at the same moments.
    void trimLaterRaisesTheOffset()
    {
        Bench b({animated(100)});
        b.timeline.trimClip("v", 110, 90, 0);
        const QJsonObject c = b.clipById("v");
        QCOMPARE(c.value("animationOffset").toInt(), 10);
        QCOMPARE(c.value("start").toInt(), 110);
        QCOMPARE(c.value("duration").toInt(), 90);
        QCOMPARE(frameOf(c.value("keyframes").toObject().value("opacity").toArray().at(1)), 50);
        QCOMPARE(frameOf(c.value("timeRemap").toArray().at(0)), 0);
    }

    // Starting 10 frames earlier would need an offset of -10. The offset stays at 0 instead and
    // each key moves by +10: opacity 0 and 50 become 10 and 60, the remap 0 and 100 become 10 and
    // 110, the mask key 20 becomes 30.
    void trimEarlierMovesEveryKey()
    {
        Bench b({animated(100)});
        b.timeline.trimClip("v", 90, 110, 0);
        QCOMPARE(b.session.message(), QString());
        const QJsonObject c = b.clipById("v");
        QCOMPARE(c.value("animationOffset").toInt(), 0);
        const QJsonArray opacity = c.value("keyframes").toObject().value("opacity").toArray();
        QCOMPARE(frameOf(opacity.at(0)), 10);
        QCOMPARE(frameOf(opacity.at(1)), 60);
        QCOMPARE(frameOf(c.value("timeRemap").toArray().at(0)), 10);
        QCOMPARE(frameOf(c.value("timeRemap").toArray().at(1)), 110);
        QCOMPARE(frameOf(c.value("masks").toArray().at(0).toObject().value("keys").toArray().at(0)), 30);
    }

    // The video runs at speed 2 and the sound has no speed set. One second more of video source is
    // half a second on the timeline, so the sound goes from 2.0 to 2.5. In the second row 0.2 -
    // 0.5 would be below zero and stops at 0.
    void trimScalesThePartnerSource_data()
    {
        QTest::addColumn<double>("videoIn");
        QTest::addColumn<double>("newIn");
        QTest::addColumn<double>("audioIn");
        QTest::addColumn<double>("partnerIn");
        QTest::newRow("one second at speed 2") << 2.0 << 3.0 << 2.0 << 2.5;
        QTest::newRow("clamped at 0") << 2.0 << 1.0 << 0.2 << 0.0;
    }
    void trimScalesThePartnerSource()
    {
        QFETCH(double, videoIn);
        QFETCH(double, newIn);
        QFETCH(double, audioIn);
        QFETCH(double, partnerIn);
        QList<QJsonObject> pair = linkedPair("v", "a", 0, 100, 60);
        pair[0]["speed"] = 2;
        pair[0]["sourceIn"] = videoIn;
        pair[1]["sourceIn"] = audioIn;
        Bench b(pair);
        // Start and duration stay as they are, so the change of the source in-point is the only
        // thing passed on to the partner.
        b.timeline.trimClip("v", 100, 60, newIn);
        QCOMPARE(b.clipById("v").value("sourceIn").toDouble(), newIn);
        QCOMPARE(b.clipById("a").value("sourceIn").toDouble(), partnerIn);
    }

    void trimRefusals()
    {
        QList<QJsonObject> pair = linkedPair("v", "a", 0, 100, 60);
        // The partner is made shorter than the amount to be trimmed: taking 30 frames off both
        // would leave the sound with 20 - 30 = -10. The trim is refused as a whole and "v" keeps
        // its 60 frames.
        pair[1]["duration"] = 20;
        Bench b(pair);
        b.timeline.trimClip("v", 100, 30, 0);
        QCOMPARE(b.session.message(), QString("クリップの時間またはトラックが不正です"));
        QCOMPARE(b.clipById("v").value("duration").toInt(), 60);
        QVERIFY(b.session.undoStack().isEmpty());

        // The message of the refusal above would otherwise remain and hide whether the next calls
        // are silent. They cover zero duration, negative start, negative and infinite in-points
        // and an unknown id.
        b.session.clearMessage();
        b.timeline.trimClip("v", 100, 0, 0);
        b.timeline.trimClip("v", -1, 30, 0);
        b.timeline.trimClip("v", 100, 30, -0.5);
        b.timeline.trimClip("v", 100, 30, qInf());
        b.timeline.trimClip("nothing", 100, 30, 0);
        QCOMPARE(b.session.message(), QString());
        QVERIFY(b.session.undoStack().isEmpty());
    }

    // Words have no offset of their own, so they are rewritten: the start moves by +30 and each
    // word by -30. A word that now lies before the clip is kept with negative frames, not dropped.
    void trimMovesKaraokeWords()
    {
        Bench b({clip("t", "text", 2, 100, 100, {{"karaoke", karaoke({{0, 10}, {40, 60}})}})});
        b.timeline.trimClip("t", 130, 70, 0);
        QCOMPARE(b.clipById("t").value("karaoke").toObject(), karaoke({{-30, -20}, {10, 30}}));
    }

    void splitExampleAt25Fps()
    {
        Bench b({clip("v", "video", 0, 100, 100, {{"sourceIn", 2.0}, {"animationOffset", 5}})});
        // At 25 fps the 50 frames before the cut are exactly 2 s, so the right half starts at
        // source 2.0 + 2 = 4.0. Its offset becomes 5 + 50 = 55.
        fixtures::setDocumentKey(b.session, "fpsNumerator", 25);
        b.select("v");
        b.setFrame(150);
        b.timeline.splitSelected();
        QCOMPARE(b.clips().size(), 2);
        const QJsonObject left = b.clips().at(0).toObject();
        const QJsonObject right = b.clips().at(1).toObject();
        QCOMPARE(left.value("id").toString(), QString("v"));
        QCOMPARE(left.value("duration").toInt(), 50);
        QCOMPARE(right.value("start").toInt(), 150);
        QCOMPARE(right.value("duration").toInt(), 50);
        QCOMPARE(right.value("sourceIn").toDouble(), 4.0);
        QCOMPARE(right.value("animationOffset").toInt(), 55);
        QCOMPARE(b.session.selectedId(), right.value("id").toString());
    }

    void splitALinkedPair()
    {
        // Only "v" and "t" are selected; "a" is split because it is linked. Three clips become
        // six, each right half directly after its left one, which is why the checks below can use
        // fixed positions.
        QList<QJsonObject> pair = linkedPair("v", "a", 0, 100, 100);
        const QJsonObject in{{"type", "dissolve"}, {"frames", 10}};
        const QJsonObject out{{"type", "wipe"}, {"frames", 12}};
        for (QJsonObject& c : pair) {
            c["transitionIn"] = in;
            c["transitionOut"] = out;
        }
        pair.append(clip("t", "text", 2, 100, 100, {{"karaoke", karaoke({{0, 10}, {60, 70}})}}));
        Bench b(pair);
        b.select("v", {"t"});
        b.setFrame(140);
        b.timeline.splitSelected();
        QCOMPARE(b.session.message(), QString());
        QCOMPARE(b.clips().size(), 6);
        QCOMPARE(b.ids().mid(0, 1), QStringList{"v"});
        const QJsonObject rightV = b.clips().at(1).toObject();
        const QJsonObject rightA = b.clips().at(3).toObject();
        QCOMPARE(b.clips().at(2).toObject().value("id").toString(), QString("a"));
        QCOMPARE(b.clipById("v").value("linkId").toString(), QString("link"));
        QCOMPARE(b.clipById("a").value("linkId").toString(), QString("link"));
        // The right halves get a new link that they share. With the old one, all four pieces would
        // be linked and moving one half would drag the other along.
        QVERIFY(rightV.value("linkId").toString() != QString("link"));
        QCOMPARE(rightA.value("linkId"), rightV.value("linkId"));
        QCOMPARE(b.session.selectedId(), rightV.value("id").toString());
        // "t" was split too, but only the right half of the primary clip is selected afterwards.
        QVERIFY(b.session.furtherSelectedIds().isEmpty());

        // Each cut has one fade each way, not two.
        QCOMPARE(b.clipById("v").value("transitionIn").toObject(), in);
        // The side at the cut loses its transition and the outer side keeps it: the left half has
        // only the fade in, the right half only the wipe out.
        QVERIFY(!b.clipById("v").contains("transitionOut"));
        QVERIFY(!rightV.contains("transitionIn"));
        QCOMPARE(rightV.value("transitionOut").toObject(), out);
        QVERIFY(!rightA.contains("transitionIn"));

        // The left half keeps all its words, even 60 to 70, which lies beyond its 40 frames. The
        // right half has each word moved by -40, so 60 to 70 becomes 20 to 30.
        QCOMPARE(b.clipById("t").value("karaoke").toObject(), karaoke({{0, 10}, {60, 70}}));
        QCOMPARE(b.clips().at(5).toObject().value("karaoke").toObject(), karaoke({{-40, -30}, {20, 30}}));
    }

    void splitRefusals()
    {
        Bench b(linkedPair("v", "a", 0, 100, 100));
        b.select("v");
        // The clip covers 100 up to 200. Both edges are refused like the frame outside it, since a
        // cut there would give a half of zero frames.
        for (const int frame : {100, 200, 50}) {
            b.session.clearMessage();
            b.setFrame(frame);
            b.timeline.splitSelected();
            QCOMPARE(b.session.message(), QString("クリップの内側に再生位置を移動してください"));
        }
        b.setFrame(150);
        b.lock(3);
        b.timeline.splitSelected();
        QCOMPARE(b.session.message(), QString("連動するクリップのトラックがロックされています"));
        // Without linked editing the lock on track 3 no longer matters. Only "v" is cut, which
        // makes three clips with the untouched sound.
        b.session.setLinkedEditing(false);
        b.timeline.splitSelected();
        QCOMPARE(b.clips().size(), 3);
    }

    // Frame 120 lies inside "t" (40 to 140) but after the end of "v" (100). "t" is still split,
    // and as the primary clip has no right half, the selection ends up empty.
    void splitSelectsNothingWhenThePrimaryStaysWhole()
    {
        Bench b({clip("v", "video", 0, 0, 100), clip("t", "text", 2, 40, 100)});
        b.select("v", {"t"});
        b.setFrame(120);
        b.timeline.splitSelected();
        QCOMPARE(b.clips().size(), 3);
        QCOMPARE(b.session.selectedId(), QString());
    }

    // The selection spans 100 to 200, so each copy moves by 100: A from 100 to 200, B from 120 to
    // 220. The distance between the clips and their tracks are kept, and the copies stand after
    // the originals in the list.
    void duplicatePlacesAfterTheSpan()
    {
        Bench b({clip("A", "video", 0, 100, 50), clip("B", "text", 1, 120, 80)});
        b.select("A", {"B"});
        b.timeline.duplicateSelected();
        QCOMPARE(b.clips().size(), 4);
        const QJsonObject copyA = b.clips().at(2).toObject();
        const QJsonObject copyB = b.clips().at(3).toObject();
        QCOMPARE(copyA.value("start").toInt(), 200);
        QCOMPARE(copyA.value("track").toInt(), 0);
        QCOMPARE(copyB.value("start").toInt(), 220);
        QCOMPARE(copyB.value("track").toInt(), 1);
        QCOMPARE(copyA.value("name").toString(), QString("A コピー"));
        QCOMPARE(b.session.selectedId(), copyA.value("id").toString());
        QCOMPARE(b.session.furtherSelectedIds(), QStringList{copyB.value("id").toString()});

        // The suffix is added to the name as it stands, so a copy of a copy carries it twice.
        b.select(copyA.value("id").toString());
        b.timeline.duplicateSelected();
        QCOMPARE(b.clipById(b.session.selectedId()).value("name").toString(), QString("A コピー コピー"));
    }

    void duplicateLinks()
    {
        Bench b(linkedPair("v", "a", 0, 0, 60));
        b.select("v");
        b.timeline.duplicateSelected();
        QCOMPARE(b.clips().size(), 4);
        // The copies share a link that is new, so the pair of copies belongs together but not to
        // the originals.
        const QString link = b.clips().at(2).toObject().value("linkId").toString();
        QVERIFY(!link.isEmpty() && link != QString("link"));
        QCOMPARE(b.clips().at(3).toObject().value("linkId").toString(), link);

        // With linked editing off only the video is copied. It keeps its separated-sound flag, and
        // it must not keep the old link, or it would join the original pair as a third member.
        Bench alone(linkedPair("v", "a", 0, 0, 60));
        alone.session.setLinkedEditing(false);
        alone.select("v");
        alone.timeline.duplicateSelected();
        QCOMPARE(alone.clips().size(), 3);
        const QJsonObject copy = alone.clips().at(2).toObject();
        QVERIFY(copy.value("audioSeparated").toBool());
        QVERIFY(copy.value("linkId").toString() != QString("link"));
    }

    void duplicateParents()
    {
        Bench b({clip("p", "shape", 1, 0, 60), clip("c", "text", 2, 0, 60, boundTo("p"))});
        b.select("p", {"c"});
        b.timeline.duplicateSelected();
        QCOMPARE(b.clips().size(), 4);
        const QJsonObject parentCopy = b.clips().at(2).toObject();
        const QJsonObject childCopy = b.clips().at(3).toObject();
        // When parent and child are copied together, the child's copy has to follow the parent's
        // copy. Only the clip id in the binding is replaced.
        QCOMPARE(childCopy.value("parentBinding").toObject().value("clipId"), parentCopy.value("id"));
        QCOMPARE(childCopy.value("parentBinding").toObject().value("reference").toObject(), kReference);

        // Copied alone, the child has no copied parent to follow and stays bound to the original
        // "p".
        b.select("c");
        b.timeline.duplicateSelected();
        QCOMPARE(b.clipById(b.session.selectedId()).value("parentBinding").toObject().value("clipId").toString(),
                 QString("p"));
    }

    // The list holds 9999 texts and a linked pair, 10001 clips, and the duplicate would add two
    // more. Nothing is recorded and no message is given.
    void duplicateBeyondTheLimitIsSilent()
    {
        QList<QJsonObject> many;
        for (int i = 0; i < 9999; ++i)
            many.append(clip(QStringLiteral("t%1").arg(i), "text", 2, 0, 30));
        many.append(linkedPair("v", "a", 0, 0, 60));
        Bench b(many);
        b.select("v");
        b.timeline.duplicateSelected();
        QCOMPARE(b.session.message(), QString());
        QVERIFY(b.session.undoStack().isEmpty());
    }

    // The third clip starts at 300 and moves by the time the removed clips cover. Overlapping
    // clips count once: 100 to 200 and 150 to 260 cover 160 frames, giving 140. Adding the
    // durations, 100 + 110, would give 90.
    void rippleRemove_data()
    {
        QTest::addColumn<QList<QJsonObject>>("removed");
        QTest::addColumn<int>("later");
        QTest::newRow("one clip") << QList<QJsonObject>{clip("r1", "video", 0, 100, 100)} << 200;
        QTest::newRow("touching") << QList<QJsonObject>{clip("r1", "video", 0, 100, 100), clip("r2", "video", 0, 200, 60)}
                                  << 140;
        QTest::newRow("overlapping")
            << QList<QJsonObject>{clip("r1", "video", 0, 100, 100), clip("r2", "video", 0, 150, 110)} << 140;
    }
    void rippleRemove()
    {
        QFETCH(QList<QJsonObject>, removed);
        QFETCH(int, later);
        QList<QJsonObject> clips = removed;
        // Three bystanders: one after the gap that has to move, one ending at 80 before it, and
        // one on another track. The last two must stay.
        clips.append({clip("later", "video", 0, 300, 30), clip("early", "video", 0, 50, 30),
                      clip("other", "video", 1, 300, 30)});
        Bench b(clips);
        QStringList ids;
        for (const QJsonObject& c : removed)
            ids.append(c.value("id").toString());
        b.select(ids.first(), ids.mid(1));
        b.timeline.removeSelected(true);
        QCOMPARE(b.ids(), (QStringList{"later", "early", "other"}));
        QCOMPARE(b.clipById("later").value("start").toInt(), later);
        QCOMPARE(b.clipById("early").value("start").toInt(), 50);
        QCOMPARE(b.clipById("other").value("start").toInt(), 300);
        QCOMPARE(b.session.selectedId(), QString());
    }

    // The removed sound leaves a gap on track 3 as well. Both tracks close by 100 frames, so
    // "later" goes from 300 to 200 and "sound" from 250 to 150.
    void rippleClosesThePartnersTrack()
    {
        QList<QJsonObject> clips = linkedPair("v", "a", 0, 100, 100);
        clips.append({clip("later", "video", 0, 300, 30), clip("sound", "audio", 3, 250, 30)});
        Bench b(clips);
        b.select("v");
        b.timeline.removeSelected(true);
        QCOMPARE(b.ids(), (QStringList{"later", "sound"}));
        QCOMPARE(b.clipById("later").value("start").toInt(), 200);
        QCOMPARE(b.clipById("sound").value("start").toInt(), 150);

        Bench still(clips);
        still.select("v");
        still.timeline.removeSelected(false);
        QCOMPARE(still.clipById("later").value("start").toInt(), 300);
    }

    // One locked track among the selected clips refuses the whole removal, even for "p" on an open
    // track. Once unlocked, parent and child can go together because no binding is left without
    // its parent.
    void removeLockedAndParents()
    {
        Bench b({clip("p", "shape", 1, 0, 60), clip("c", "text", 2, 0, 60, boundTo("p"))});
        b.select("p", {"c"});
        b.lock(2);
        b.timeline.removeSelected(false);
        QCOMPARE(b.session.message(), QString("選択・連動するトラックがロックされています"));
        b.setTrackKey(2, "locked", false);
        b.timeline.removeSelected(false);
        QVERIFY(b.clips().isEmpty());
    }

    // Two uses that a look at the assetId of the current composition's clips would miss: a clip in
    // another composition, and a removal result on a clip whose own asset is "av".
    void removeAssetUse_data()
    {
        QTest::addColumn<bool>("nested");
        QTest::addColumn<QJsonObject>("user");
        QTest::newRow("in another composition") << true << clip("v", "video", 0, 0, 60, {{"assetId", "mute"}});
        QTest::newRow("by a removal result")
            << false << clip("v", "video", 0, 0, 60, {{"removal", QJsonObject{{"assetId", "mute"}}}});
    }
    void removeAssetUse()
    {
        QFETCH(bool, nested);
        QFETCH(QJsonObject, user);
        Bench b;
        if (nested) {
            QJsonObject compositions = b.session.document().value("compositions").toObject();
            compositions["inner"] = QJsonObject{{"id", "inner"}, {"name", "中"}, {"duration", 60},
                                                {"tracks", tracksOf({"video"})}, {"clips", QJsonArray{user}}};
            fixtures::setDocumentKey(b.session, "compositions", compositions);
        } else {
            b.setClips({user});
        }
        b.timeline.removeAsset("mute");
        QCOMPARE(b.session.message(), QString("タイムラインで使用中の素材は削除できません。先にクリップを削除してください"));
        QCOMPARE(b.session.document().value("assets").toArray().size(), 4);
    }

    // No clip uses "mute", so the assets go from four to three. Removing an asset does not touch
    // the clips, and the selection has to survive it.
    void removeAssetKeepsTheSelection()
    {
        Bench b({clip("t", "text", 2, 0, 60)});
        b.select("t");
        b.timeline.removeAsset("mute");
        QCOMPARE(b.session.message(), QString("素材をプロジェクトから削除しました（元のファイルはそのままです）"));
        QCOMPARE(b.session.document().value("assets").toArray().size(), 3);
        QCOMPARE(b.session.selectedId(), QString("t"));
    }

    void makeCompositionExample()
    {
        Bench b({clip("v", "video", 1, 120, 180, {{"name", "インタビュー"}}), clip("t", "text", 2, 150, 60),
                 clip("other", "shape", 0, 0, 30)});
        QJsonObject comp = b.session.composition();
        // A marker in the outer composition shows that the nested one takes over the tracks but
        // not the markers.
        comp["markers"] = QJsonArray{QJsonObject{{"frame", 5}, {"kind", "marker"}, {"label", "m"}}};
        fixtures::storeComposition(b.session, comp);
        b.select("t", {"v"});
        b.timeline.makeComposition();
        QCOMPARE(b.session.message(), QString());

        QCOMPARE(b.ids(), (QStringList{"other", "v"}));
        // The holder stands under the id and name of "v", although "t" is the primary selection.
        // It covers the whole span of the two clips, 120 to 300, and comes after the remaining
        // clip in the list.
        const QJsonObject holder = b.clipById("v");
        QCOMPARE(holder.value("type").toString(), QString("composition"));
        QCOMPARE(holder.value("start").toInt(), 120);
        QCOMPARE(holder.value("duration").toInt(), 180);
        QCOMPARE(holder.value("track").toInt(), 1);
        QCOMPARE(holder.value("name").toString(), QString("インタビュー 合成"));
        QCOMPARE(b.session.selectedId(), QString("v"));
        QVERIFY(b.session.furtherSelectedIds().isEmpty());
        QCOMPARE(b.session.currentComposition(), QString("main"));

        const QString nestedId = holder.value("compositionId").toString();
        const QJsonObject nested = b.session.composition(nestedId);
        QCOMPARE(nested.value("id").toString(), nestedId);
        QCOMPARE(nested.value("name").toString(), QString("インタビュー 合成"));
        QCOMPARE(nested.value("duration").toInt(), 180);
        QCOMPARE(nested.value("tracks"), b.session.composition().value("tracks"));
        QVERIFY(!nested.contains("markers"));
        const QJsonArray inner = nested.value("clips").toArray();
        QCOMPARE(inner.size(), 2);
        // Inner starts count from the start of the span: 120 - 120 = 0 and 150 - 120 = 30. Track
        // numbers stay valid because the full track list was copied.
        QCOMPARE(inner.at(0).toObject().value("start").toInt(), 0);
        QCOMPARE(inner.at(0).toObject().value("track").toInt(), 1);
        QCOMPARE(inner.at(1).toObject().value("start").toInt(), 30);
        QCOMPARE(inner.at(1).toObject().value("track").toInt(), 2);
        // The holder now uses the id "v", so the clip moved inside needs a new one.
        QVERIFY(inner.at(0).toObject().value("id").toString() != QString("v"));

        // A single undo takes back both the new composition and the change to the clips, leaving
        // only the main composition.
        b.session.undo();
        QCOMPARE(b.session.document().value("compositions").toObject().size(), 1);
        QCOMPARE(b.ids(), (QStringList{"v", "t", "other"}));
    }

    // The sound is gathered although only the video was selected. The pair moves as a whole, so it
    // can keep its link, and only the holder is left outside.
    void makeCompositionGathersPartners()
    {
        Bench b(linkedPair("v", "a", 0, 30, 60));
        b.select("v");
        b.timeline.makeComposition();
        const QJsonArray inner =
            b.session.composition(b.clipById("v").value("compositionId").toString()).value("clips").toArray();
        QCOMPARE(inner.size(), 2);
        QCOMPARE(inner.at(0).toObject().value("linkId").toString(), QString("link"));
        QCOMPARE(inner.at(1).toObject().value("linkId").toString(), QString("link"));
        QCOMPARE(b.clips().size(), 1);
    }

    // A selection of sound alone leaves its holder on the audio track.
    void makeCompositionOfASound()
    {
        Bench b({clip("a", "audio", 3, 10, 60, {{"name", "声"}})});
        b.select("a");
        b.timeline.makeComposition();
        QCOMPARE(b.clipById("a").value("track").toInt(), 3);
        QCOMPARE(b.clipById("a").value("name").toString(), QString("声 合成"));
    }

    void makeCompositionParents()
    {
        Bench b({clip("p", "shape", 1, 0, 100), clip("c", "text", 2, 0, 100, boundTo("p"))});
        // Taken before both refusals, so one comparison at the end shows that neither of them
        // changed the document.
        const QJsonObject before = b.session.document();
        b.select("p");
        b.timeline.makeComposition();
        QCOMPARE(b.session.message(), QString("親と子を一緒に選択して合成にまとめてください。"));
        b.select("c");
        b.timeline.makeComposition();
        QCOMPARE(b.session.message(), QString("親レイヤーの参照が不正です。親だけを削除・別の合成へ移す前に、子の親子付けを解除してください。"));
        QCOMPARE(b.session.document(), before);

        // "c" is the primary clip and the holder is found under its id, but inside the parent
        // still comes first. Both inner clips have new ids, so the binding has to point to the new
        // id of the parent.
        b.select("c", {"p"});
        b.timeline.makeComposition();
        const QJsonArray inner =
            b.session.composition(b.clipById("c").value("compositionId").toString()).value("clips").toArray();
        QCOMPARE(inner.at(1).toObject().value("parentBinding").toObject().value("clipId"),
                 inner.at(0).toObject().value("id"));

        // The partner would be gathered too, so a lock on its track refuses the whole step.
        Bench locked(linkedPair("v", "a", 0, 30, 60));
        locked.lock(3);
        locked.select("v");
        locked.timeline.makeComposition();
        QCOMPARE(locked.session.message(), QString("連動するトラックがロックされています"));
    }
};

// Runs the tests without a GUI application. The moc file is included below because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestClipEdits)
#include "tst_clipedits.moc"
