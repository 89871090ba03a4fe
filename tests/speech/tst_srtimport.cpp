// SubRip files read as transcripts: every encoding the editor meets, the cue
// pattern's cases, the size limit, agreement with ffmpeg's own reader, and the
// import onto the selected clip's asset.

#include "common/testfiles.h"
#include "speech/srtfile.h"
#include "transcriptfixtures.h"

#include <QJsonDocument>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <cmath>

using namespace Studio;
using timelinefixtures::clip;
using transcriptfixtures::Desk;

namespace {

// The times are exact in binary (1.5, 3.25, 4 and 5.125 seconds), so tests can compare doubles
// without a tolerance. The circled digit belongs to windows-31j but not to plain Shift_JIS, and
// the second cue has a line break inside its text.
const QString kTwoCues = QStringLiteral("1\n00:00:01,500 --> 00:00:03,250\nこんにちは、世界①\n\n"
                                        "2\n00:00:04,000 --> 00:00:05,125\n二行目の\n字幕です\n");

QByteArray encoded(const QString& text, QStringConverter::Encoding encoding, bool mark)
{
    // WriteBom puts the byte order mark before the first output; Default writes none.
    QStringEncoder encoder(encoding, mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return encoder(text);
}

// The cues ffmpeg's srt reader finds in the file, as milliseconds [start, end].
QList<QPair<qint64, qint64>> ffmpegCues(const QString& path)
{
    // ffprobe prints one packet per cue. Its srt stream counts in thousandths of a second, so pts
    // and duration are already milliseconds.
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-of", "json", "-show_entries", "packet=pts,duration", path});
    // A program that cannot start or runs past 30 seconds fails the first test, so the exit code
    // is read only after a finished run. The function returns a list and cannot use QVERIFY;
    // qFatal ends the whole test program instead.
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        qFatal("ffprobe failed on %s: %s", qPrintable(path), probe.readAllStandardError().constData());
    QList<QPair<qint64, qint64>> cues;
    const QJsonArray packets = QJsonDocument::fromJson(probe.readAllStandardOutput()).object().value("packets").toArray();
    for (const QJsonValue& value : packets) {
        const qint64 pts = value.toObject().value("pts").toInteger();
        // ffprobe reports a duration, not an end: 1500 with a duration of 1750 becomes the pair
        // 1500, 3250.
        cues.append({pts, pts + value.toObject().value("duration").toInteger()});
    }
    return cues;
}

// Our cues in ffmpeg's terms.
QList<QPair<qint64, qint64>> milliseconds(const QList<SrtCue>& cues)
{
    // llround, not a cast: a product that lands just below a whole millisecond would otherwise be
    // cut to one less and disagree with ffmpeg.
    QList<QPair<qint64, qint64>> times;
    for (const SrtCue& cue : cues)
        times.append({std::llround(cue.start * 1000), std::llround(cue.end * 1000)});
    return times;
}

} // namespace

class TestSrtImport : public QObject
{
    Q_OBJECT

private slots:
    void encodings_data();
    void encodings();
    void cuePattern_data();
    void cuePattern();
    void sizeLimit();
    void unreadable();
    void longText();
    void importMessages();
    void importReplacesAndUndoes();
    void importFileUrl();
    void importOntoAudio();

private:
    QString write(const QString& name, const QByteArray& bytes);
    // One folder serves every test and goes away with the object. File names may be reused, as
    // pattern.srt is for each row, but nothing may write missing.srt, which two tests need to be
    // absent.
    QTemporaryDir dir;
};

QString TestSrtImport::write(const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    fixtures::writeAll(path, bytes);
    return path;
}

void TestSrtImport::encodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ffmpegReads"); // ffmpeg's reader knows no UTF-32

