// The subtitle writer: timestamps, payloads, cue collection through nested
// compositions, real files, and what ffmpeg's own srt and webvtt demuxers read
// back from them.

#include "common/sessionfixture.h"
#include "common/testfiles.h"
#include "document/params.h"
#include "project/projectfixtures.h"
#include "speech/srtfile.h"
#include "speech/subtitles.h"
#include "speech/transcriptediting.h"

#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace Studio;

namespace {

// The fields are a complete track entry; only visible varies, because the collection tests need a
// track whose captions must be skipped.
QJsonObject track(const QString& name, const QString& type, bool visible = true)
{
    return QJsonObject{{"name", name}, {"type", type}, {"visible", visible}, {"locked", false}, {"muted", false}};
}

QJsonObject composition(const QJsonArray& clips, int duration = 900)
{
    // Track 0 is visible and track 1 is hidden, so the track number given to text() decides
    // whether a clip can give a cue. Lengths are in frames: 900 are 30 seconds at 30 fps.
    return QJsonObject{{"name", "c"}, {"duration", duration},
                       {"tracks", QJsonArray{track("V", "video"), track("hidden", "video", false)}},
                       {"clips", clips}};
}

QByteArray readBack(const QString& file)
{
    QFile in(file);
    // A file that cannot be opened reads as empty, so the comparison in the test fails and shows
    // it.
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// The cues ffmpeg reads from a subtitle file, written out again as SRT (its
// encoder breaks the lines of a cue with CR LF).
QString ffmpegCues(const QString& file)
{
    QProcess ffmpeg;
    // -nostdin keeps ffmpeg from reading the terminal, and the last "-" sends the SRT to standard
    // output.
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-nostdin", "-v", "error", "-i", file, "-f", "srt", "-"});
    // The failure is returned as text in place of cues, so QCOMPARE prints ffmpeg's own words
    // beside what was expected.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return QStringLiteral("ffmpeg failed: ") + QString::fromUtf8(ffmpeg.readAllStandardError());
    return QString::fromUtf8(ffmpeg.readAllStandardOutput()).remove(u'\r');
}

} // namespace

class TestSubtitles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { fixtures::setIdentity(); }
    // Runs before every test and every data row, so no row sees the files, the document or the
    // message of another.
    void init();
    void timestamps_data();
    void timestamps();
    void payloads_data();
    void payloads();
    void speakers_data();
    void speakers();
    void collection_data();
    void collection();
    void nestingDepth_data();
    void nestingDepth();
    void fileNames_data();
    void fileNames();
    void existingFileUntouched();
    void argumentFaults_data();
    void argumentFaults();
    void emptyRange();
    void webVttHeader();
    void ffmpegReadsTheFiles_data();
    void ffmpegReadsTheFiles();
    void readBackAsATranscript();
    void exportCaptionLanguage_data();
    void exportCaptionLanguage();

private:
    EditSession& session() { return project->editSession(); }
    QJsonObject text(const QString& body, int start, int duration, int onTrack = 0) const;
    void setClips(const QJsonArray& clips, int duration = 900);
    QString path(const QString& name) const { return folder->filePath(name); }

    std::unique_ptr<Project> project;
    std::unique_ptr<QTemporaryDir> folder;
};

void TestSubtitles::init()
{
    project = fixtures::newProject();
    folder = std::make_unique<QTemporaryDir>();
}

QJsonObject TestSubtitles::text(const QString& body, int start, int duration, int onTrack) const
{
    // The clip starts from the session's own new text clip, so the fields not set here have the
    // editor's defaults. Start and duration are in frames. The clip is only returned; it enters
    // the document through setClips or the test itself.
    QJsonObject clip = project->editSession().newClip("text");
    clip["text"] = body;
    clip["start"] = start;
    clip["duration"] = duration;
    clip["track"] = onTrack;
    return clip;
}

void TestSubtitles::setClips(const QJsonArray& clips, int duration)
{
    // The whole document is replaced by a default one in which only the main composition differs,
    // so repeated calls do not add up.
    QJsonObject document = defaultDocument();
    QJsonObject compositions = document.value("compositions").toObject();
    compositions["main"] = composition(clips, duration);
    document["compositions"] = compositions;
    fixtures::setDocument(session(), document);
}

