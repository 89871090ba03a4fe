// Moving a transcript sentence before or after its neighbour: the clips split
// at the two sentences' bounds and the two blocks swapped, with the linked
// partner's track, and the refusals.

#include "transcriptfixtures.h"

#include <QtTest>

using namespace Studio;
using timelinefixtures::clip;
using transcriptfixtures::avAudio;
using transcriptfixtures::Desk;
using transcriptfixtures::sentence;

namespace {

// "start+duration@sourceIn" of each clip on track, in array order.
QStringList trackLayout(const Desk& desk, int track)
{
    // The list follows the clip array and not the timeline, so a clip that starts later can come
    // first. Start and duration are frames, while sourceIn is in seconds.
    QStringList list;
    for (const QJsonValue& value : desk.clips()) {
        const QJsonObject c = value.toObject();
        if (c.value("track").toInt() == track)
            list << QStringLiteral("%1+%2@%3")
                        .arg(c.value("start").toInt())
                        .arg(c.value("duration").toInt())
                        .arg(c.value("sourceIn").toDouble());
    }
    return list;
}

} // namespace

// Most tests use the same two sentences at 25 fps: A on frames 100 to 160 and B on 175 to 230,
// with a pause of 15 frames between them. Each builds its own Desk, asks moveTranscriptRow for a
// swap, then checks the clips. A refused move must leave desk.compact() as it was.
class TestSentenceMoves : public QObject
{
    Q_OBJECT

private slots:
    void example();
    void laterIsTheSameSwap();
    void endsOfTheList();
    void differentTracks();
    void lockedTracks_data();
    void lockedTracks();
    void sameStartFrame();
    void linkedPartnerMovesToo();
};

void TestSentenceMoves::example()
{
    // A spans [100, 160), a pause, B [175, 230) on one clip at 25 fps.
    Desk desk({clip("v", "video", 0, 0, 250), clip("music", "audio", 3, 0, 250)}, 25);
    desk.transcribe("av", {sentence(4.0, 6.4, "A"), sentence(7.0, 9.2, "B")});
    QCOMPARE(desk.row(0).value("end").toInt(), 160);
    QCOMPARE(desk.row(1).value("start").toInt(), 175);
    // Taken after the setup, so the later comparison counts just the steps added by the move.
    const qsizetype undo = desk.session.undoStack().size();
    QVERIFY(desk.editing.moveTranscriptRow(1, -1));
    // The pause travels with A: its block runs from 4.0 s to 7.0 s of the source, 75 frames, and
    // now starts at 155. B takes 55 frames from 100. Both blocks together still fill 100 to 230,
    // so the tail stays at 230 and nothing after it shifts.
    QCOMPARE(trackLayout(desk, 0), (QStringList{"0+100@0", "155+75@4", "100+55@7", "230+20@9.2"}));
    // The leftmost piece keeps the id of the clip that was split, so whatever refers to it still
    // finds a clip.
    QCOMPARE(desk.clips().at(0).toObject().value("id").toString(), QStringLiteral("v"));
    // Music on another track stays where it was, whole.
    QCOMPARE(trackLayout(desk, 3), QStringList{"0+250@0"});
    QCOMPARE(desk.rows().at(0).toMap().value("text").toString(), QStringLiteral("B"));
    QCOMPARE(desk.row(0).value("start").toInt(), 100);
    // A's row follows its clip: 100 plus the 55 frames of B.
    QCOMPARE(desk.row(1).value("start").toInt(), 155);
    // Splits and swap together form one undo step, and a single undo joins the clip up again.
    QCOMPARE(desk.session.undoStack().size(), undo + 1);
    desk.session.undo();
    QCOMPARE(trackLayout(desk, 0), QStringList{"0+250@0"});
}

void TestSentenceMoves::laterIsTheSameSwap()
{
    Desk desk({clip("v", "video", 0, 0, 250)}, 25);
    desk.transcribe("av", {sentence(4.0, 6.4, "A"), sentence(7.0, 9.2, "B")});
    // Moving the first row later must give the very layout that moving the second row earlier
    // gives, pause included.
    QVERIFY(desk.editing.moveTranscriptRow(0, 1));
    QCOMPARE(trackLayout(desk, 0), (QStringList{"0+100@0", "155+75@4", "100+55@7", "230+20@9.2"}));
}

void TestSentenceMoves::endsOfTheList()
{
    Desk desk({clip("v", "video", 0, 0, 250)}, 25);
    desk.transcribe("av", {sentence(4.0, 6.4, "A"), sentence(7.0, 9.2, "B")});
    // Empties the message first, so that one left by the setup cannot be taken for one from the
    // refused moves.
    desk.session.clearMessage();
    const QString before = desk.compact();
    // The first row has nothing before it and the last nothing after it; rows 2 and -1 do not
    // exist. All four are refused without a message, unlike the refusals for tracks.
    QVERIFY(!desk.editing.moveTranscriptRow(0, -1));
    QVERIFY(!desk.editing.moveTranscriptRow(1, 1));
    QVERIFY(!desk.editing.moveTranscriptRow(2, -1));
    QVERIFY(!desk.editing.moveTranscriptRow(-1, 1));
    QCOMPARE(desk.session.message(), QString());
    QCOMPARE(desk.compact(), before);
}

