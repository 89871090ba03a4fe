// The recognition result read as sentences, hesitation phrases and their
// split at quiet points of the sound.

#include "media/envelope.h"
#include "speech/recognition.h"

#include <QJsonDocument>
#include <QtTest>

#include <cmath>

using namespace Studio;

namespace {

// Pastes the transcription in raw, so a test can pass a list, an object or any other JSON value.
// The caller has to supply valid JSON unless the broken document is the point of the test.
QByteArray resultOf(const QByteArray& transcription)
{
    return "{\"systeminfo\":\"x\",\"transcription\":" + transcription + "}";
}

// Times are in seconds and there is no "words" key, which is the shape of a segment whose tokens
// gave no words.
QVariantMap segment(double start, double end, const QString& text)
{
    return QVariantMap{{"start", start}, {"end", end}, {"text", text}};
}

QStringList texts(const QVariantList& segments)
{
    // Gives one entry per segment. A segment without "text" adds an empty string instead of
    // vanishing, so a comparison with the expected list also checks the number of segments.
    QStringList list;
    for (const QVariant& value : segments)
        list << value.toMap().value("text").toString();
    return list;
}

// An envelope of 100 buckets a second, loud everywhere but the given buckets.
Envelope envelopeWithQuiet(double seconds, const QList<int>& quiet, float quietLevel = 0.01f)
{
    Envelope envelope;
    envelope.rate = 100;
    // Rounded, not cut, so that a product landing just under a whole number does not lose a
    // bucket: 1.05 s has to give 105 buckets.
    const int buckets = int(std::lround(seconds * 100));
    // Taken from the bucket count and not from the argument, so duration and the two lists agree
    // even when seconds is not a whole number of buckets.
    envelope.duration = buckets / 100.0;
    for (int i = 0; i < buckets; ++i) {
        // Loud buckets ripple from 0.500 to 0.506 in a cycle of seven, well above the quiet level.
        // Bucket i begins at i / 100 s, so quiet bucket 117 stands for the sound from 1.17 s.
        const float level = quiet.contains(i) ? quietLevel : 0.5f + 0.001f * float(i % 7);
        envelope.rms << level;
        envelope.peak << level;
    }
    return envelope;
}

} // namespace

// Covers the path of a recognition result: parseWhisperResult turns the JSON into segment maps,
// isFillerOnly and normalizeSpeechText judge the wording, and splitFillerPhrases cuts hesitations
// off the segments, with an envelope to place the cuts if one is given. The tests share no state,
// so they can run in any order or alone.
class TestRecognition : public QObject
{
    Q_OBJECT

private slots:
    void parser_data();
    void parser();
    void tokens();
    void invalidUtf8();
    void offset();
    void fillerWordList();
    void fillerOnly_data();
    void fillerOnly();
    void normalize();
    void splitExamples();
    void splitKeepsSpeechWithWords();
    void boundaryAtTheQuietestPoint();
    void boundaryPastTheAudio();
    void shortSegmentLosesNoText();
};