void TestSubtitles::timestamps_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("srt");
    QTest::addColumn<QString>("vtt");
    // 3723.456 is one hour (3600), two minutes (120) and 3.456 seconds.
    QTest::newRow("1:02:03.456") << 3723.456 << "01:02:03,456" << "01:02:03.456";
    QTest::newRow("100 hours") << 360000.0 << "100:00:00,000" << "100:00:00.000";
    // A negative time is written as zero, since neither format has a sign.
    QTest::newRow("-1 s") << -1.0 << "00:00:00,000" << "00:00:00.000";
    QTest::newRow("0.0004 s") << 0.0004 << "00:00:00,000" << "00:00:00.000";
    QTest::newRow("1.0005 s") << 1.0005 << "00:00:01,001" << "00:00:01.001";
    // Rounding has to come before the split into fields: 59999.6 ms becomes 60000 and carries into
    // the minute. Rounding the seconds field alone would give 60 seconds.
    QTest::newRow("59.9996 s") << 59.9996 << "00:01:00,000" << "00:01:00.000";
}

void TestSubtitles::timestamps()
{
    QFETCH(double, seconds);
    QFETCH(QString, srt);
    QFETCH(QString, vtt);
    QCOMPARE(subtitleTimestamp("srt", seconds), srt);
    QCOMPARE(subtitleTimestamp("vtt", seconds), vtt);
    // Only exactly "vtt" takes the full stop.
    QCOMPARE(subtitleTimestamp("VTT", seconds), srt);
}

void TestSubtitles::payloads_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("srt");
    QTest::addColumn<QString>("vtt");
    QTest::newRow("less than") << "x < y" << "x < y" << "x &lt; y";
    // SRT has no entities: what players show is what is written.
    QTest::newRow("ampersand") << "Tom & Jerry" << "Tom & Jerry" << "Tom &amp; Jerry";
    QTest::newRow("arrow") << "a --> b" << "a --> b" << "a --&gt; b";
    QTest::newRow("quote stays") << "\"q\" 'a'" << "\"q\" 'a'" << "\"q\" 'a'";
    // A blank line ends a cue in both formats, so the text after it would be lost or misread. Runs
    // of blank lines shrink to one line break, and a line of spaces and tabs counts as blank.
    QTest::newRow("blank line") << "one\n\ntwo" << "one\ntwo" << "one\ntwo";
    QTest::newRow("blank line with spaces") << "one\n \t\n\ntwo" << "one\ntwo" << "one\ntwo";
    QTest::newRow("CR LF and CR") << "a\r\nb\rc" << "a\nb\nc" << "a\nb\nc";
    // Line ends are made uniform before blank lines are looked for, or the pair in "\r\n\r\n"
    // would not be recognised.
    QTest::newRow("CR LF blank line") << "a\r\n\r\nb" << "a\nb" << "a\nb";
}

void TestSubtitles::payloads()
{
    QFETCH(QString, text);
    QFETCH(QString, srt);
    QFETCH(QString, vtt);
    QCOMPARE(subtitlePayload(text, {}, "srt"), srt);
    QCOMPARE(subtitlePayload(text, {}, "vtt"), vtt);
}

void TestSubtitles::speakers_data()
{
    QTest::addColumn<QString>("speaker");
    QTest::addColumn<QString>("srt");
    QTest::addColumn<QString>("vtt");
    QTest::newRow("plain") << "Ann" << "Ann: hi" << "<v Ann>hi</v>";
    // Each angle bracket becomes one space and nothing is trimmed, hence the spaces around b and
    // /b. Left in, a bracket could close the voice tag early in WebVTT.
    QTest::newRow("angle brackets") << "<b>Ann</b>" << " b Ann /b : hi" << "<v  b Ann /b >hi</v>";
    // CR and LF are replaced one by one, which leaves two spaces. A speaker must stay on the line
    // of the text it introduces.
    QTest::newRow("line breaks") << "A\r\nB" << "A  B: hi" << "<v A  B>hi</v>";
    // In WebVTT the ampersand of a name is escaped like that of the text; in SRT it stays.
    QTest::newRow("ampersand and quote") << "Tom & \"J\"" << "Tom & \"J\": hi" << "<v Tom &amp; \"J\">hi</v>";
}

void TestSubtitles::speakers()
{
    QFETCH(QString, speaker);
    QFETCH(QString, srt);
    QFETCH(QString, vtt);
    QCOMPARE(subtitlePayload("hi", speaker, "srt"), srt);
    QCOMPARE(subtitlePayload("hi", speaker, "vtt"), vtt);
}

