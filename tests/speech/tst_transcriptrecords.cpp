// Transcript records: how input sentences are read and stored, the counts,
// refusals, undo, and records that later validated edits still accept.

#include "common/sessionfixture.h"
#include "project/editsession.h"
#include "speech/transcriptediting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace Studio;

namespace {

// Stops the whole run on text that does not parse. Otherwise a typo in an expected value would
// give an empty array, which reading() takes to mean that the input is refused.
QJsonArray jsonArray(const char* json)
{
    QJsonParseError status;
    const QJsonDocument document = QJsonDocument::fromJson(json, &status);
    if (status.error != QJsonParseError::NoError)
        qFatal("bad test JSON: %s in %s", qPrintable(status.errorString()), json);
    return document.array();
}

// Builds the long-key form of a sentence. Times and text go in untouched, so rounding and trimming
// are left to setTranscript().
QVariantMap sentence(double start, double end, const QString& text)
{
    return {{"start", start}, {"end", end}, {"text", text}};
}

} // namespace

class TestTranscriptRecords : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and before each row of a data-driven one, so
    // revisions and undo sizes start from the same point.
    void init();
    void reading_data();
    void reading();
    void longText();
    void wordCounts();
    void sentenceCounts();
    void emptyClears();
    void refusals();
    void descendingStoredAscending();
    void subMillisecondThenValidatedEdit();

private:
    // Reads the asset afresh from the session's document on each call. The result is a value, so
    // one taken before an edit can be compared with one taken after it.
    QJsonObject asset() const;
    QJsonArray transcript() const { return asset().value("transcript").toArray(); }

    // editing is built on *session, so it is declared second and is therefore destroyed first.
    std::unique_ptr<EditSession> session;
    std::unique_ptr<TranscriptEditing> editing;
};

void TestTranscriptRecords::init()
{
    session = std::make_unique<EditSession>();
    editing = std::make_unique<TranscriptEditing>(*session);
    // The asset starts without a transcript, and the tests rely on this set-up leaving no undo
    // step: refusals() expects canUndo() to be false after it.
    fixtures::setDocumentKey(*session, "assets",
                             jsonArray(R"([{"id": "a1", "name": "talk.wav", "type": "audio", "path": "/m/talk.wav",
                                           "duration": 60, "fps": 30}])"));
}

QJsonObject TestTranscriptRecords::asset() const
{
    return session->document().value("assets").toArray().at(0).toObject();
}

