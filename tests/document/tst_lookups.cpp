/*
 * Checks the small lookups on the document's JSON: the length of a composition, which tracks
 * accept a clip type, whether an asset has sound, and new ids. They must give a usable answer for
 * missing, mistyped or out-of-range input as well, so many rows feed them exactly that.
 */
#include "document/limits.h"
#include "document/lookups.h"
#include "document/params.h"

#include <QJsonArray>
#include <QTest>

using namespace Studio;

namespace {

QJsonObject clip(const QString& id, int track, int start, int duration)
{
    return QJsonObject{{"id", id}, {"type", "video"}, {"track", track}, {"start", start}, {"duration", duration}};
}

} // namespace

class TestLookups : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void compositionDuration_data()
    {
        QTest::addColumn<QJsonArray>("clips");
        QTest::addColumn<int>("duration");
        QTest::newRow("empty") << QJsonArray{} << 1;
        // The latest end counts, not the last clip in the list: 10 + 20 = 30 against 5 + 5 = 10.
        // An empty composition still lasts 1 frame.
        QTest::newRow("end") << QJsonArray{clip("a", 0, 10, 20), clip("b", 0, 5, 5)} << 30;
        QTest::newRow("capped") << QJsonArray{clip("a", 0, kMaxFrames, 5)} << kMaxFrames;
        // The sum of start and duration does not fit into a 32-bit int; a wrapped, negative end
        // would lose against the minimum of 1 instead of reaching the cap.
        QTest::newRow("huge values do not wrap") << QJsonArray{clip("a", 0, 2147483647, 2147483647)} << kMaxFrames;
        QTest::newRow("missing fields") << QJsonArray{QJsonObject{}} << 1;
        // A number that is not whole is not rounded but replaced by 0, so the end is 0 + 20.
        QTest::newRow("fractional start reads as 0")
            << QJsonArray{QJsonObject{{"start", 10.5}, {"duration", 20}}} << 20;
        QTest::newRow("text duration reads as 0") << QJsonArray{QJsonObject{{"start", 7}, {"duration", "9"}}} << 7;
    }
    void compositionDuration()
    {
        QFETCH(QJsonArray, clips);
        QFETCH(int, duration);
        // The qualifier is needed because this test method has the same name and hides the
        // function.
        QCOMPARE(Studio::compositionDuration(QJsonObject{{"clips", clips}}), duration);
    }

    void trackLookups_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("accepts");
        QTest::newRow("video on video") << 0 << "video" << true;
        QTest::newRow("audio on video") << 0 << "audio" << false;
        QTest::newRow("audio on audio") << 3 << "audio" << true;
        QTest::newRow("text on audio") << 3 << "text" << false;
        QTest::newRow("composition anywhere") << 3 << "composition" << true;
        QTest::newRow("negative") << -1 << "video" << false;
        // Tested with "composition", which the audio track above accepts, so only the index can be
        // the reason for the refusal.
        QTest::newRow("past end") << 4 << "composition" << false;
    }
    void trackLookups()
    {
        QFETCH(int, index);
        QFETCH(QString, type);
        QFETCH(bool, accepts);
        const QJsonObject main = compositionIn(defaultDocument(), "main");
        QCOMPARE(trackAccepts(main, index, type), accepts);
        // Runs for every row, so an index of -1 or 4 must also read as not locked.
        QVERIFY(!trackLocked(main, index));
    }

    void assetAudio()
    {
        const QJsonObject doc{{"assets", QJsonArray{QJsonObject{{"id", "a"}, {"hasAudio", true}},
                                                    QJsonObject{{"id", "b"}}}}};
        QVERIFY(assetHasAudio(doc, "a"));
        // A missing hasAudio field and an unknown asset both count as no sound.
        QVERIFY(!assetHasAudio(doc, "b"));
        QVERIFY(!assetHasAudio(doc, "c"));
    }

    void ids()
    {
        const QString a = newId();
        // 36 characters is a UUID with its hyphens but without the braces.
        QCOMPARE(a.size(), 36);
        QCOMPARE(a, a.toLower());
        QVERIFY(a != newId());
    }
};

QTEST_GUILESS_MAIN(TestLookups)
#include "tst_lookups.moc"