void TestSubtitles::collection_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("expected");
    // 30 fps; the range is frames 30 to 900 unless the row says otherwise.
    QTest::newRow("before the range starts at zero") << "early" << "0.000-1.000 a";
    QTest::newRow("hidden track") << "hidden" << "";
    QTest::newRow("only spaces") << "spaces" << "";
    QTest::newRow("own language text") << "language" << "0.000-1.000 English";
    // An empty translation gives no cue; it does not fall back to the clip's own Japanese text.
    QTest::newRow("empty translation") << "empty translation" << "";
    // The inner second from 2 to 3 lasts half a second at speed 2: 11.0 to 11.5 in the main
    // composition, 10.0 to 10.5 from the start of the range.
    QTest::newRow("composition clip at speed 2") << "nested" << "10.000-10.500 inner";
    QTest::newRow("out of range") << "late" << "";
}

void TestSubtitles::collection()
{
    QFETCH(QString, which);
    QFETCH(QString, expected);
    QJsonObject document = defaultDocument();
    QJsonObject compositions = document.value("compositions").toObject();
    QJsonArray clips;
    if (which == "early") {
        clips.append(text("a", 0, 60));
    } else if (which == "hidden") {
        // Track 1 is the hidden one of composition().
        clips.append(text("a", 30, 60, 1));
    } else if (which == "spaces") {
        clips.append(text("   ", 30, 60));
    } else if (which == "language" || which == "empty translation") {
        QJsonObject clip = text("日本語", 30, 30);
        clip["translations"] = QJsonObject{{"en", which == "language" ? "English" : ""}};
        clips.append(clip);
    } else if (which == "nested") {
        // A text clip at second 2 of a composition played from second 10 of
        // the main one (frame 330 is second 11, 10 s into the range) at speed 2.
        QJsonObject inner = composition(QJsonArray{text("inner", 60, 30)});
        compositions["inner"] = inner;
        QJsonObject clip = project->editSession().newClip("composition");
        clip["compositionId"] = "inner";
        clip["start"] = 300;
        clip["duration"] = 150;
        clip["speed"] = 2.0;
        clip["sourceIn"] = 0.0;
        clip["track"] = 0;
        clips.append(clip);
    } else if (which == "late") {
        clips.append(text("a", 950, 30));
    }
    // 1200 frames make the composition longer than the range, so the clip at frame 950 is dropped
    // for lying past the range and not past the composition.
    compositions["main"] = composition(clips, 1200);
    document["compositions"] = compositions;
    QStringList found;
    // The last three arguments are the frame rate and the range in seconds, 1 to 30, which is
    // frames 30 to 900.
    for (const CaptionCue& cue : captionCues(document, "main", "en", 30, 1, 30)) {
        found << QStringLiteral("%1-%2 %3")
                     .arg(cue.start, 0, 'f', 3)
                     .arg(cue.end, 0, 'f', 3)
                     .arg(cue.text);
    }
    QCOMPARE(found.join(u'|'), expected);
}

void TestSubtitles::nestingDepth_data()
{
    QTest::addColumn<int>("levels");
    QTest::addColumn<int>("cues");
    // Levels count the composition clips between main and the text. At nine the cue is silently
    // left out; the call itself does not fail.
    QTest::newRow("8 levels") << 8 << 1;
    QTest::newRow("9 levels") << 9 << 0;
}

void TestSubtitles::nestingDepth()
{
    QFETCH(int, levels);
    QFETCH(int, cues);
    QJsonObject document = defaultDocument();
    QJsonObject compositions = document.value("compositions").toObject();
    compositions[QStringLiteral("n%1").arg(levels)] = composition(QJsonArray{text("deep", 0, 30)});
    // Built from the inside out: level 8 puts a clip playing n8 into n7, and so on until level 1
    // puts a clip playing n1 into main. Each composition holds just that one clip.
    for (int level = levels; level >= 1; --level) {
        QJsonObject clip = project->editSession().newClip("composition");
        clip["compositionId"] = QStringLiteral("n%1").arg(level);
        clip["start"] = 0;
        clip["duration"] = 30;
        clip["track"] = 0;
        compositions[level == 1 ? QStringLiteral("main") : QStringLiteral("n%1").arg(level - 1)] =
            composition(QJsonArray{clip});
    }
    document["compositions"] = compositions;
    QCOMPARE(int(captionCues(document, "main", "ja", 30, 0, 1).size()), cues);
}