void TestTranscriptRecords::reading_data()
{
    QTest::addColumn<QVariantList>("segments");
    QTest::addColumn<QJsonArray>("stored"); // empty: the input is refused

    QTest::newRow("long keys") << QVariantList{sentence(1, 2, "a")} << jsonArray(R"([{"s": 1, "e": 2, "t": "a"}])");
    QTest::newRow("short keys, trimmed")
        << QVariantList{QVariantMap{{"s", 0.5}, {"e", 1}, {"t", "  b \n"}}} << jsonArray(R"([{"s": 0.5, "e": 1, "t": "b"}])");
    // Each long key wins over its short form: 2 over 1, 4 over 3 and "y" over "x".
    QTest::newRow("start wins over s")
        << QVariantList{QVariantMap{{"s", 1}, {"start", 2}, {"e", 3}, {"end", 4}, {"t", "x"}, {"text", "y"}}}
        << jsonArray(R"([{"s": 2, "e": 4, "t": "y"}])");
    // A start that is missing or unreadable counts as 0 for a sentence. Words are stricter: there
    // the same input drops the word.
    QTest::newRow("end without start") << QVariantList{QVariantMap{{"end", 2}, {"text", "a"}}}
                                       << jsonArray(R"([{"s": 0, "e": 2, "t": "a"}])");
    QTest::newRow("unreadable start reads 0") << QVariantList{QVariantMap{{"start", "soon"}, {"end", 1}, {"text", "a"}}}
                                              << jsonArray(R"([{"s": 0, "e": 1, "t": "a"}])");
    // 1.0625 s is exact in binary, so 1062.5 ms is a true tie and must go up to 1063; rounding to
    // even would give 1062. The end, 2000.49 ms, goes down to 2000.
    QTest::newRow("half millisecond away from zero") << QVariantList{sentence(1.0625, 2.00049, "a")}
                                                     << jsonArray(R"([{"s": 1.063, "e": 2, "t": "a"}])");
    QTest::newRow("negative start") << QVariantList{sentence(-0.001, 1, "a")} << QJsonArray();
    QTest::newRow("end not after start") << QVariantList{sentence(2, 2, "a")} << QJsonArray();
    QTest::newRow("blank text") << QVariantList{sentence(0, 1, " \t")} << QJsonArray();
    QTest::newRow("infinite end") << QVariantList{sentence(0, qInf(), "a")} << QJsonArray();
    QTest::newRow("not a number") << QVariantList{sentence(qQNaN(), 1, "a")} << QJsonArray();
    // One usable sentence is enough for success. The first ends before it starts and the third is
    // a string, so both are skipped without a refusal.
    QTest::newRow("unusable dropped, usable kept")
        << QVariantList{sentence(3, 1, "back"), sentence(1, 2, "kept"), QVariant(QStringLiteral("no map"))}
        << jsonArray(R"([{"s": 1, "e": 2, "t": "kept"}])");
    // Less than half a millisecond long: rounded, it would end where it starts.
    QTest::newRow("sub-millisecond sentence") << QVariantList{sentence(1.0001, 1.0003, "short")}
                                              << jsonArray(R"([{"s": 1, "e": 1.001, "t": "short"}])");
    QTest::newRow("start at 2^31 ms") << QVariantList{sentence(2147483.648, 2147484, "late")} << QJsonArray();
    QTest::newRow("end at 2^31 ms") << QVariantList{sentence(1, 2147483.648, "late")} << QJsonArray();
    // Both times round to 2147483647 ms. Moving the end on by 1 ms to keep it after the start
    // gives 2147483648, which is out of range.
    QTest::newRow("moved end would reach 2^31 ms") << QVariantList{sentence(2147483.647, 2147483.6472, "x")}
                                                   << QJsonArray();
    QTest::newRow("last millisecond") << QVariantList{sentence(2147483.646, 2147483.647, "x")}
                                      << jsonArray(R"([{"s": 2147483.646, "e": 2147483.647, "t": "x"}])");

    // Two of these nine words survive. Unlike sentences, words may start and end at the same time,
    // start below zero, lie outside their sentence and keep the spaces around their text; short
    // keys and the array form are not read.
    const QVariantList words{
        QVariantMap{{"start", 1.2}, {"end", 1.2}, {"text", "same"}},
        QVariantMap{{"start", "x"}, {"end", 1.5}, {"text", "bad start"}},
        QVariantMap{{"start", 1.5}, {"end", 1.4}, {"text", "backwards"}},
        QVariantMap{{"end", 1.5}, {"text", "no start"}},
        QVariantMap{{"start", 1.0}, {"end", 1.1}, {"text", ""}},
        QVariantMap{{"s", 1.0}, {"e", 1.1}, {"t", "short keys"}},
        QVariantList{1.0, 1.1, "array"},
        QVariantMap{{"start", 5}, {"end", 2147483.648}, {"text", "too late"}},
        QVariantMap{{"start", -0.5}, {"end", 9.25}, {"text", " spaced"}},
    };
    QTest::newRow("words") << QVariantList{QVariantMap{{"start", 1}, {"end", 2}, {"text", "w"}, {"words", words}}}
                           << jsonArray(R"([{"s": 1, "e": 2, "t": "w",
                                             "w": [[1.2, 1.2, "same"], [-0.5, 9.25, " spaced"]]}])");
    // words.at(1) is the word with the unreadable start. With no word left the key is absent, not
    // an empty array.
    QTest::newRow("no usable word leaves w out")
        << QVariantList{QVariantMap{{"start", 1}, {"end", 2}, {"text", "w"}, {"words", QVariantList{words.at(1)}}}}
        << jsonArray(R"([{"s": 1, "e": 2, "t": "w"}])");
    QTest::newRow("word text cut to 100")
        << QVariantList{QVariantMap{
               {"start", 1}, {"end", 2}, {"text", "w"},
               {"words", QVariantList{QVariantMap{{"start", 1}, {"end", 2}, {"text", QString(120, u'x')}}}}}}
        << QJsonArray{QJsonObject{{"s", 1}, {"e", 2}, {"t", "w"}, {"w", QJsonArray{QJsonArray{1, 2, QString(100, u'x')}}}}};
}

void TestTranscriptRecords::reading()
{
    QFETCH(QVariantList, segments);
    QFETCH(QJsonArray, stored);
    // Taken while the asset has no transcript, so it serves both outcomes: equal to the whole
    // asset after a refusal, and to the asset less its transcript key after success.
    const QJsonObject before = asset();
    const int undo = int(session->undoStack().size());
    const bool kept = editing->setTranscript("a1", segments);
    QCOMPARE(kept, !stored.isEmpty());
    if (stored.isEmpty()) {
        QCOMPARE(session->message(), QStringLiteral("台本の時間または文章が不正です"));
        QCOMPARE(asset(), before);
        QCOMPARE(int(session->undoStack().size()), undo);
        return;
    }
    QCOMPARE(transcript(), stored);
    // The message counts stored sentences, not those passed in: the row with three inputs and one
    // usable sentence expects 1.
    QCOMPARE(session->message(), QStringLiteral("台本を%1文登録しました").arg(stored.size()));
    QCOMPARE(int(session->undoStack().size()), undo + 1);
    // Every other key of the asset stays as it was.
    QJsonObject others = asset();
    others.remove("transcript");
    QCOMPARE(others, before);
}

void TestTranscriptRecords::longText()
{
    // Trimming comes before the cut. Cutting the 2504 characters first would keep the two leading
    // spaces and leave 1998 letters after trimming.
    const QString text = QStringLiteral("  ") + QString(2500, u'あ') + QStringLiteral("  ");
    QVERIFY(editing->setTranscript("a1", {sentence(0, 1, text)}));
    QCOMPARE(transcript().at(0).toObject().value("t").toString(), QString(2000, u'あ'));
}

