// EDL files: the writer against golden texts and the reader against tables of
// lists, with the media files the lists name made by the test.

#include "document/edl.h"
#include "document/interchange.h"
#include "document/timecodetext.h"

#include "common/testfiles.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace Studio;

namespace {

// Without a path the asset points into /media, which these tests do not create, so a writer test
// cannot lean on a real file. Tests that follow a name to its file pass a path of their own.
QJsonObject asset(const QString& id, const QString& name, const QString& path = {})
{
    return QJsonObject{{"id", id}, {"name", name}, {"path", path.isEmpty() ? "/media/" + name : path}};
}

// start and duration count frames, while sourceIn counts seconds: 1.5 at 30 fps is source frame
// 45. track is an index into the composition's tracks. speed is set to 1 here, so a test for
// another speed, or for none, changes the returned object.
QJsonObject clip(const QString& id, const QString& type, const QString& assetId, int track, int start, int duration,
                 double sourceIn = 0)
{
    return QJsonObject{{"id", id},         {"type", type},         {"assetId", assetId}, {"track", track},
                       {"start", start},   {"duration", duration}, {"sourceIn", sourceIn}, {"speed", 1}};
}

QJsonObject track(const QString& type)
{
    return QJsonObject{{"name", type}, {"type", type}, {"visible", true}, {"muted", false}, {"locked", false}};
}

// The rate stays a fraction so that 30000/1001 reaches the writer exactly; a rounded 29.97 is not
// an interchange rate, as rates() shows. The default name is not ASCII, so the golden texts also
// cover the encoding of the title.
QJsonObject document(int num, int den, const QJsonArray& assets, const QString& name = QStringLiteral("作品"))
{
    return QJsonObject{{"name", name}, {"fpsNumerator", num}, {"fpsDenominator", den}, {"assets", assets}};
}

QJsonObject composition(const QJsonArray& tracks, const QJsonArray& clips)
{
    return QJsonObject{{"tracks", tracks}, {"clips", clips}};
}

// The clips go through exportableClips first, which filters them and puts them in order of their
// start; its count of clips left out is ignored here. The bytes are decoded as UTF-8, so a writer
// using another encoding would fail the comparisons.
QString edlText(const QJsonObject& doc, const QJsonObject& comp, bool dropFrame)
{
    return QString::fromUtf8(writeEdl(doc, comp, exportableClips(comp).clips, dropFrame));
}

// Index 0 is video, 1 audio and 2 a second video track, whose clips do not reach the list.
const QJsonArray kTracks{track("video"), track("audio"), track("video")};

} // namespace