void TestSubtitles::fileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("written");
    QTest::newRow(".SRT kept") << "a.SRT" << "srt" << "a.SRT";
    // A suffix that does not match the format is extended, not replaced; a matching one keeps its
    // case.
    QTest::newRow(".txt extended") << "a.txt" << "srt" << "a.txt.srt";
    QTest::newRow("no suffix, vtt") << "a" << "vtt" << "a.vtt";
    QTest::newRow(".Vtt kept") << "b.Vtt" << "vtt" << "b.Vtt";
}

void TestSubtitles::fileNames()
{
    QFETCH(QString, name);
    QFETCH(QString, format);
    QFETCH(QString, written);
    setClips(QJsonArray{text("a", 0, 30)});
    QVERIFY(writeCaptions(session(), path(name), "ja", format, 0, 900));
    QVERIFY(QFileInfo::exists(path(written)));
    QCOMPARE(session().message(), QStringLiteral("字幕を%1で保存しました。").arg(format.toUpper()));
}

void TestSubtitles::existingFileUntouched()
{
    setClips(QJsonArray{text("a", 0, 30)});
    QVERIFY(fixtures::writeAll(path("there.srt"), "mine"));
    // The revision is taken to show that a refused export leaves the document alone as well as the
    // file.
    const int revision = session().revision();
    QVERIFY(!writeCaptions(session(), path("there.srt"), "ja", "srt", 0, 900));
    QCOMPARE(session().message(),
             QStringLiteral("字幕の保存先に書き込めません。同名のファイルがある場合は別名を指定してください。"));
    QCOMPARE(readBack(path("there.srt")), QByteArray("mine"));
    QCOMPARE(session().revision(), revision);
}

void TestSubtitles::argumentFaults_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::newRow("empty path") << "" << 0 << 900;
    QTest::newRow("negative start") << "a.srt" << -1 << 900;
    QTest::newRow("end at start") << "a.srt" << 30 << 30;
    // The composition has 900 frames. An end of 900 is accepted in the other tests, so the bound
    // is inclusive.
    QTest::newRow("end past the composition") << "a.srt" << 0 << 901;
}

void TestSubtitles::argumentFaults()
{
    QFETCH(QString, name);
    QFETCH(int, start);
    QFETCH(int, end);
    setClips(QJsonArray{text("a", 0, 30)});
    // path("") would give the folder itself, which is not an empty path, so the empty row passes a
    // null string.
    QVERIFY(!writeCaptions(session(), name.isEmpty() ? QString() : path(name), "ja", "srt", start, end));
    // Faulty arguments are refused without a message, unlike a valid range that holds no captions.
    QVERIFY(session().message().isEmpty());
    QVERIFY(QDir(folder->path()).isEmpty());
}

void TestSubtitles::emptyRange()
{
    setClips(QJsonArray{text("a", 0, 30)});
    // The clip covers frames 0 to 30 with its end excluded, so a range from frame 30 on does not
    // touch it. The export then reports this and creates no file.
    QVERIFY(!writeCaptions(session(), path("a.srt"), "ja", "srt", 30, 900));
    QCOMPARE(session().message(), QStringLiteral("指定範囲に字幕がありません。"));
    QVERIFY(!QFileInfo::exists(path("a.srt")));
}

void TestSubtitles::webVttHeader()
{
    // The clips are out of order on purpose. Numbers are given after sorting, so b, first in the
    // array, becomes cue 3.
    setClips(QJsonArray{text("b", 60, 30), text("a", 0, 30), text("c", 0, 15)});
    QVERIFY(writeCaptions(session(), path("a.vtt"), "ja", "vtt", 0, 900));
    // Sorted by start; equal starts keep their order.
    QCOMPARE(readBack(path("a.vtt")), QByteArray("WEBVTT\n\n"
                                                 "1\n00:00:00.000 --> 00:00:01.000\na\n\n"
                                                 "2\n00:00:00.000 --> 00:00:00.500\nc\n\n"
                                                 "3\n00:00:02.000 --> 00:00:03.000\nb\n\n"));
    QVERIFY(writeCaptions(session(), path("a.srt"), "ja", "srt", 0, 900));
    QVERIFY(readBack(path("a.srt")).startsWith("1\n00:00:00,000 --> 00:00:01,000\na\n\n2\n"));
}

