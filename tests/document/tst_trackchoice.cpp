/*
 * Checks how a track is picked or added for new clips and which source ranges can be placed on the
 * timeline. Helpers build compositions as plain JSON from a string that spells the tracks and
 * their locks, and the tests hand these to the document functions. Qt Test runs a slot once for
 * each row of the slot named the same plus "_data". Functions that may add a track change the
 * composition in place, so the tests look at the returned index and at the track list afterwards.
 */
#include "document/limits.h"
#include "document/params.h"
#include "document/sourcerange.h"
#include "document/trackchoice.h"

#include <QJsonArray>
#include <QTest>

using namespace Studio;

namespace {

QJsonObject track(const QString& name, const QString& type, bool locked = false)
{
    return QJsonObject{{"name", name}, {"type", type}, {"visible", true}, {"muted", false}, {"locked", locked}};
}

// Tracks spelled one letter each: v video, a audio, V and A locked.
QJsonObject composition(const QString& spelling, const QJsonArray& clips = {})
{
    QJsonArray tracks;
    // The name joins the letter and the index, so "vA" gives "v0" and "A1"; the size is read
    // before the append and is therefore the new track's index.
    for (const QChar letter : spelling) {
        const bool audio = letter.toLower() == QLatin1Char('a');
        tracks.append(track(QString(letter) + QString::number(tracks.size()), audio ? "audio" : "video",
                            letter.isUpper()));
    }
    return QJsonObject{{"tracks", tracks}, {"clips", clips}};
}

// The covered range is half-open: start 0 with duration 100 fills frames 0 to 99 and leaves frame
// 100 free.
QJsonObject clip(int track, int start, int duration)
{
    return QJsonObject{{"id", "c"}, {"type", "audio"}, {"track", track}, {"start", start}, {"duration", duration}};
}

QStringList names(const QJsonObject& composition)
{
    QStringList list;
    for (const QJsonValue& value : composition.value("tracks").toArray())
        list.append(value.toObject().value("name").toString());
    return list;
}

} // namespace

