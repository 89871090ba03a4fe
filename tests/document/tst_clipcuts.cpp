/*
 * Pins down how a clip record divides in two at a frame, and how the frame numbers stored inside a
 * clip move when its keys are delayed. The tests build clips as JSON objects, hand them to the
 * functions and read single fields back. splitClipsAt changes a whole array in place and appends
 * the right pieces at its end, so the checks depend on index order. cutClip handles one clip and
 * returns both pieces, with link ids carried from call to call in a table the caller owns. The
 * tests share no state and can run in any order.
 */
#include "document/clipcuts.h"

#include <QJsonArray>
#include <QTest>

using namespace Studio;

namespace {

// Fields in extra are written last, so they replace the defaults as well as add to them. The
// karaoke test relies on this to turn the "video" type into "text".
QJsonObject clip(const QString& id, int track, int start, int duration, const QJsonObject& extra = {})
{
    QJsonObject c{{"id", id}, {"type", "video"}, {"track", track}, {"start", start}, {"duration", duration}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        c[it.key()] = it.value();
    return c;
}

QJsonObject transition(const char* type, int frames)
{
    return QJsonObject{{"type", type}, {"frames", frames}};
}

} // namespace

class TestClipCuts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The clip covers frames 100 up to but not including 200. A cut at 100 or 200 would leave one
    // piece with no frames, so the clip must stay whole. A cut at 101 gives pieces of 1 and 99
    // frames, and a cut at 199 gives 99 and 1.
    void splitAtEdgesLeavesWhole_data()
    {
        QTest::addColumn<int>("frame");
        QTest::addColumn<int>("pieces");
        QTest::newRow("at its start") << 100 << 1;
        QTest::newRow("at its end") << 200 << 1;
        QTest::newRow("before") << 50 << 1;
        QTest::newRow("inside") << 101 << 2;
        QTest::newRow("last frame") << 199 << 2;
    }
    void splitAtEdgesLeavesWhole()
    {
        QFETCH(int, frame);
        QFETCH(int, pieces);
        QJsonArray clips{clip("a", 0, 100, 100)};
        splitClipsAt(clips, {0}, frame, 30);
        QCOMPARE(int(clips.size()), pieces);
    }

    // The left piece keeps the id and the incoming transition, while the right piece takes the
    // outgoing one, so neither transition ends up at the new cut.
    void splitGivesTheRightPieceItsSourceAndTime()
    {
        QJsonArray clips{clip("a", 1, 100, 50,
                              {{"sourceIn", 1.5}, {"speed", 2}, {"animationOffset", 7},
                               {"transitionIn", transition("dissolve", 5)}, {"transitionOut", transition("wipe", 8)}})};
        // The last argument is the frame rate. The cut lies 10 frames into the clip, which is 10 /
        // 25 = 0.4 s on the timeline and 0.8 s of source at speed 2.
        splitClipsAt(clips, {1}, 110, 25);
        QCOMPARE(clips.size(), 2);
        const QJsonObject left = clips.at(0).toObject();
        const QJsonObject right = clips.at(1).toObject();
        QCOMPARE(left.value("id").toString(), QString("a"));
        QCOMPARE(left.value("duration").toInt(), 10);
        QCOMPARE(left.value("transitionIn").toObject(), transition("dissolve", 5));
        QVERIFY(!left.contains("transitionOut"));
        QVERIFY(right.value("id").toString() != QString("a"));
        // 36 characters is the length of a UUID written without braces.
        QCOMPARE(right.value("id").toString().size(), 36);
        QCOMPARE(right.value("start").toInt(), 110);
        QCOMPARE(right.value("duration").toInt(), 40);
        QCOMPARE(right.value("sourceIn").toDouble(), 1.5 + 0.8);
        // The offset grows by the 10 frames that went to the left piece, 7 + 10 = 17, so the
        // animation continues across the cut instead of starting again.
        QCOMPARE(right.value("animationOffset").toInt(), 17);
        QVERIFY(!right.contains("transitionIn"));
        QCOMPARE(right.value("transitionOut").toObject(), transition("wipe", 8));
    }

    void splitOnlyTheGivenTracks()
    {
        QJsonArray clips{clip("a", 0, 0, 100), clip("b", 1, 0, 100), clip("c", 2, 0, 100)};
        // An empty track set means no tracks, not all of them.
        splitClipsAt(clips, {}, 50, 30);
        QCOMPARE(clips.size(), 3);
        splitClipsAt(clips, {0, 2}, 50, 30);
        QCOMPARE(clips.size(), 5);
        // Right pieces go to the end in the order of their left pieces, so indexes 0 to 2 still
        // hold a, b and c. Index 3 is the rest of a and index 4 the rest of c.
        QCOMPARE(clips.at(1).toObject().value("duration").toInt(), 100);
        QCOMPARE(clips.at(3).toObject().value("track").toInt(), 0);
        QCOMPARE(clips.at(4).toObject().value("track").toInt(), 2);
    }