void TestSubtitles::ffmpegReadsTheFiles_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("read");
    // ffmpeg's webvtt reader drops the voice tag and resolves the entities.
    QTest::newRow("srt") << "srt"
                         << "1\n00:00:01,000 --> 00:00:02,500\nAnn: Tom & Jerry\nx < y\n\n"
                            "2\n00:00:03,000 --> 00:00:04,000\n\"二行目\"\n\n";
    QTest::newRow("vtt") << "vtt"
                         << "1\n00:00:01,000 --> 00:00:02,500\nTom & Jerry\nx < y\n\n"
                            "2\n00:00:03,000 --> 00:00:04,000\n\"二行目\"\n\n";
}

void TestSubtitles::ffmpegReadsTheFiles()
{
    QFETCH(QString, format);
    QFETCH(QString, read);
    // 45 frames from frame 30 end at 75, which is 2.5 seconds. The blank line in the text has to
    // be gone in both files, or ffmpeg would end the cue after the first line.
    QJsonObject first = text("Tom & Jerry\n\nx < y", 30, 45);
    first["speaker"] = "Ann";
    setClips(QJsonArray{first, text("\"二行目\"", 90, 30)});
    const QString file = path("cues." + format);
    QVERIFY(writeCaptions(session(), file, "ja", format, 0, 900));
    // ffmpeg writes both formats out as SRT, so one kind of expected text serves for both.
    QCOMPARE(ffmpegCues(file), read);
}

void TestSubtitles::readBackAsATranscript()
{
    // The second text holds a literal &amp;. It survives only if the writer escapes nothing in SRT
    // and parseSrt resolves no entities.
    setClips(QJsonArray{text("Tom & Jerry", 30, 45), text("x < y &amp;", 90, 30)});
    QVERIFY(writeCaptions(session(), path("back.srt"), "ja", "srt", 0, 900));
    QString error;
    const QList<SrtCue> cues = parseSrt(path("back.srt"), &error);
    QVERIFY(error.isEmpty());
    QCOMPARE(cues.size(), 2);
    QCOMPARE(cues.at(0).text, QStringLiteral("Tom & Jerry"));
    QCOMPARE(cues.at(0).start, 1.0);
    QCOMPARE(cues.at(0).end, 2.5);
    QCOMPARE(cues.at(1).text, QStringLiteral("x < y &amp;"));
}

void TestSubtitles::exportCaptionLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("relative");
    QTest::addColumn<bool>("written");
    // The language is trimmed and matched without regard to case, while the format must be exactly
    // srt or vtt.
    QTest::newRow("JA and a space") << "JA " << "srt" << false << true;
    QTest::newRow("en") << "en" << "vtt" << false << true;
    QTest::newRow("日本語") << "日本語" << "srt" << false << false;
    QTest::newRow("SRT in capitals") << "ja" << "SRT" << false << false;
    QTest::newRow("relative path") << "ja" << "srt" << true << false;
}

void TestSubtitles::exportCaptionLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, format);
    QFETCH(bool, relative);
    QFETCH(bool, written);
    QJsonObject clip = text("日本語の字幕", 0, 30);
    clip["translations"] = QJsonObject{{"en", "English"}};
    setClips(QJsonArray{clip});
    const QString cwd = QDir::currentPath();
    // A relative path wrongly accepted would write into the temporary folder, where the check for
    // an empty folder finds it.
    QDir::setCurrent(folder->path());
    const QUrl url = relative ? QUrl(QStringLiteral("sub")) : QUrl::fromLocalFile(path("sub"));
    const bool result = project->exportCaptionLanguage(url, language, format);
    // Restored before any check, because a failing QCOMPARE returns at once and would leave later
    // tests in a folder that is about to be deleted.
    QDir::setCurrent(cwd);
    QCOMPARE(result, written);
    if (!written) {
        // A refusal is silent here too: just the result tells, with no message and no file.
        QVERIFY(session().message().isEmpty());
        QVERIFY(QDir(folder->path()).isEmpty());
        return;
    }
    // The URL has no suffix, so the export adds the format's own: sub becomes sub.srt or sub.vtt.
    const QByteArray content = readBack(path("sub." + format.toLower()));
    QVERIFY2(content.contains(language == "en" ? "English" : "日本語の字幕"), content.constData());
}

QTEST_MAIN(TestSubtitles)
#include "tst_subtitles.moc"