// The tests share one temporary folder, which serves as the folder of each list that is read.
// initTestCase fills it before the first test, and it is removed with the object. A test with a
// _data partner runs once for each row of its table.
class TestEdl : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    QString file(const QString& name) const { return dir.filePath(name); }
    // The temporary folder stands for the one the list lies in, where its names are looked up. doc
    // supplies the frame rate for the timecodes and the assets to fall back on.
    InterchangeRead read(const QString& text, const QJsonObject& doc) const
    {
        return readEdl(text.toUtf8(), dir.path(), doc);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY(fixtures::writeAll(file("a.mov"), "not really a movie"));
        QVERIFY(fixtures::writeAll(file("b.wav"), "not really a sound"));
        // Used by namesFindFilesOrAssets for a name that exists beside the list but is no file.
        QVERIFY(QDir(dir.path()).mkdir("folder.mov"));
    }

    // ------------------------------------------------------------ writing

    void writesAt30()
    {
        const QJsonObject doc = document(30, 1, {asset("A", "clip one.mp4"), asset("B", "tone.wav"),
                                                 asset("C", "still.png")});
        // Two of the five clips must not appear: a0 is an audio clip on video track 0, and v2 lies
        // on the second video track. The image i1 does go out, as a V event.
        const QJsonObject comp = composition(
            kTracks, {clip("v1", "video", "A", 0, 0, 90, 1.5), clip("a1", "audio", "B", 1, 30, 60),
                      clip("a0", "audio", "A", 0, 0, 90), clip("v2", "video", "A", 2, 10, 20),
                      clip("i1", "image", "C", 0, 120, 45, 0)});
        // v1 starts at source 1.5 s, frame 45, written 00:00:01:15; its 90 frames end at 135,
        // which is 00:00:04:15. Record times add the origin of one hour, so i1 at frames 120 to
        // 165 runs from 01:00:04:00 to 01:00:05:15. Clips left out leave no gap in the event
        // numbers.
        const QString expected = QStringLiteral(
            "TITLE: 作品\n"
            "FCM: NON-DROP FRAME\n"
            "* TAVIMOR RECORD ORIGIN: 01:00:00:00\n"
            "\n"
            "001  AX       V     C        00:00:01:15 00:00:04:15 01:00:00:00 01:00:03:00\n"
            "* FROM CLIP NAME: clip one.mp4\n"
            "\n"
            "002  AX       A     C        00:00:00:00 00:00:02:00 01:00:01:00 01:00:03:00\n"
            "* FROM CLIP NAME: tone.wav\n"
            "\n"
            "003  AX       V     C        00:00:00:00 00:00:01:15 01:00:04:00 01:00:05:15\n"
            "* FROM CLIP NAME: still.png\n"
            "\n");
        QCOMPARE(edlText(doc, comp, false), expected);
        // Checked on the raw bytes, since QString::fromUtf8 skips a byte order mark and the
        // comparison above would not notice one.
        QVERIFY(!writeEdl(doc, comp, exportableClips(comp).clips, false).startsWith("\xEF\xBB\xBF"));
    }

    void writesDropFrame_data()
    {
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QString>("expected");
        const QString header = QStringLiteral("TITLE: 作品\nFCM: %1\n* TAVIMOR RECORD ORIGIN: %2\n\n");
        // Drop-frame timecode skips the labels ;00 and ;01 in each minute not divisible by ten, so
        // frame 1800 is 00:01:00;02. Ten minutes hold 10 x 1800 - 9 x 2 = 17982 frames, which puts
        // the audio clip at exactly 01:10:00;00.
        QTest::newRow("drop frame")
            << true
            << header.arg("DROP FRAME", "01:00:00;00")
                   + "001  AX       V     C        00:00:00;00 00:01:00;02 01:00:00;00 01:01:00;02\n"
                     "* FROM CLIP NAME: a.mov\n\n"
                     "002  AX       A     C        00:00:00;00 00:00:01;00 01:10:00;00 01:10:01;00\n"
                     "* FROM CLIP NAME: b.wav\n\n";
        // The same frames with no label skipped: 17982 is 599 x 30 + 12, so the audio clip starts
        // 9 minutes, 59 seconds and 12 frames after the origin.
        QTest::newRow("non-drop frame")
            << false
            << header.arg("NON-DROP FRAME", "01:00:00:00")
                   + "001  AX       V     C        00:00:00:00 00:01:00:00 01:00:00:00 01:01:00:00\n"
                     "* FROM CLIP NAME: a.mov\n\n"
                     "002  AX       A     C        00:00:00:00 00:00:01:00 01:09:59:12 01:10:00:12\n"
                     "* FROM CLIP NAME: b.wav\n\n";
    }
    void writesDropFrame()
    {
        QFETCH(bool, drop);
        QFETCH(QString, expected);
        const QJsonObject doc = document(30000, 1001, {asset("A", "a.mov"), asset("B", "b.wav")});
        // The audio clip stands first in the array but second in the expected text: events follow
        // the start frames, not the array.
        const QJsonObject comp =
            composition(kTracks, {clip("a1", "audio", "B", 1, 17982, 30), clip("v1", "video", "A", 0, 0, 1800)});
        QCOMPARE(edlText(doc, comp, drop), expected);
    }

    void emptyCompositionWritesTheHeaders()
    {
        // Without a name key the TITLE line is still written, with nothing after its blank.
        QJsonObject unnamed = document(25, 1, {});
        unnamed.remove("name");
        QCOMPARE(edlText(unnamed, composition({track("video")}, {}), false),
                 QString("TITLE: \nFCM: NON-DROP FRAME\n* TAVIMOR RECORD ORIGIN: 01:00:00:00\n\n"));
    }

    void numbersPast999()
    {
        // Each clip lasts two frames and follows the one before without a gap. Index 999 becomes
        // event 1000 and starts at frame 1998, which is 66 x 30 + 18, hence 01:01:06:18. Past 999
        // the number takes four digits, and the columns after it move by one.
        QJsonArray clips;
        for (int i = 0; i < 1001; ++i)
            clips.append(clip(QString::number(i), "video", "A", 0, i * 2, 2));
        const QString text = edlText(document(30, 1, {asset("A", "a.mov")}), composition(kTracks, clips), false);
        QVERIFY(text.contains("\n001  AX       V     C        00:00:00:00 00:00:00:02 01:00:00:00 01:00:00:02\n"));
        QVERIFY(text.contains("\n999  AX       V "));
        QVERIFY(text.contains("\n1000  AX       V     C        00:00:00:00 00:00:00:02 01:01:06:18 01:01:06:20\n"));
        QVERIFY(text.contains("\n1001  AX       V "));
        QCOMPARE(text.count("* FROM CLIP NAME: a.mov\n"), 1001);
    }

    void leavesOutWhatItCannotCarry()
    {
        QJsonObject fast = clip("fast", "video", "A", 0, 0, 30);
        fast["speed"] = 2;
        QJsonObject remapped = clip("remap", "video", "A", 0, 0, 30);
        // The key alone is enough: even an empty timeRemap keeps a clip off the list.
        remapped["timeRemap"] = QJsonArray{};
        QJsonObject text = clip("text", "text", "", 0, 0, 30);
        // A missing speed counts as 1, so this clip stays.
        QJsonObject unspeeded = clip("plain", "audio", "A", 1, 5, 30);
        unspeeded.remove("speed");
        const ExportableClips exportable =
            exportableClips(composition(kTracks, {fast, remapped, text, unspeeded, clip("early", "image", "A", 0, 0, 5)}));
        // fast, remap and text are left out. The image early stands last in the array but starts
        // at 0, ahead of plain at 5, so it comes first.
        QCOMPARE(exportable.leftOut, 3);
        QCOMPARE(exportable.clips.size(), 2);
        QCOMPARE(exportable.clips.at(0).value("id").toString(), QString("early"));
        QCOMPARE(exportable.clips.at(1).value("id").toString(), QString("plain"));
    }

    void writesNoClipWithoutItsTrack()
    {
        // The composition has no audio track, so the audio clip, which points at the video track,
        // is not written. It uses up no number either: the video clip is event 001.
        const QJsonObject doc = document(30, 1, {asset("A", "a.mov")});
        const QString text =
            edlText(doc, composition({track("video")}, {clip("a", "audio", "A", 0, 0, 30), clip("v", "video", "A", 0, 0, 30)}),
                    false);
        QCOMPARE(text.count("AX"), 1);
        QVERIFY(text.contains("001  AX       V "));
        // An event whose asset is gone is written without a name.
        QVERIFY(edlText(doc, composition(kTracks, {clip("v", "video", "gone", 0, 0, 30)}), false)
                    .endsWith("01:00:01:00\n* FROM CLIP NAME: \n\n"));
    }

    // A name with line breaks cannot add a header or an event that a reader obeys.
    void namesStayOnTheirLine()
    {
        const QString forged = QStringLiteral("x\n002  AX       V     C        00:00:00:00 00:00:01:00 01:00:00:00 01:00:01:00");
        const QJsonObject doc = document(30, 1, {asset("A", "a.mov\r\nFCM: DROP FRAME\u2028" + forged)},
                                         "題\nFCM: DROP FRAME\r* TAVIMOR RECORD ORIGIN: 00:00:00:00\x01");
        const QJsonObject comp = composition(kTracks, {clip("v", "video", "A", 0, 0, 30)});
        const QString text = edlText(doc, comp, false);
        QCOMPARE(text.count('\n'), 7);
        // Line breaks and the control character turn into blanks one for one. The \x01 that ends
        // the title leaves a blank before the line end, and the \r\n in the asset name leaves two.
        QVERIFY(text.startsWith("TITLE: 題 FCM: DROP FRAME * TAVIMOR RECORD ORIGIN: 00:00:00:00 \nFCM: NON-DROP FRAME\n"));
        QVERIFY(text.contains("* FROM CLIP NAME: a.mov  FCM: DROP FRAME x 002  AX"));

        const InterchangeRead back = readEdl(text.toUtf8(), dir.path(), document(30, 1, {}));
        QVERIFY(back.ok());
        QCOMPARE(back.events.size(), 1);
        // Had the origin of 00:00:00:00 inside the title counted, the event would start at 108000,
        // the frames of one hour at 30 fps.
        QCOMPARE(back.events.at(0).start, qint64(0));
    }

    void titleKeepsSixtyCharacters()
    {
        // The limit counts UTF-16 code units. The emoji takes two of them, the 60th and 61st, so a
        // plain cut at 60 would leave half a surrogate pair, which has no valid UTF-8 form.
        const QString name = QString(59, QLatin1Char('x')) + QString::fromUtf8("😀") + "tail";
        const QString text = edlText(document(30, 1, {}, name), composition(kTracks, {}), false);
        // The character that would be split in two is left out whole.
        QVERIFY(text.startsWith("TITLE: " + QString(59, QLatin1Char('x')) + "\n"));
        const QString plain = QString(70, QLatin1Char('y'));
        QVERIFY(edlText(document(30, 1, {}, plain), composition(kTracks, {}), false)
                    .startsWith("TITLE: " + plain.left(60) + "\n"));
    }

    void rates_data()
    {
        QTest::addColumn<double>("fps");
        QTest::addColumn<bool>("exact");
        QTest::newRow("30") << 30.0 << true;
        QTest::newRow("25") << 25.0 << true;
        QTest::newRow("29.97") << 30000.0 / 1001 << true;
        QTest::newRow("59.94") << 60000.0 / 1001 << true;
        QTest::newRow("23.976") << 24000.0 / 1001 << true;
        // Not only the common broadcast rates pass: a whole rate times 1000/1001 is enough.
        QTest::newRow("24.975") << 25000.0 / 1001 << true;
        QTest::newRow("12.5") << 12.5 << false;
        // 30000/1001 is about 29.97003, only 0.00003 away from this value, so the tolerance of the
        // check has to be smaller than that.
        QTest::newRow("29.97 as 2997/100") << 29.97 << false;
        QTest::newRow("1") << 1.0 << true;
    }
    void rates()
    {
        QFETCH(double, fps);
        QFETCH(bool, exact);
        QCOMPARE(isInterchangeRate(fps), exact);
    }

    // ------------------------------------------------------------ reading

    void readsEvents_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("events"); // kind start end sourceIn path
        const QString header = QStringLiteral("TITLE: x\nFCM: NON-DROP FRAME\n* TAVIMOR RECORD ORIGIN: 01:00:00:00\n\n");
        QTest::newRow("with origin")
            << header + "001  AX V  C  00:00:01:00 00:00:02:00 01:00:10:00 01:00:11:00\n* FROM CLIP NAME: a.mov\n"
            << QStringList{"video 300 330 30 a.mov"};
        // Without the origin comment the first event's record-in becomes frame 0, so the ten
        // seconds before it are lost. The second keeps its distance: 01:00:12:00 is two seconds
        // later, frame 60. Neither has a clip name, which leaves the path empty.
        QTest::newRow("no origin comment")
            << "001  AX V  C  00:00:01:00 00:00:02:00 01:00:10:00 01:00:11:00\n"
               "002  AX A  C  00:00:00:00 00:00:01:00 01:00:12:00 01:00:13:00\n"
            << QStringList{"video 0 30 30 ", "audio 60 90 0 "};
        // The source of 001 ends before it starts, so the event is dropped. Its name must go with
        // it and not stick to 002.
        QTest::newRow("invalid event, then its clip name")
            << header + "001  AX V  C  00:00:02:00 00:00:01:00 01:00:00:00 01:00:01:00\n* FROM CLIP NAME: a.mov\n"
                        "002  AX V  C  00:00:00:00 00:00:01:00 01:00:00:00 01:00:01:00\n"
            << QStringList{"video 0 30 0 "};
        QTest::newRow("clip name before any event")
            << "* FROM CLIP NAME: a.mov\n001  AX V  C  00:00:00:00 00:00:01:00 01:00:00:00 01:00:01:00\n"
            << QStringList{"video 0 30 0 "};
        // A channel that begins with a capital A makes an audio event, even when it names video
        // too, as AA/V does. B and a small a come in as video.
        QTest::newRow("channels")
            << header + "001  AX AA/V  C  00:00:00:00 00:00:01:00 01:00:00:00 01:00:01:00\n"
                        "002  AX B  C  00:00:00:00 00:00:01:00 01:00:00:00 01:00:01:00\n"
                        "003  AX a  C  00:00:00:00 00:00:01:00 01:00:00:00 01:00:01:00\n"
            << QStringList{"audio 0 30 0 ", "video 0 30 0 ", "video 0 30 0 "};
        QTest::newRow("a dissolve comes in as a cut, a speed line passes")
            << header + "001  AX V  D 030 00:00:00:00 00:00:01:00 01:00:00:00 01:00:01:00\n"
                        "M2   AX       050.0                00:00:00:00\n"
                        "002  AX V  C  00:00:00:00 00:00:01:00 01:00:02:00 01:00:03:00 trailing\n"
            << QStringList{"video 0 30 0 ", "video 60 90 0 "};
        QTest::newRow("last clip name wins, indented, CR LF")
            << header + "  001  AX V  C  00:00:00:00 00:00:01:00 01:00:00:00 01:00:01:00  \r\n"
                        "* FROM CLIP NAME: a.mov\r\n  * FROM CLIP NAME:   b.wav  \r\n"
            << QStringList{"video 0 30 0 b.wav"};
        // An event ahead of the origin keeps its negative start; the reader neither moves nor
        // drops it.
        QTest::newRow("record before the origin")
            << header + "001  AX V  C  00:00:00:00 00:00:01:00 00:59:59:00 01:00:00:00\n"
            << QStringList{"video -30 0 0 "};
        // At 30 fps the frames of a second run from 00 to 29, so :30 voids the event. Reading
        // still succeeds, with no events.
        QTest::newRow("bad timecode")
            << header + "001  AX V  C  00:00:00:00 00:00:01:30 01:00:00:00 01:00:01:00\n"
            << QStringList{};
    }
    void readsEvents()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, events);
        // this-> is needed because the variable read is in scope within its own initializer and
        // hides the member function.
        const InterchangeRead read = this->read(text, document(30, 1, {}));
        QVERIFY(read.ok());
        QStringList got;
        for (const InterchangeEvent& e : read.events) {
            QCOMPARE(e.trackIndex, 0);
            const QString name = e.path.isEmpty() ? QString() : QDir(dir.path()).relativeFilePath(e.path);
            got << QStringLiteral("%1 %2 %3 %4 %5").arg(e.kind).arg(e.start).arg(e.end).arg(e.sourceIn).arg(name);
        }
        QCOMPARE(got, events);
    }

    void namesFindFilesOrAssets()
    {
        const QString events = QStringLiteral("001  AX V  C  00:00:00:00 00:00:01:00 01:00:00:00 01:00:01:00\n"
                                              "* FROM CLIP NAME: %1\n");
        // Asset 3 shares its name with the real a.mov but points elsewhere, so it would give the
        // wrong path if the assets were asked before the folder.
        const QJsonObject doc =
            document(30, 1, {asset("1", "elsewhere.mov", "/first/elsewhere.mov"),
                             asset("2", "elsewhere.mov", "/second/elsewhere.mov"), asset("3", "a.mov", "/other/a.mov")});
        // The file beside the list comes first.
        QCOMPARE(read(events.arg("a.mov"), doc).events.at(0).path, file("a.mov"));
        // Not there: the last asset of that name.
        QCOMPARE(read(events.arg("elsewhere.mov"), doc).events.at(0).path, QString("/second/elsewhere.mov"));
        // Neither: the path beside the list, which the placement counts as missing.
        QCOMPARE(read(events.arg("nowhere.mov"), doc).events.at(0).path, file("nowhere.mov"));
        // A folder is no media file; without an asset of that name its path stays, counted as missing later.
        QCOMPARE(read(events.arg("folder.mov"), doc).events.at(0).path, file("folder.mov"));
        // An absolute name stays as it is.
        QCOMPARE(read(events.arg(file("b.wav")), doc).events.at(0).path, file("b.wav"));
    }

    // Lists as other editing programs write them: transitions, the spellings
    // of their comments, speed lines and events that cannot be read; each
    // event placed as stated and every loss counted in the notes.
    void readsOtherProgramsLists_data()
    {
        QTest::addColumn<int>("num");
        QTest::addColumn<int>("den");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("events"); // kind start end sourceIn speed path
        QTest::addColumn<QString>("notes");
        const QString header = QStringLiteral("TITLE: other\nFCM: NON-DROP FRAME\n\n");
        // The transition takes two lines with one number: a zero-length cut for the outgoing clip,
        // which gives no event, and the D line for the incoming one. FROM names the outgoing clip,
        // so b.wav comes from TO. With no origin comment 01:00:00:00 is frame 0, and source
        // 02:00:10:00 is 7210 x 30 = 216300.
        QTest::newRow("dissolve in two lines")
            << 30 << 1
            << header + "001  A001     V     C        01:00:00:00 01:00:04:00 01:00:00:00 01:00:04:00\n"
                        "* FROM CLIP NAME: a.mov\n\n"
                        "002  A001     V     C        01:00:04:00 01:00:04:00 01:00:04:00 01:00:04:00\n"
                        "002  B001     V     D    030 02:00:10:00 02:00:14:00 01:00:04:00 01:00:08:00\n"
                        "EFFECTS NAME IS CROSS DISSOLVE\n"
                        "* FROM CLIP NAME: a.mov\n"
                        "* TO CLIP NAME: b.wav\n"
            << QStringList{"video 0 120 108000 1 a.mov", "video 120 240 216300 1 b.wav"}
            << "（トランジション1件はカットで配置）";
        // Here the transition has one line and no TO CLIP NAME, so the FROM name belongs to the
        // event itself. The 20 frames of the wipe do not shift anything: the cut stands at the
        // record-in, frame 60.
        QTest::newRow("wipe in one line")
            << 30 << 1
            << header + "001  AX       V     C        00:00:00:00 00:00:02:00 01:00:00:00 01:00:02:00\n"
                        "* FROM CLIP NAME: a.mov\n\n"
                        "002  AX       V     W001 020 00:00:05:00 00:00:07:00 01:00:02:00 01:00:04:00\n"
                        "* FROM CLIP NAME: b.wav\n"
            << QStringList{"video 0 60 0 1 a.mov", "video 60 120 150 1 b.wav"} << "（トランジション1件はカットで配置）";
        // The asterisk, the blank after it and the colon may each be missing. In 004 the source
        // file wins over a clip name that is only a label, and the last part of its backslash path
        // is found beside the list. In 005 it wins again, although the clip name comes after it.
        QTest::newRow("clip names in other spellings and source files")
            << 30 << 1
            << header + "001  AX V C 00:00:00:00 00:00:01:00 01:00:00:00 01:00:01:00\n*FROM CLIP NAME:  a.mov\n"
                        "002  AX V C 00:00:00:00 00:00:01:00 01:00:01:00 01:00:02:00\nFROM CLIP NAME: b.wav\n"
                        "003  AX V C 00:00:00:00 00:00:01:00 01:00:02:00 01:00:03:00\nFROM CLIP NAME   a.mov\n"
                        "004  AX V C 00:00:00:00 00:00:01:00 01:00:03:00 01:00:04:00\n* FROM CLIP NAME: shown name\n"
                        "* SOURCE FILE: D:\\Footage\\b.wav\n"
                        "005  AX V C 00:00:00:00 00:00:01:00 01:00:04:00 01:00:05:00\n* SOURCE FILE: @DIR@/a.mov\n"
                        "* FROM CLIP NAME: b.wav\n"
            << QStringList{"video 0 30 0 1 a.mov", "video 30 60 0 1 b.wav", "video 60 90 0 1 a.mov",
                           "video 90 120 0 1 b.wav", "video 120 150 0 1 a.mov"}
            << "";
        // The speed is the M2 rate over the project rate: 47.6 / 24 = 1.98333, although 48 source
        // frames over 24 record frames would give 2. The freeze has no source length, yet it keeps
        // its 24 frames on the timeline, at speed 1, and is counted in the note.
        QTest::newRow("M2 at 47.6 fps and a freeze")
            << 24 << 1
            << header + "001  AX       V     C        00:00:00:00 00:00:02:00 01:00:00:00 01:00:01:00\n"
                        "M2   AX       047.6                00:00:00:00\n"
                        "* FROM CLIP NAME: a.mov\n\n"
                        "002  AX       V     C        00:00:10:00 00:00:10:00 01:00:01:00 01:00:02:00\n"
                        "M2   AX       000.0                00:00:10:00\n"
                        "* FROM CLIP NAME: b.wav\n"
            << QStringList{"video 0 24 0 1.98333 a.mov", "video 24 48 240 1 b.wav"}
            << "（再現できない速度1件は等速で配置）";
        // Double speed at 29.97 is 59.94, which one decimal turns into 59.9. Plain division would
        // give 1.99866, so the expected 2 means that this rounding is allowed for. The negative
        // rate plays in reverse; that event comes in at speed 1 and is counted.
        QTest::newRow("M2 with one decimal at 29.97 and in reverse")
            << 30000 << 1001
            << header + "001  AX       V     C        00:00:00:00 00:00:02:00 01:00:00:00 01:00:01:00\n"
                        "* FROM CLIP NAME: a.mov\nM2   AX       059.9                00:00:00:00\n\n"
                        "002  AX       A     C        00:00:10:00 00:00:11:00 01:00:01:00 01:00:02:00\n"
                        "M2   AX       -029.9               00:00:10:00\n"
            << QStringList{"video 0 30 0 2 a.mov", "audio 30 60 300 1 "} << "（再現できない速度1件は等速で配置）";
        // 001 has a frame 24 at 24 fps, 003 ends before it starts, 004 has the edit type KB and
        // 005 lacks a timecode: four losses. 002 lands on frame 0, so an unreadable event does not
        // set the origin, and it does not take over the name a.mov.
        QTest::newRow("events that cannot be read")
            << 24 << 1
            << header + "001  AX V C 00:00:00:00 00:00:00:24 01:00:00:00 01:00:01:00\n* FROM CLIP NAME: a.mov\n"
                        "002  AX V C 00:00:00:00 00:00:01:00 01:00:01:00 01:00:02:00\n"
                        "003  AX V C 00:00:00:00 00:00:01:00 01:00:03:00 01:00:02:00\n"
                        "004  AX V KB 00:00:00:00 00:00:01:00 01:00:03:00 01:00:04:00\n"
                        "005  AX V C 00:00:00:00 00:00:01:00 01:00:04:00\n"
            << QStringList{"video 0 24 0 1 "} << "（読み取れないクリップ4件は除外）";
        // BL is black: it gives no event and counts as no loss. Its record-in still sets the
        // origin, or the fade would start at 0 and not at 60.
        QTest::newRow("black before a fade in")
            << 30 << 1
            << header + "001  BL       V     C        00:00:00:00 00:00:02:00 01:00:00:00 01:00:02:00\n\n"
                        "002  BL       V     C        00:00:02:00 00:00:02:00 01:00:02:00 01:00:02:00\n"
                        "002  AX       V     D    015 00:00:05:00 00:00:07:00 01:00:02:00 01:00:04:00\n"
                        "* TO CLIP NAME: a.mov\n"
            << QStringList{"video 60 120 150 1 a.mov"} << "（トランジション1件はカットで配置）";
        // The record-out 01:01:01;00 is 61 x 30 - 2 = 1828, as one pair of labels has been skipped
        // by then. Source 00:10:00;00 is frame 17982.
        QTest::newRow("drop-frame list with a dissolve")
            << 30000 << 1001
            << "TITLE: df\nFCM: DROP FRAME\n\n"
               "001  AX       V     C        00:00:00;00 00:01:00;02 01:00:00;00 01:01:00;02\n"
               "* FROM CLIP NAME: a.mov\n\n"
               "002  AX       V     C        00:01:00;02 00:01:00;02 01:01:00;02 01:01:00;02\n"
               "002  AX       V     D    015 00:10:00;00 00:10:01;00 01:01:00;02 01:01:01;00\n"
               "* FROM CLIP NAME: a.mov\n* TO CLIP NAME: b.wav\n"
            << QStringList{"video 0 1800 0 1 a.mov", "video 1800 1828 17982 1 b.wav"}
            << "（トランジション1件はカットで配置）";
    }
    void readsOtherProgramsLists()
    {
        QFETCH(int, num);
        QFETCH(int, den);
        QFETCH(QString, text);
        QFETCH(QStringList, events);
        QFETCH(QString, notes);
        const InterchangeRead read = this->read(QString(text).replace("@DIR@", dir.path()), document(num, den, {}));
        QVERIFY2(read.ok(), qPrintable(read.error));
        QStringList got;
        for (const InterchangeEvent& e : read.events) {
            // Source times in an EDL count in the media's own timecode, so the start timecode
            // still has to come off, as writesTheColumnsOfCmx3600 does below.
            QVERIFY(e.sourceTimecode);
            const QString name = e.path.isEmpty() ? QString() : QDir(dir.path()).relativeFilePath(e.path);
            // QString::number gives six significant digits by default, hence 1.98333 in the table.
            got << QStringLiteral("%1 %2 %3 %4 %5 %6")
                       .arg(e.kind)
                       .arg(e.start)
                       .arg(e.end)
                       .arg(e.sourceIn)
                       .arg(QString::number(e.speed), name);
        }
        QCOMPARE(got, events);
        QCOMPARE(interchangeNotesText(read.notes), notes);
    }

    // Programs that read an EDL by its columns find every field where CMX 3600
    // puts it, and source times count from the media's start timecode.
    void writesTheColumnsOfCmx3600_data()
    {
        QTest::addColumn<int>("num");
        QTest::addColumn<int>("den");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QString>("cameraIn");
        // Each row is the same instant, 2.5 seconds past the hour. At 25 fps, 2.0 s is 50 frames
        // and 3600.5 s is 90012.5, rounded up to 90013; the sum, 90063, is 01:00:02:13.
        QTest::newRow("30") << 30 << 1 << false << "01:00:02:15";
        QTest::newRow("29.97 drop frame") << 30000 << 1001 << true << "01:00:02;15";
        QTest::newRow("25") << 25 << 1 << false << "01:00:02:13";
    }
    void writesTheColumnsOfCmx3600()
    {
        QFETCH(int, num);
        QFETCH(int, den);
        QFETCH(bool, drop);
        QFETCH(QString, cameraIn);
        const double fps = double(num) / den;
        QJsonObject camera = asset("A", "camera.mov", file("a.mov"));
        camera["startTimecode"] = 3600.0 + 0.5; // 01:00:00 and half a second
        const QJsonObject doc = document(num, den, {camera, asset("B", "b.wav", file("b.wav"))});
        const QJsonObject comp = composition(
            kTracks, {clip("v", "video", "A", 0, 10, 45, 2.0), clip("a", "audio", "B", 1, 100, 30, 0)});
        const QString text = QString::fromUtf8(writeEdl(doc, comp, exportableClips(comp).clips, drop));
        // Parsed with the same drop flag as the fields below, since one hour is 108000 frames
        // without dropping but 107892 with it.
        const qint64 origin = parseTimecode("01:00:00:00", num, den, drop);
        // The two times are rounded to frames apart and then added, so that taking the start
        // timecode off again leaves the clip's own rounded position. Rounding the sum could differ
        // by a frame.
        const qint64 cameraFrame = std::llround(2.0 * fps) + std::llround(3600.5 * fps);
        const QList<QList<qint64>> expected{{cameraFrame, cameraFrame + 45, origin + 10, origin + 55},
                                            {0, 30, origin + 100, origin + 130}};
        const QStringList channels{"V", "A"};

        QStringList lines;
        for (const QString& line : text.split('\n')) {
            if (!line.isEmpty() && line.at(0).isDigit())
                lines << line;
        }
        QCOMPARE(lines.size(), 2);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString& line = lines.at(i);
            // Four timecodes of 11 characters begin at column 29 with one blank between them: 29 +
            // 4 x 11 + 3 = 76.
            QCOMPARE(line.size(), qsizetype(76));
            QCOMPARE(line.left(3), QStringLiteral("%1").arg(i + 1, 3, 10, QLatin1Char('0')));
            QCOMPARE(line.mid(5, 8).trimmed(), QString("AX"));
            QCOMPARE(line.mid(14, 6).trimmed(), channels.at(i));
            QCOMPARE(line.mid(20, 9).trimmed(), QString("C"));
            for (int field = 0; field < 4; ++field) {
                QCOMPARE(line.at(28 + 12 * field), QLatin1Char(' '));
                QCOMPARE(parseTimecode(line.mid(29 + 12 * field, 11), num, den, drop), expected.at(i).at(field));
            }
        }
        // Compared as text as well, because parseTimecode also takes a colon where the drop-frame
        // form has a semicolon.
        QCOMPARE(lines.at(0).mid(29, 11), cameraIn);

        // Read back: the source times come off the start timecode again.
        const InterchangeRead read = readEdl(text.toUtf8(), dir.path(), doc);
        QVERIFY(read.ok());
        QCOMPARE(read.events.size(), 2);
        QCOMPARE(read.events.at(0).sourceIn - startTimecodeFrames(camera, fps), std::llround(2.0 * fps));
        QCOMPARE(read.events.at(1).sourceIn, qint64(0));
        // Frame 10 survives only through the origin comment; without it the first event would move
        // to 0.
        QCOMPARE(read.events.at(0).start, qint64(10));
    }

    void dropFrameLists_data()
    {
        QTest::addColumn<int>("num");
        QTest::addColumn<QString>("fcm");
        // Besides a frame number this column holds two markers: -1 for a list that is read but
        // yields no events, -2 for one refused with an error. The test checks -2 first, as its
        // check for a negative start would catch both.
        QTest::addColumn<qint64>("start");
        QTest::newRow("drop list at 29.97") << 30000 << "FCM: DROP FRAME" << qint64(1800);
        QTest::newRow("lower case") << 30000 << "fcm:drop frame" << qint64(1800);
        QTest::newRow("non-drop list at 29.97") << 30000 << "FCM: NON-DROP FRAME" << qint64(-1);
        QTest::newRow("drop list at 25") << 25 << "FCM: DROP FRAME" << qint64(-2);
    }
    void dropFrameLists()
    {
        QFETCH(int, num);
        QFETCH(QString, fcm);
        QFETCH(qint64, start);
        // After the origin, 01:01:00;02 is frame 1800, the first label past the skipped pair.
        const QString text = "TITLE: x\n" + fcm + "\n* TAVIMOR RECORD ORIGIN: 01:00:00;00\n\n"
                             "001  AX V  C  00:00:00;00 00:00:01;00 01:01:00;02 01:01:01;00\n";
        const InterchangeRead read = this->read(text, document(num, num == 25 ? 1 : 1001, {}));
        if (start == -2) {
            QCOMPARE(read.error,
                     QString("このEDLはドロップフレームです。プロジェクトを29.97または59.94 fpsに設定してください。"));
            return;
        }
        QVERIFY(read.ok());
        if (start < 0) {
            // Without drop frames ";" is no timecode: nothing is read.
            QVERIFY(read.events.isEmpty());
            return;
        }
        QCOMPARE(read.events.size(), 1);
        QCOMPARE(read.events.at(0).start, start);
        QCOMPARE(read.events.at(0).end, qint64(1828));
    }

    // A list saved by Japanese Windows, made with python3's cp932 codec.
    void readsTheWindowsCodePage()
    {
        // cp932 has the character ①, which plain Shift_JIS lacks, so the name tells the two
        // encodings apart.
        const QString name = QString::fromUtf8("素材①～テスト.mov");
        QVERIFY(fixtures::writeAll(file(name), "x"));
        // The doubled backslashes leave \r\n for Python to interpret, and binary mode then keeps
        // CR LF on any platform.
        const QString script = QStringLiteral(
            "import sys\n"
            "text = 'TITLE: 日本語のタイトル\\r\\nFCM: NON-DROP FRAME\\r\\n\\r\\n'\n"
            "text += '001  AX       V     C        00:00:00:00 00:00:01:00 01:00:00:00 01:00:01:00\\r\\n'\n"
            "text += '* FROM CLIP NAME: 素材①～テスト.mov\\r\\n'\n"
            "open(sys.argv[1], 'wb').write(text.encode('cp932'))\n");
        bool ok = false;
        const QByteArray output = fixtures::runPython(script, {file("cp932.edl")}, &ok);
        QVERIFY2(ok, output.constData());
        const QByteArray bytes = fixtures::readAll(file("cp932.edl"));
        QVERIFY(!bytes.isEmpty());
        // If the bytes held the name in UTF-8, the decoding of the code page would go untested.
        QVERIFY(!bytes.contains(name.toUtf8()));
        const InterchangeRead read = readEdl(bytes, dir.path(), document(30, 1, {}));
        QVERIFY(read.ok());
        QCOMPARE(read.events.size(), 1);
        QCOMPARE(read.events.at(0).path, file(name));
    }

    void readsItsOwnLists_data()
    {
        QTest::addColumn<int>("num");
        QTest::addColumn<int>("den");
        QTest::addColumn<bool>("drop");
        QTest::newRow("30") << 30 << 1 << false;
        QTest::newRow("29.97 drop") << 30000 << 1001 << true;
        QTest::newRow("29.97 non-drop") << 30000 << 1001 << false;
        QTest::newRow("59.94 drop") << 60000 << 1001 << true;
        QTest::newRow("25") << 25 << 1 << false;
    }
    void readsItsOwnLists()
    {
        QFETCH(int, num);
        QFETCH(int, den);
        QFETCH(bool, drop);
        const double fps = double(num) / den;
        const QJsonObject doc = document(num, den, {asset("A", "a.mov", file("a.mov")), asset("B", "b.wav", file("b.wav"))});
        // sourceIn is in seconds, so 90 / fps and 7 / fps must come back as exactly 90 and 7
        // frames. At 29.97 with dropping, the video clip runs across frame 1800, where labels are
        // first skipped, and the audio clip starts at 17982, the ten-minute mark, where none are.
        const QJsonObject comp = composition(
            kTracks, {clip("v", "video", "A", 0, 100, 1800, 90 / fps), clip("a", "audio", "B", 1, 17982, 45, 7 / fps)});
        // The list says whether frames are dropped but not the rate, so writer and reader must get
        // the same document.
        const InterchangeRead read = readEdl(writeEdl(doc, comp, exportableClips(comp).clips, drop), dir.path(), doc);
        QVERIFY(read.ok());
        QCOMPARE(read.events.size(), 2);
        QCOMPARE(read.events.at(0).kind, QString("video"));
        QCOMPARE(read.events.at(0).start, qint64(100));
        QCOMPARE(read.events.at(0).end, qint64(1900));
        QCOMPARE(read.events.at(0).sourceIn, qint64(90));
        QCOMPARE(read.events.at(0).path, file("a.mov"));
        QCOMPARE(read.events.at(1).kind, QString("audio"));
        QCOMPARE(read.events.at(1).start, qint64(17982));
        QCOMPARE(read.events.at(1).end, qint64(17982 + 45));
        QCOMPARE(read.events.at(1).sourceIn, qint64(7));
        QCOMPARE(read.events.at(1).path, file("b.wav"));
    }
};

// The tests need no window, so they run without a GUI application. The moc output is included
// below because the Q_OBJECT class stands in a .cpp file.
QTEST_GUILESS_MAIN(TestEdl)
#include "tst_edl.moc"