// Each row holds the raw JSON, the segment texts that should survive and whether the parse as a
// whole fails. A segment that cannot be used is dropped without failing the rest; only a document
// of the wrong shape is an error.
void TestRecognition::parser_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("failed");
    QTest::newRow("not json") << QByteArray("progress = 100%") << QStringList() << true;
    QTest::newRow("transcription an object") << resultOf("{}") << QStringList() << true;
    // A valid object without the list is an error, while an empty list is a good result with
    // nothing said. The two must stay apart, because both return no segments and only the error
    // text tells them from each other.
    QTest::newRow("no transcription") << QByteArray("{}") << QStringList() << true;
    QTest::newRow("empty list") << resultOf("[]") << QStringList() << false;
    QTest::newRow("music dropped") << resultOf(R"([{"offsets":{"from":0,"to":900},"text":" [音楽] "}])")
                                   << QStringList() << false;
    QTest::newRow("applause dropped") << resultOf(R"([{"offsets":{"from":0,"to":900},"text":"（拍手）"}])")
                                      << QStringList() << false;
    // A sound marker is dropped only when it is the whole text. Next to speech it stays, brackets
    // included.
    QTest::newRow("music and speech kept")
        << resultOf(R"([{"offsets":{"from":0,"to":900},"text":"[音楽] こんにちは"}])")
        << QStringList{"[音楽] こんにちは"} << false;
    QTest::newRow("blank dropped") << resultOf(R"([{"offsets":{"from":0,"to":900},"text":"   "}])") << QStringList()
                                   << false;
    QTest::newRow("no text dropped") << resultOf(R"([{"offsets":{"from":0,"to":900}}])") << QStringList() << false;
    // Covers both a segment of no length (900 to 900) and one running backwards (5 to 1). Tokens
    // are treated more gently: a backwards token is kept as a word of no length.
    QTest::newRow("end before start dropped")
        << resultOf(R"([{"offsets":{"from":900,"to":900},"text":"a"},{"offsets":{"from":5,"to":1},"text":"b"}])")
        << QStringList() << false;
    // The first segment has a start that is a string, the second has no offsets at all. Neither
    // may be read as time 0.
    QTest::newRow("time not a number dropped")
        << resultOf(R"([{"offsets":{"from":"0","to":900},"text":"a"},{"text":"b"}])") << QStringList() << false;
    // The later segment comes first in the input and must come first in the output: the parser
    // does not sort by time.
    QTest::newRow("order kept, text trimmed")
        << resultOf(R"([{"offsets":{"from":2000,"to":3000},"text":" 二 "},{"offsets":{"from":0,"to":1000},"text":"一"}])")
        << QStringList{"二", "一"} << false;
}

void TestRecognition::parser()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, texts);
    QFETCH(bool, failed);
    QString error;
    const QVariantList segments = parseWhisperResult(json, 0, &error);
    // The fetched variable hides the helper of the same name, so the helper needs the leading
    // colons.
    QCOMPARE(::texts(segments), texts);
    // Success has to leave the error empty, also when every segment was dropped.
    QCOMPARE(error, failed ? QStringLiteral("文字起こしの結果を読み込めません") : QString());
    // A null error pointer is allowed.
    QCOMPARE(parseWhisperResult(json, 0, nullptr).size(), segments.size());
}

void TestRecognition::tokens()
{
    // Offsets are in milliseconds. Of the six tokens in the first segment, the two bracketed ones,
    // the empty one and the one without an end are skipped, which leaves two words. The second
    // segment has nothing but a bracketed token.
    const QByteArray json = resultOf(R"([{"offsets":{"from":1000,"to":2500},"text":"こんにちは世界","tokens":[
        {"text":"[_BEG_]","offsets":{"from":1000,"to":1000}},
        {"text":" こんにちは","offsets":{"from":1000,"to":1800}},
        {"text":"","offsets":{"from":1800,"to":1800}},
        {"text":"世界","offsets":{"from":2000,"to":1900}},
        {"text":"x","offsets":{"from":2000}},
        {"text":"[_TT_125]","offsets":{"from":2500,"to":2500}}]},
        {"offsets":{"from":3000,"to":3500},"text":"音","tokens":[{"text":"[_BEG_]","offsets":{"from":3000,"to":3000}}]}])");
    const QVariantList segments = parseWhisperResult(json, 0, nullptr);
    QCOMPARE(segments.size(), 2);
    const QVariantMap first = segments.at(0).toMap();
    QCOMPARE(first.value("start").toDouble(), 1.0);
    QCOMPARE(first.value("end").toDouble(), 2.5);
    const QVariantList words = first.value("words").toList();
    QCOMPARE(words.size(), 2);
    // Token texts stay untrimmed.
    QCOMPARE(words.at(0).toMap().value("text").toString(), QStringLiteral(" こんにちは"));
    QCOMPARE(words.at(0).toMap().value("end").toDouble(), 1.8);
    // A token ending before it starts is a word of no length at its start.
    QCOMPARE(words.at(1).toMap().value("start").toDouble(), 2.0);
    QCOMPARE(words.at(1).toMap().value("end").toDouble(), 2.0);
    // Special tokens only: no "words" at all.
    QVERIFY(!segments.at(1).toMap().contains("words"));
}