void TestSentenceMoves::differentTracks()
{
    // The first sentence is heard in the clip on track 0, the second in the clip on track 1, which
    // starts at 5 s of the source. The rows are neighbours in the list, but their blocks cannot
    // trade places on one track.
    Desk desk({clip("a", "video", 0, 0, 150), clip("b", "video", 1, 150, 150, {{"sourceIn", 5}})});
    desk.transcribe("av", {sentence(1, 2, "一"), sentence(6, 7, "二")});
    const QString before = desk.compact();
    QVERIFY(!desk.editing.moveTranscriptRow(1, -1));
    QCOMPARE(desk.session.message(), QStringLiteral("同じトラックの文どうしで並べ替えてください"));
    QCOMPARE(desk.compact(), before);
}

// The rows name a track of each half of the linked pair. Either lock has to stop the move, or the
// picture and its sound would drift apart.
void TestSentenceMoves::lockedTracks_data()
{
    QTest::addColumn<int>("locked");
    QTest::newRow("the clip's track") << 0;
    QTest::newRow("the partner's track") << 3;
}

void TestSentenceMoves::lockedTracks()
{
    QFETCH(int, locked);
    Desk desk({clip("v", "video", 0, 0, 250, {{"linkId", "L"}}), avAudio("a", 0, 250, {{"linkId", "L"}})}, 25);
    desk.transcribe("av", {sentence(4.0, 6.4, "A"), sentence(7.0, 9.2, "B")});
    desk.lock(locked);
    // Recorded after locking, so the lock itself does not count as a change.
    const QString before = desk.compact();
    QVERIFY(!desk.editing.moveTranscriptRow(1, -1));
    QCOMPARE(desk.session.message(), QStringLiteral("トラックがロックされています"));
    QCOMPARE(desk.compact(), before);
}

void TestSentenceMoves::sameStartFrame()
{
    Desk desk({clip("v", "video", 0, 0, 300)});
    // The starts are 0.01 s apart, far less than a frame at usual video rates, so they fall on the
    // same frame. There is then no block between the two starts to swap, and the move is refused
    // without a message.
    desk.transcribe("av", {sentence(1.0, 2.0, "長い"), sentence(1.01, 1.5, "短い")});
    desk.session.clearMessage();
    QVERIFY(!desk.editing.moveTranscriptRow(0, 1));
    QCOMPARE(desk.session.message(), QString());
}

void TestSentenceMoves::linkedPartnerMovesToo()
{
    // The unlinked clip on track 1 spans frames 120 to 150, inside the stretch being rearranged,
    // to show that a move leaves other tracks alone.
    Desk desk({clip("v", "video", 0, 0, 250, {{"linkId", "L"}, {"audioSeparated", true}}),
               avAudio("a", 0, 250, {{"linkId", "L"}}), clip("other", "video", 1, 120, 30)},
              25);
    // The partner has to follow even with linked editing switched off.
    desk.session.setLinkedEditing(false);
    desk.transcribe("av", {sentence(4.0, 6.4, "A"), sentence(7.0, 9.2, "B")});
    QVERIFY(desk.editing.moveTranscriptRow(1, -1));
    const QStringList moved{"0+100@0", "155+75@4", "100+55@7", "230+20@9.2"};
    QCOMPARE(trackLayout(desk, 0), moved);
    QCOMPARE(trackLayout(desk, 3), moved);
    QCOMPARE(trackLayout(desk, 1), QStringList{"120+30@0"});
    // Each new piece of the video is linked to the matching piece of the sound.
    QHash<QString, QStringList> byLink;
    for (const QJsonValue& value : desk.clips()) {
        const QJsonObject c = value.toObject();
        // Builds entries such as "video100" and "audio100", grouped by link id. Track 1 is left
        // out because its clip has no partner.
        if (c.value("track").toInt() != 1)
            byLink[c.value("linkId").toString()] << c.value("type").toString() + QString::number(c.value("start").toInt());
    }
    // Each track ends up with four pieces, and each pair needs a link id of its own. If the pieces
    // all kept the old id, there would be a single group of eight.
    QCOMPARE(byLink.size(), 4);
    for (auto it = byLink.cbegin(); it != byLink.cend(); ++it) {
        QCOMPARE(it.value().size(), 2);
        // Both type names have five letters, so dropping five characters leaves the start frame to
        // compare.
        QCOMPARE(it.value().at(0).mid(5), it.value().at(1).mid(5));
    }
    // The first pair keeps the original link id, and its video comes before its sound in the clip
    // array.
    QCOMPARE(byLink.value("L"), (QStringList{"video0", "audio0"}));
}

QTEST_MAIN(TestSentenceMoves)
#include "tst_sentencemoves.moc"