void TestTranscriptRecords::wordCounts()
{
    // Only the first 400 words are looked at: 10 bad ones among them leave 390.
    QVariantList words;
    for (int i = 0; i < 450; ++i) {
        const double at = i / 100.0;
        words << QVariantMap{{"start", i < 10 ? QVariant("bad") : QVariant(at)}, {"end", at + 0.01}, {"text", "w"}};
    }
    // Were the limit applied to usable words instead, 400 would be stored and the last would start
    // at 4.09, from i = 409. As it is, the last word looked at is i = 399, at 3.99.
    QVERIFY(editing->setTranscript("a1", {QVariantMap{{"start", 0}, {"end", 5}, {"text", "many"}, {"words", words}}}));
    const QJsonArray stored = transcript().at(0).toObject().value("w").toArray();
    QCOMPARE(stored.size(), 390);
    QCOMPARE(stored.first().toArray().at(0).toDouble(), 0.1);
    QCOMPARE(stored.last().toArray().at(0).toDouble(), 3.99);
}

void TestTranscriptRecords::sentenceCounts()
{
    QVariantList segments;
    // The last sentence runs from 9999.5 to 9999.9 s, far past the asset's 60 s, so the asset's
    // duration does not bound the times.
    for (int i = 0; i < 20000; ++i)
        segments << sentence(i * 0.5, i * 0.5 + 0.4, QStringLiteral("文%1").arg(i));
    QVariantList tooMany = segments;
    // This one is unusable twice over, by its negative start and its blank text. Filtering first
    // would bring the list back to 20000 and let it through.
    tooMany << sentence(-1, 0, "");
    // The count is taken before anything is dropped.
    QVERIFY(!editing->setTranscript("a1", tooMany));
    QCOMPARE(session->message(), QStringLiteral("台本の文が多すぎます（20000件まで）"));
    QVERIFY(!asset().contains("transcript"));
    QVERIFY(!session->canUndo());

    QVERIFY(editing->setTranscript("a1", segments));
    QCOMPARE(transcript().size(), 20000);
    QCOMPARE(session->message(), QStringLiteral("台本を20000文登録しました"));
}

// An empty list removes the transcript key and succeeds, whereas a list holding nothing but
// unusable sentences is refused.
void TestTranscriptRecords::emptyClears()
{
    QVERIFY(editing->setTranscript("a1", {sentence(0, 1, "a")}));
    const int revision = session->revision();
    QVERIFY(editing->setTranscript("a1", {}));
    QVERIFY(!asset().contains("transcript"));
    QCOMPARE(session->message(), QStringLiteral("台本を0文登録しました"));
    QCOMPARE(session->revision(), revision + 1);
    QCOMPARE(session->undoStack().size(), 2);
    session->undo();
    QCOMPARE(transcript().size(), 1);
    // Clearing an asset that has none still takes its step.
    session->undo();
    QVERIFY(editing->setTranscript("a1", {}));
    QCOMPARE(session->undoStack().size(), 1);
}

// Asset ids match by case, and an unknown id is refused even with an empty list, which would clear
// the transcript of a known asset.
void TestTranscriptRecords::refusals()
{
    const int revision = session->revision();
    QVERIFY(!editing->setTranscript("A1", {sentence(0, 1, "a")}));
    QCOMPARE(session->message(), QStringLiteral("素材が見つかりません"));
    QVERIFY(!editing->setTranscript("", {}));
    QCOMPARE(session->revision(), revision);
    QVERIFY(!session->canUndo());
}

void TestTranscriptRecords::descendingStoredAscending()
{
    QVERIFY(editing->setTranscript("a1", {sentence(9, 10, "c"), sentence(4, 5, "b"), sentence(1, 2, "a")}));
    QStringList texts;
    for (const QJsonValue& value : transcript())
        texts << value.toObject().value("t").toString();
    QCOMPARE(texts, (QStringList{"a", "b", "c"}));
}

void TestTranscriptRecords::subMillisecondThenValidatedEdit()
{
    // Stored without the document check, so what is stored must pass it: a
    // later validated edit of anything else is still accepted.
    QVERIFY(editing->setTranscript("a1", {sentence(3.0002, 3.0004, "ん"), sentence(1, 2, "a")}));
    // Just width is edited, so a refusal here would come from the stored transcript. Its sentence
    // at 3.0002 rounds to 3.000 at both ends and is stored ending at 3.001; equal times would not
    // count as a valid sentence.
    const bool committed = session->commitEdit([&] {
        session->pushUndo();
        session->editDocument().insert("width", 1280);
        session->markChanged();
    });
    QVERIFY2(committed, qPrintable(session->message()));
    QCOMPARE(session->document().value("width").toInt(), 1280);
}

QTEST_MAIN(TestTranscriptRecords)
#include "tst_transcriptrecords.moc"