class TestTrackChoice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void findOrAddTrack_data()
    {
        QTest::addColumn<QString>("tracks");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("preferred");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<QString>("added");
        QTest::newRow("preferred -1 takes the lowest") << "vvva" << "image" << -1 << 0 << "";
        QTest::newRow("nearest") << "vvva" << "video" << 2 << 2 << "";
        QTest::newRow("audio nearest to 1") << "vvva" << "audio" << 1 << 3 << "";
        // Tracks 0 and 2 are both one step away from the audio track at 1.
        QTest::newRow("a tie goes to the lower index") << "vavv" << "video" << 1 << 0 << "";
        QTest::newRow("locked tracks do not count") << "VVva" << "video" << 0 << 2 << "";
        QTest::newRow("composition anywhere") << "vvva" << "composition" << 3 << 3 << "";
        // Track 2 is the nearest video track, and 1001 - 2 = 999. One step further the distance is
        // 1000 and a track is appended at index 4 instead.
        QTest::newRow("999 away still counts") << "vvva" << "video" << 1001 << 2 << "";
        QTest::newRow("1000 away is too far") << "vvva" << "video" << 1002 << 4 << "映像 4";
        // The number in an added name counts the tracks of that type, locked ones too: three video
        // tracks make the next one 4, one audio track makes the next one 2.
        QTest::newRow("every video track locked") << "VVVa" << "image" << 0 << 4 << "映像 4";
        QTest::newRow("audio locked in the default tracks") << "vvvA" << "audio" << 0 << 4 << "音声 2";
    }
    void findOrAddTrack()
    {
        QFETCH(QString, tracks);
        QFETCH(QString, kind);
        QFETCH(int, preferred);
        QFETCH(int, chosen);
        QFETCH(QString, added);
        QJsonObject comp = composition(tracks);
        // Inside the class the slot of the same name hides the function, so the namespace has to
        // be spelled out.
        QCOMPARE(Studio::findOrAddTrack(comp, kind, preferred), chosen);
        const QStringList after = names(comp);
        QCOMPARE(after.size(), tracks.size() + (added.isEmpty() ? 0 : 1));
        if (!added.isEmpty()) {
            QCOMPARE(after.last(), added);
            QCOMPARE(comp.value("tracks").toArray().last().toObject(),
                     newTrackRecord(added, kind == QLatin1String("audio")));
        }
    }

    void findOrAddTrackAt64Tracks()
    {
        // 63 locked video tracks and one open audio track reach the limit. An image finds no open
        // video track and no room for another, hence -1, while a composition may also sit on audio
        // and gets index 63.
        QJsonObject comp = composition(QString(63, QLatin1Char('V')) + QLatin1Char('a'));
        QCOMPARE(Studio::findOrAddTrack(comp, "image", 0), -1);
        QCOMPARE(Studio::findOrAddTrack(comp, "composition", 0), 63);
        QCOMPARE(names(comp).size(), kMaxTracksPerComposition);
    }

    void freeAudioTrack_data()
    {
        QTest::addColumn<QString>("tracks");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<QString>("added");
        // An audio clip at frames 0..99 on track 3 (the first audio track).
        QTest::newRow("touching at its end") << "vvvaa" << 100 << 200 << 3 << "";
        QTest::newRow("overlapping") << "vvvaa" << 50 << 150 << 4 << "";
        // The end is exclusive: a range from -50 to 0 stops just before frame 0, where the clip
        // begins.
        QTest::newRow("ending where it starts") << "vvva" << -50 << 0 << 3 << "";
        QTest::newRow("none free: a new one") << "vvva" << 50 << 150 << 4 << "音声 2";
        QTest::newRow("locked ones are skipped") << "vvvaA" << 150 << 200 << 3 << "";
        QTest::newRow("only locked") << "vvvA" << 150 << 200 << 4 << "音声 2";
    }
    void freeAudioTrack()
    {
        QFETCH(QString, tracks);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(int, chosen);
        QFETCH(QString, added);
        QJsonObject comp = composition(tracks, QJsonArray{clip(3, 0, 100)});
        QCOMPARE(Studio::freeAudioTrack(comp, start, end), chosen);
        QCOMPARE(names(comp).size(), tracks.size() + (added.isEmpty() ? 0 : 1));
        if (!added.isEmpty())
            QCOMPARE(names(comp).last(), added);
    }

    void freeAudioTrackAt64Tracks()
    {
        QJsonObject comp = composition(QString(63, QLatin1Char('v')) + QLatin1Char('a'), QJsonArray{clip(63, 0, 100)});
        // Here -1 means that the one audio track is occupied in this range and no further track
        // fits.
        QCOMPARE(Studio::freeAudioTrack(comp, 10, 20), -1);
        QCOMPARE(Studio::freeAudioTrack(comp, 100, 120), 63);
    }

    void openTracks()
    {
        const QJsonObject comp = composition("vaVvA");
        QCOMPARE(firstOpenTrack(comp, "text"), 0);
        QCOMPARE(lastOpenTrack(comp, "adjustment"), 3);
        QCOMPARE(firstOpenTrack(comp, "audio"), 1);
        QCOMPARE(lastOpenTrack(comp, "audio"), 1);
        QCOMPARE(lastOpenTrack(composition("VA"), "composition"), -1);
        // A composition fits both track types, so here the index alone is the reason to refuse: 5
        // is one past the last of five tracks.
        QVERIFY(!isOpenTrack(comp, 5, "composition"));
        QVERIFY(!isOpenTrack(comp, -1, "composition"));
    }

    void sourceRange_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("in");
        QTest::addColumn<double>("out");
        QTest::addColumn<bool>("placeable");
        QTest::addColumn<int>("frames");
        const double frame = 1.0 / 30;
        QTest::newRow("under one frame") << "video" << 0.0 << 0.9 * frame << false << 1;
        QTest::newRow("one frame") << "video" << 0.0 << frame << true << 1;
        // Adding 1.0 rounds the low bits of the frame length, so out - in need not equal 1/30
        // exactly; the range must still pass as one frame.
        QTest::newRow("one frame later on") << "video" << 1.0 << 1.0 + frame << true << 1;
        QTest::newRow("two seconds") << "audio" << 1.0 << 3.0 << true << 60;
        QTest::newRow("up to the end") << "video" << 8.0 << 10.0 << true << 60;
        QTest::newRow("0.0005 s past the end") << "video" << 8.0 << 10.0005 << true << 60;
        QTest::newRow("0.001 s past the end") << "video" << 8.0 << 10.001 << true << 60;
        // The asset lasts 10 seconds. An overshoot of 0.001 s is still accepted and 0.002 s is
        // not.
        QTest::newRow("0.002 s past the end") << "video" << 8.0 << 10.002 << false << 60;
        QTest::newRow("an image has no end") << "image" << 0.0 << 500.0 << true << 15000;
        QTest::newRow("backwards") << "video" << 3.0 << 2.0 << false << 1;
        QTest::newRow("empty") << "video" << 2.0 << 2.0 << false << 1;
        QTest::newRow("before the start") << "video" << -0.5 << 2.0 << false << 75;
        QTest::newRow("not a number") << "video" << qQNaN() << 2.0 << false << 1;
        QTest::newRow("infinite") << "image" << 0.0 << qInf() << false << kMaxFrames + 1;
        QTest::newRow("half a frame rounds up") << "video" << 0.0 << 1.5 * frame << true << 2;
    }
    void sourceRange()
    {
        QFETCH(QString, type);
        QFETCH(double, in);
        QFETCH(double, out);
        QFETCH(bool, placeable);
        QFETCH(int, frames);
        const QJsonObject asset{{"id", "a"}, {"type", type}, {"duration", 10}};
        QCOMPARE(isPlaceableSourceRange(asset, in, out, 30), placeable);
        // The frame count is compared just for ranges that can be placed.
        if (placeable)
            QCOMPARE(sourceRangeFrames(in, out, 30), frames);
    }

    void sourceRangeNeedsTheAsset()
    {
        QVERIFY(!isPlaceableSourceRange(QJsonObject{}, 0, 1, 30));
        QVERIFY(!isPlaceableSourceRange(QJsonObject{{"id", "a"}, {"type", "video"}}, 0, 1, 30));
        // 1e12 seconds at 30 fps are 3e13 frames, more than a 32-bit int holds. The result stops
        // at kMaxFrames + 1, which still reads as over the limit.
        QCOMPARE(sourceRangeFrames(0, 1e12, 30), kMaxFrames + 1);
    }
};

QTEST_GUILESS_MAIN(TestTrackChoice)
#include "tst_trackchoice.moc"