void TestRecognition::invalidUtf8()
{
    // A token holding two bytes of a three-byte character, as the runtime writes them.
    QByteArray json = resultOf(R"([{"offsets":{"from":0,"to":1500},"text":"日本語です。","tokens":[
        {"text":"日本","offsets":{"from":0,"to":500}},{"text":"@","offsets":{"from":500,"to":800}},
        {"text":"語です。","offsets":{"from":800,"to":1500}}]}])");
    // The placeholder is swapped for the raw bytes E8 AA, the first two of the three that encode 語
    // in UTF-8. This is done on the finished bytes because the source text itself should stay
    // valid UTF-8.
    json.replace("\"@\"", "\"\xe8\xaa\"");
    // Shows that Qt's own JSON reader refuses these bytes, so parseWhisperResult has to deal with
    // them before or instead of handing them over unchanged. Without this check the test could
    // pass on input that was never broken.
    QVERIFY(QJsonDocument::fromJson(json).isNull());
    QString error;
    const QVariantList segments = parseWhisperResult(json, 0, &error);
    QVERIFY(error.isEmpty());
    // The segment text carries the whole sentence, so losing the broken token costs no text.
    QCOMPARE(texts(segments), QStringList{"日本語です。"});
    const QVariantList words = segments.at(0).toMap().value("words").toList();
    // The broken token is left out, and the time from 0.5 s to 0.8 s belongs to no word. Code
    // using the words cannot count on them covering the segment without gaps or joining up to its
    // text.
    QCOMPARE(words.size(), 2);
    QCOMPARE(words.at(0).toMap().value("text").toString(), QStringLiteral("日本"));
    QCOMPARE(words.at(1).toMap().value("text").toString(), QStringLiteral("語です。"));
}

void TestRecognition::offset()
{
    // The second argument of parseWhisperResult is a shift in seconds while the offsets are
    // milliseconds: 500 ms with a shift of 10 becomes 10.5 s. The shift has to reach the words
    // too, or they would lie outside their segment.
    const QByteArray json = resultOf(
        R"([{"offsets":{"from":500,"to":1500},"text":"a","tokens":[{"text":"a","offsets":{"from":500,"to":1000}}]}])");
    // value(0) gives an empty map if nothing was parsed, so a failure shows up as a wrong time and
    // not as an access past the end of the list.
    const QVariantMap first = parseWhisperResult(json, 10, nullptr).value(0).toMap();
    QCOMPARE(first.value("start").toDouble(), 10.5);
    QCOMPARE(first.value("end").toDouble(), 11.5);
    QCOMPARE(first.value("words").toList().at(0).toMap().value("end").toDouble(), 11.0);
}

void TestRecognition::fillerWordList()
{
    // The comparison covers the order as well as the content, so adding, removing or moving a word
    // means updating this list.
    QCOMPARE(fillerWords(), (QStringList{"えー", "えーと", "えっと", "えーっと", "ええと", "ええ", "あー", "あの",
                                         "あのー", "うーん", "うん", "まあ", "その", "そのー", "なんか", "んー",
                                         "えと"}));
    // Each of them is a hesitation on its own.
    for (const QString& word : fillerWords())
        QVERIFY2(isFillerOnly(word + QStringLiteral("、")), qPrintable(word));
}

void TestRecognition::fillerOnly_data()
{
    QTest::addColumn<QString>("phrase");
    QTest::addColumn<bool>("filler");
    QTest::newRow("えーっと。") << "えーっと。" << true;
    QTest::newRow("うーん…") << "うーん…" << true;
    QTest::newRow("えー、") << "えー、" << true;
    // Several hesitations in one phrase still count as a hesitation, as long as nothing else is
    // left between them.
    QTest::newRow("あの、えっと") << "あの、えっと" << true;
    QTest::newRow("まあ、") << "まあ、" << true;
    // Begins with a listed word but goes on with other text. A test of the beginning alone would
    // wrongly accept it.
    QTest::newRow("あのですね、") << "あのですね、" << false;
    QTest::newRow("今日は") << "今日は" << false;
    QTest::newRow("blank") << "   " << false;
    QTest::newRow("empty") << "" << false;
    // A phrase with no listed word in it is not a hesitation, even when nothing remains once the
    // marks are removed. The same goes for the blank, empty and long vowel rows.
    QTest::newRow("punctuation only") << "、。…！？" << false;
    QTest::newRow("long vowel only") << "ー〜" << false;
}