    // The replacement also reaches the line break inside the second cue's text. The test expects a
    // plain line feed there in every row, so parseSrt has to normalise line ends in the text as
    // well as between cues.
    QString crlf = kTwoCues;
    crlf.replace("\n", "\r\n");
    QString cr = kTwoCues;
    cr.replace("\n", "\r");
    QTest::newRow("UTF-8") << kTwoCues.toUtf8() << true;
    QTest::newRow("UTF-8 with its mark") << QByteArray("\xef\xbb\xbf") + kTwoCues.toUtf8() << true;
    QTest::newRow("CRLF with the mark") << QByteArray("\xef\xbb\xbf") + crlf.toUtf8() << true;
    QTest::newRow("lone CR") << cr.toUtf8() << false;
    QTest::newRow("UTF-16LE") << encoded(crlf, QStringConverter::Utf16LE, true) << true;
    QTest::newRow("UTF-16BE") << encoded(kTwoCues, QStringConverter::Utf16BE, true) << true;
    // Its mark begins with UTF-16LE's: read as UTF-16 it would be every other character NUL.
    QTest::newRow("UTF-32LE") << encoded(crlf, QStringConverter::Utf32LE, true) << false;
    QTest::newRow("UTF-32BE") << encoded(kTwoCues, QStringConverter::Utf32BE, true) << false;
    QStringEncoder windowsJapanese("windows-31j");
    // The lookup by name fails when this Qt has no such codec, and the test then stops here
    // instead of feeding an empty file to the parser.
    QVERIFY(windowsJapanese.isValid());
    // The call returns a proxy and the encoding happens on conversion to QByteArray. With auto
    // here, hasError() below would be asked before anything was encoded.
    const QByteArray cp932 = windowsJapanese(crlf);
    QVERIFY(!windowsJapanese.hasError());
    QTest::newRow("CP932 without a mark") << cp932 << true;
}

void TestSrtImport::encodings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ffmpegReads);
    // The row's name becomes the file name, so each encoding leaves its own file: "lone CR" is
    // written to lone_CR.srt.
    const QString path = write(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_') + ".srt", bytes);
    QString error;
    const QList<SrtCue> cues = parseSrt(path, &error);
    QCOMPARE(error, QString());
    QCOMPARE(cues.size(), 2);
    QCOMPARE(cues.at(0).start, 1.5);
    QCOMPARE(cues.at(0).end, 3.25);
    QCOMPARE(cues.at(0).text, QStringLiteral("こんにちは、世界①"));
    QCOMPARE(cues.at(1).start, 4.0);
    QCOMPARE(cues.at(1).end, 5.125);
    QCOMPARE(cues.at(1).text, QStringLiteral("二行目の\n字幕です"));
    if (ffmpegReads)
        QCOMPARE(milliseconds(cues), ffmpegCues(path));
}

void TestSrtImport::cuePattern_data()
{
    QTest::addColumn<QString>("text");
    // The times lie flat: cue i starts at index 2i and ends at 2i + 1, so two cues need four
    // numbers.
    QTest::addColumn<QList<double>>("times"); // start and end of each cue
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("ffmpegAgrees");

    QTest::newRow("full stop before the milliseconds") << "1\n00:00:01.500 --> 00:00:02.000\nピリオド\n"
                                                       << QList<double>{1.5, 2.0} << QStringList{"ピリオド"} << true;
    // 100 hours are 360000 seconds. The hours may have more than two digits and do not wrap at a
    // day.
    QTest::newRow("three-digit hours") << "1\n100:00:00,000 --> 100:00:01,000\n長い\n"
                                       << QList<double>{360000, 360001} << QStringList{"長い"} << true;
    // ffmpeg takes one-digit minutes and seconds; the cue pattern does not.
    QTest::newRow("one-digit minute skipped") << "1\n1:2:03,000 --> 1:2:04,000\n短い\n\n2\n00:00:05,000 --> 00:00:06,000\n次\n"
                                              << QList<double>{5, 6} << QStringList{"次"} << false;
    // A cue of no length is left out, and reading goes on with the next one.
    QTest::newRow("end equal to start skipped")
        << "1\n00:00:02,000 --> 00:00:02,000\n無\n\n2\n00:00:03,000 --> 00:00:04,000\n有\n" << QList<double>{3, 4}
        << QStringList{"有"} << false;
    // A blank line alone does not end a cue. The text runs on until a number and a timing line
    // follow, and the blank line before those is not part of it.
    QTest::newRow("blank line inside a cue")
        << "1\n00:00:01,000 --> 00:00:02,000\n前半\n\n後半\n\n2\n00:00:03,000 --> 00:00:04,000\n次\n"
        << QList<double>{1, 2, 3, 4} << QStringList{"前半\n\n後半", "次"} << true;
    QTest::newRow("coordinates on the timing line")
        << "1\n00:00:01,000 --> 00:00:02,000  X1:40 X2:600 Y1:20 Y2:80\n位置つき\n"
        << QList<double>{1, 2} << QStringList{"位置つき"} << true;
    // The parser keeps a cue with empty text; it is the import that later refuses it, as
    // importMessages shows.
    QTest::newRow("cue without text") << "1\n00:00:01,000 --> 00:00:02,000\n\n2\n00:00:03,000 --> 00:00:04,000\n文\n"
                                      << QList<double>{1, 2, 3, 4} << QStringList{"", "文"} << false;
    QTest::newRow("no cue at all") << "only words\n" << QList<double>{} << QStringList{} << false;
}