    // Clips with the same linkId belong together. After a cut the two left pieces keep the old
    // link and the two right pieces share a new one, otherwise all four would be tied to each
    // other.
    void splitLinksTheRightPiecesOfAPair()
    {
        QJsonArray clips{clip("v", 0, 0, 100, {{"linkId", "L"}}), clip("a", 3, 0, 100, {{"linkId", "L"}}),
                         clip("w", 1, 0, 100, {{"linkId", "M"}}), clip("n", 2, 0, 100)};
        splitClipsAt(clips, {0, 1, 2, 3}, 40, 30);
        QCOMPARE(clips.size(), 8);
        // The right pieces of v, a, w and n are at indexes 4, 5, 6 and 7.
        const QString rightV = clips.at(4).toObject().value("linkId").toString();
        QVERIFY(rightV != QString("L"));
        QCOMPARE(clips.at(5).toObject().value("linkId").toString(), rightV);
        QVERIFY(clips.at(6).toObject().value("linkId").toString() != rightV);
        // A clip without a link must not gain one by being cut.
        QVERIFY(!clips.at(7).toObject().contains("linkId"));
        QCOMPARE(clips.at(0).toObject().value("linkId").toString(), QString("L"));

        // The same pair cut in two calls gets a different link each time.
        splitClipsAt(clips, {0}, 60, 30);
        splitClipsAt(clips, {3}, 60, 30);
        // Frame 60 lies only in the pieces that run from 40 to 100, so each call adds one clip,
        // first at index 8 and then at 9.
        QVERIFY(clips.at(8).toObject().value("linkId") != clips.at(9).toObject().value("linkId"));
    }

    // Word times count frames from the start of their clip. The cut is 25 frames in, so the right
    // piece subtracts 25 from both times: 30 and 45 become 5 and 20. Words that ended before the
    // cut stay in the list with negative times, and entries whose times are not numbers pass
    // through unchanged.
    void splitMovesKaraokeWordsOfTheRightPiece()
    {
        const QJsonObject karaoke{{"color", "#ffd84a"},
                                  {"words", QJsonArray{QJsonArray{0, 10, 3}, QJsonArray{30, 45, 2},
                                                       QJsonArray{"x", "y", 2}}}};
        QJsonArray clips{clip("t", 0, 100, 60, {{"type", "text"}, {"karaoke", karaoke}})};
        splitClipsAt(clips, {0}, 125, 30);
        QCOMPARE(clips.at(0).toObject().value("karaoke").toObject(), karaoke);
        const QJsonArray words = clips.at(1).toObject().value("karaoke").toObject().value("words").toArray();
        QCOMPARE(words.at(0).toArray(), (QJsonArray{-25, -15, 3}));
        QCOMPARE(words.at(1).toArray(), (QJsonArray{5, 20, 2}));
        QCOMPARE(words.at(2).toArray(), (QJsonArray{"x", "y", 2}));
    }

    void cutClipSharesLinksThroughItsTable()
    {
        // The first call stores the new id for "L" here and the second call finds it, which is why
        // the table ends with one entry. A fresh table for each call would separate the pair.
        QHash<QString, QString> links;
        const ClipPieces a = cutClip(clip("v", 0, 0, 100, {{"linkId", "L"}}), 25, 25, links);
        const ClipPieces b = cutClip(clip("a", 3, 0, 100, {{"linkId", "L"}}), 25, 25, links);
        QCOMPARE(a.right.value("linkId"), b.right.value("linkId"));
        QCOMPARE(links.size(), 1);
        QCOMPARE(a.left.value("duration").toInt(), 25);
        // The clip has neither sourceIn nor speed, so they count as 0 and 1: 25 frames at 25 fps
        // put the right piece one second into the source.
        QCOMPARE(a.right.value("sourceIn").toDouble(), 1.0);
    }

    // Keys live in three places: one list for each parameter in keyframes, the timeRemap list, and
    // the keys of each mask. A delay of 10 has to reach them all, or the animations would drift
    // apart.
    void delayClipKeysMovesEveryKey()
    {
        const QJsonArray points{QJsonArray{0, 0, 0, 0, 0, 0}, QJsonArray{1, 0, 0, 0, 0, 0}, QJsonArray{1, 1, 0, 0, 0, 0}};
        QJsonObject c = clip("v", 0, 0, 100, {
            {"keyframes", QJsonObject{{"opacity", QJsonArray{QJsonObject{{"frame", 0}, {"value", 1}},
                                                              QJsonObject{{"frame", 30}, {"value", 0}}}},
                                      {"x", QJsonArray{QJsonObject{{"frame", 5}, {"value", 2}}}}}},
            {"timeRemap", QJsonArray{QJsonObject{{"frame", 0}, {"seconds", 0}},
                                     QJsonObject{{"frame", 60}, {"seconds", 2}}}},
            {"masks", QJsonArray{QJsonObject{{"points", points},
                                             {"keys", QJsonArray{QJsonObject{{"frame", 3}, {"points", points}}}}},
                                 QJsonObject{{"points", points}}}},
        });
        delayClipKeys(c, 10);
        const QJsonObject keyframes = c.value("keyframes").toObject();
        QCOMPARE(keyframes.value("opacity").toArray().at(0).toObject().value("frame").toInt(), 10);
        QCOMPARE(keyframes.value("opacity").toArray().at(1).toObject().value("frame").toInt(), 40);
        QCOMPARE(keyframes.value("x").toArray().at(0).toObject().value("frame").toInt(), 15);
        QCOMPARE(c.value("timeRemap").toArray().at(1).toObject().value("frame").toInt(), 70);
        // Only the frame of a remap key moves; the source second it points to stays.
        QCOMPARE(c.value("timeRemap").toArray().at(1).toObject().value("seconds").toInt(), 2);
        const QJsonArray masks = c.value("masks").toArray();
        QCOMPARE(masks.at(0).toObject().value("keys").toArray().at(0).toObject().value("frame").toInt(), 13);
        // A mask without keys comes back exactly as it was, with no empty keys list added.
        QCOMPARE(masks.at(1).toObject(), (QJsonObject{{"points", points}}));
    }

    // Comparing the whole object also catches empty containers written into a clip that had none.
    void delayClipKeysLeavesAClipWithoutKeys()
    {
        QJsonObject c = clip("v", 0, 0, 100);
        const QJsonObject before = c;
        delayClipKeys(c, 10);
        QCOMPARE(c, before);
    }
};

QTEST_GUILESS_MAIN(TestClipCuts)
#include "tst_clipcuts.moc"