void TestRecognition::fillerOnly()
{
    QFETCH(QString, phrase);
    QFETCH(bool, filler);
    QCOMPARE(isFillerOnly(phrase), filler);
}

void TestRecognition::normalize()
{
    // Spaces, punctuation of both widths, the long vowel mark and the wave dash all go, while the
    // letters keep their order. So えー shrinks to a single character, which is the weight it has in
    // the split tests.
    QCOMPARE(normalizeSpeechText(QStringLiteral("えー、 今日は〜いい天気！ です?…")), QStringLiteral("え今日はいい天気です"));
}

void TestRecognition::splitExamples()
{
    // Without an envelope the boundary stays at its nominal place, which follows the normalized
    // lengths: 1 character against 9 over 2 s gives 10 + 2 * 1 / 10 = 10.2 s.
    const QVariantList split =
        splitFillerPhrases({segment(10, 12, QStringLiteral("えー、今日はいい天気です。"))}, nullptr);
    QCOMPARE(texts(split), (QStringList{"えー、", "今日はいい天気です。"}));
    // Weights 1 and 9 put the boundary a tenth into the sentence.
    QCOMPARE(split.at(0).toMap().value("start").toDouble(), 10.0);
    QCOMPARE(split.at(0).toMap().value("end").toDouble(), 10.2);
    // Starts exactly where the hesitation ends, so the two pieces neither overlap nor leave a gap.
    QCOMPARE(split.at(1).toMap().value("start").toDouble(), 10.2);
    QCOMPARE(split.at(1).toMap().value("end").toDouble(), 12.0);
    QVERIFY(!split.at(1).toMap().contains("words"));

    // Never earlier than 0.05 s after the start.
    const QVariantList tight = splitFillerPhrases({segment(0, 0.3, QStringLiteral("えー、今日はいい天気です。"))}, nullptr);
    // The weights alone would give 0.3 * 1 / 10 = 0.03 s, which is raised to the least length of
    // 0.05 s.
    QCOMPARE(tight.at(0).toMap().value("end").toDouble(), 0.05);

    // Two hesitations next to each other stay two pieces.
    QCOMPARE(texts(splitFillerPhrases({segment(0, 2, QStringLiteral("えー、あの、"))}, nullptr)),
             (QStringList{"えー、", "あの、"}));
    // Speech between hesitations stays one piece.
    QCOMPARE(texts(splitFillerPhrases({segment(0, 6, QStringLiteral("えー、今日は、晴れ。あの、明日も。"))}, nullptr)),
             (QStringList{"えー、", "今日は、晴れ。", "あの、", "明日も。"}));
    // A lone hesitation is not split off anything.
    QCOMPARE(texts(splitFillerPhrases({segment(0, 1, QStringLiteral("えーっと。"))}, nullptr)),
             QStringList{"えーっと。"});
}

void TestRecognition::splitKeepsSpeechWithWords()
{
    // The comma splits the text into phrases, but none is a hesitation, so the segment has to come
    // back as it went in, with its words. Comparing the whole map catches a lost or altered key.
    QVariantMap kept = segment(0, 2, QStringLiteral("今日は、いい天気です。"));
    kept.insert("words", QVariantList{QVariantMap{{"start", 0.0}, {"end", 1.0}, {"text", "今日は"}}});
    const QVariantList out = splitFillerPhrases({kept}, nullptr);
    QCOMPARE(out.size(), 1);
    QCOMPARE(out.at(0).toMap(), kept);
}