void TestSrtImport::cuePattern()
{
    QFETCH(QString, text);
    QFETCH(QList<double>, times);
    QFETCH(QStringList, texts);
    QFETCH(bool, ffmpegAgrees);
    const QString path = write("pattern.srt", text.toUtf8());
    // The marker text proves that parseSrt leaves the error alone whenever the file can be read,
    // even when it holds no cue. That is how a caller tells an unreadable file from one without
    // subtitles.
    QString error = "untouched";
    const QList<SrtCue> cues = parseSrt(path, &error);
    QCOMPARE(error, QStringLiteral("untouched"));
    // The sizes must match before the loop, because at() does not tolerate an index past the end
    // of texts or times.
    QCOMPARE(cues.size(), texts.size());
    for (qsizetype i = 0; i < cues.size(); ++i) {
        QCOMPARE(cues.at(i).start, times.at(2 * i));
        QCOMPARE(cues.at(i).end, times.at(2 * i + 1));
        QCOMPARE(cues.at(i).text, texts.at(i));
    }
    if (ffmpegAgrees)
        QCOMPARE(milliseconds(cues), ffmpegCues(path));
}

void TestSrtImport::sizeLimit()
{
    QByteArray bytes = kTwoCues.toUtf8();
    // Padding with line feeds brings the file to exactly the limit without adding a cue or
    // changing a text.
    bytes.append(QByteArray(kMaxSrtBytes - bytes.size(), '\n'));
    QCOMPARE(bytes.size(), qsizetype(8388608));
    QString error;
    QCOMPARE(parseSrt(write("limit.srt", bytes), &error).size(), 2);
    QCOMPARE(error, QString());
    // The limit is inclusive: 8388608 bytes are read, and one more is refused as a whole, with the
    // message of a file that cannot be opened, not cut short.
    bytes.append('\n');
    QVERIFY(parseSrt(write("over.srt", bytes), &error).isEmpty());
    QCOMPARE(error, QStringLiteral("字幕ファイルを開けません"));
}

void TestSrtImport::unreadable()
{
    QString error;
    QVERIFY(parseSrt(dir.filePath("missing.srt"), &error).isEmpty());
    QCOMPARE(error, QStringLiteral("字幕ファイルを開けません"));
    // Cleared so that the next comparison proves the directory case sets the message itself.
    error.clear();
    QVERIFY(parseSrt(dir.path(), &error).isEmpty());
    QCOMPARE(error, QStringLiteral("字幕ファイルを開けません"));
    // The error pointer is optional, so the failing path has to check it before writing.
    QVERIFY(parseSrt(dir.filePath("missing.srt"), nullptr).isEmpty());
}

void TestSrtImport::longText()
{
    // The character is one UTF-16 unit but three bytes in UTF-8, so the expected 2000 shows that
    // the cap counts characters of the text and not the 7500 bytes in the file.
    const QString text = "1\n00:00:01,000 --> 00:00:02,000\n" + QString(2500, u'字') + "\n";
    const QList<SrtCue> cues = parseSrt(write("long.srt", text.toUtf8()), nullptr);
    QCOMPARE(cues.size(), 1);
    QCOMPARE(cues.at(0).text, QString(2000, u'字'));
}