void TestRecognition::boundaryAtTheQuietestPoint()
{
    // Nominal boundary 1.0 s (weights 1 and 9 over 10 s); the quietest bucket
    // within 0.3 s of it is at 1.17 s, a quieter one at 1.5 s lies outside.
    const Envelope envelope = envelopeWithQuiet(12, {117}, 0.02f);
    Envelope quieter = envelope;
    // Silent, and so more tempting than 1.17 s, but outside the window from 0.7 s to 1.3 s. It
    // would win if the search ran too far.
    quieter.rms[150] = 0.0f;
    // Bucket 118 is as quiet as 117, so a sample time that rounds into either neighbour still
    // reads 0.02 and the test does not hang on floating point.
    quieter.rms[118] = 0.02f;
    const QVariantList split =
        splitFillerPhrases({segment(0, 10, QStringLiteral("えー、今日はいい天気です。"))}, &quieter);
    QCOMPARE(split.size(), 2);
    // The first sample in the quiet bucket: 1.17 s, or 1.18 s should 1.17 round below it.
    const double boundary = split.at(0).toMap().value("end").toDouble();
    QVERIFY2(boundary > 1.165 && boundary < 1.185, qPrintable(QString::number(boundary)));
    QCOMPARE(quieter.rmsAt(boundary), 0.02f);
    QCOMPARE(split.at(1).toMap().value("start").toDouble(), boundary);

    // Ties go to the first sample of the window (0.7 s).
    const Envelope flat = envelopeWithQuiet(12, {}, 0.0f);
    Envelope even = flat;
    // Levels out the ripple of the helper. With it, the lowest level would recur every seven
    // buckets and the first sample would not be sure to tie.
    for (float& level : even.rms)
        level = 0.25f;
    const QVariantList first =
        splitFillerPhrases({segment(0, 10, QStringLiteral("えー、今日はいい天気です。"))}, &even);
    QVERIFY(std::abs(first.at(0).toMap().value("end").toDouble() - 0.7) < 1e-9);
}

void TestRecognition::boundaryPastTheAudio()
{
    // The audio ends at 1.05 s: rmsAt reads 0 past it, so the boundary lands on
    // the first sampled time past the end.
    Envelope envelope = envelopeWithQuiet(1.05, {});
    // Times outside the sound read as silence on either side and do not fail, which is what lets
    // the search window run over the end.
    QCOMPARE(envelope.rmsAt(5.0), 0.0f);
    QCOMPARE(envelope.rmsAt(-1.0), 0.0f);
    const QVariantList split =
        splitFillerPhrases({segment(0, 10, QStringLiteral("えー、今日はいい天気です。"))}, &envelope);
    const double boundary = split.at(0).toMap().value("end").toDouble();
    QVERIFY2(boundary > 1.045 && boundary < 1.065, qPrintable(QString::number(boundary)));
    // The boundary lies beyond the sound, as the loud buckets before the end cannot beat the 0
    // that follows it.
    QCOMPARE(envelope.rmsAt(boundary), 0.0f);
}

void TestRecognition::shortSegmentLosesNoText()
{
    // Eight phrases, hesitations and speech in turn. At 0.05 s each they would need 0.4 s, but the
    // segment has 0.12 s, so some have to stay together.
    const QString text = QStringLiteral("えー、今日は、あの、晴れ、えっと、雨、うーん、曇り。");
    const QVariantList split = splitFillerPhrases({segment(0, 0.12, text)}, nullptr);
    // Some splitting must still happen, yet fewer pieces than phrases must come out. The exact
    // number is left open.
    QVERIFY(split.size() >= 2);
    QVERIFY(split.size() < 7);
    // Every character is still there, in order.
    QCOMPARE(texts(split).join(QString()), text);
    const QVariantMap last = split.constLast().toMap();
    QVERIFY(last.value("end").toDouble() <= 0.12);
    // Squeezing the boundaries must not produce a piece that is empty or runs backwards.
    for (const QVariant& piece : split)
        QVERIFY(piece.toMap().value("end").toDouble() > piece.toMap().value("start").toDouble());
}

// Runs on a QCoreApplication, since nothing here needs a display.
QTEST_GUILESS_MAIN(TestRecognition)
#include "tst_recognition.moc"