void TestSrtImport::importMessages()
{
    Desk desk({clip("v", "video", 0, 0, 300), clip("t", "text", 2, 0, 30)});
    const QString good = write("good.srt", kTwoCues.toUtf8());
    // Nothing is selected yet. The text clip selected next gets the same refusal, since only video
    // and audio clips can carry a transcript.
    desk.editing.importTranscriptSrt(good);
    QCOMPARE(desk.session.message(), QStringLiteral("台本を付ける動画・音声のクリップを選択してください"));
    desk.select("t");
    desk.editing.importTranscriptSrt(good);
    QCOMPARE(desk.session.message(), QStringLiteral("台本を付ける動画・音声のクリップを選択してください"));
    desk.select("v");
    // Taken before the three failing imports and compared after them: a failed import must change
    // nothing and leave no undo step.
    const QString before = desk.compact();
    desk.editing.importTranscriptSrt(dir.filePath("missing.srt"));
    QCOMPARE(desk.session.message(), QStringLiteral("字幕ファイルを開けません"));
    desk.editing.importTranscriptSrt(write("none.srt", "no cues here\n"));
    QCOMPARE(desk.session.message(), QStringLiteral("字幕が見つかりませんでした"));
    // Cues without text are found, then dropped by the transcript.
    desk.editing.importTranscriptSrt(write("empty.srt", "1\n00:00:01,000 --> 00:00:02,000\n\n"));
    QCOMPARE(desk.session.message(), QStringLiteral("台本の時間または文章が不正です"));
    QCOMPARE(desk.compact(), before);
    QVERIFY(!desk.session.canUndo());

    desk.editing.importTranscriptSrt(good);
    QCOMPARE(desk.session.message(), QStringLiteral("台本を2文登録しました"));
    const QJsonArray transcript = desk.session.document().value("assets").toArray().at(0).toObject().value("transcript").toArray();
    QCOMPARE(transcript.size(), 2);
    // Times are stored in seconds under s and e, and the text under t keeps its line break.
    QCOMPARE(transcript.at(1).toObject(),
             (QJsonObject{{"s", 4}, {"e", 5.125}, {"t", QStringLiteral("二行目の\n字幕です")}}));
}

void TestSrtImport::importReplacesAndUndoes()
{
    Desk desk({clip("v", "video", 0, 0, 300)});
    desk.transcribe("av", {transcriptfixtures::sentence(0, 1, "古い一"), transcriptfixtures::sentence(2, 3, "古い二"),
                           transcriptfixtures::sentence(4, 5, "古い三")});
    desk.select("v");
    desk.editing.importTranscriptSrt(write("new.srt", kTwoCues.toUtf8()));
    // The three old sentences are replaced, not merged with the two new ones, although the times
    // overlap.
    QCOMPARE(transcriptfixtures::rowTexts(desk.rows()), (QStringList{"こんにちは、世界①", "二行目の\n字幕です"}));
    // A single undo brings back all three, so the replacement has to be one step in the history.
    desk.session.undo();
    QCOMPARE(transcriptfixtures::rowTexts(desk.rows()), (QStringList{"古い一", "古い二", "古い三"}));
}

void TestSrtImport::importFileUrl()
{
    Desk desk({clip("v", "video", 0, 0, 300)});
    desk.select("v");
    // The space in the name checks that the URL text is turned back into the same local path.
    const QString path = write("url name.srt", kTwoCues.toUtf8());
    desk.editing.importTranscriptSrt(QUrl::fromLocalFile(path).toString());
    QCOMPARE(desk.session.message(), QStringLiteral("台本を2文登録しました"));
}

void TestSrtImport::importOntoAudio()
{
    Desk desk({clip("s", "audio", 3, 0, 300)});
    desk.select("s");
    desk.editing.importTranscriptSrt(write("audio.srt", kTwoCues.toUtf8()));
    // The transcript goes to the asset behind the audio clip, and the view has to follow that
    // asset.
    QCOMPARE(desk.view().value("assetId").toString(), QStringLiteral("sound"));
    QCOMPARE(desk.rows().size(), 2);
}

// The Q_OBJECT class is defined in a source file, so moc's output must be included after it;
// without that the meta-object is missing at link time.
QTEST_MAIN(TestSrtImport)
#include "tst_srtimport.moc"
