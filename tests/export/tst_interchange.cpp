// Timecode entry, drop-frame display and the EDL and xmeml interchange of
// "studio": files written and read back through the project's own invokables,
// with media made by the ffmpeg command line and lists written by the test.

#include "document/limits.h"

#include "common/sessionfixture.h"
#include "media/mediafixtures.h"
#include "project/projectfixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include <sys/stat.h>

using namespace Studio;

namespace {

// Assets belong to the document as a whole, while the clips read by clipsOf belong to one
// composition. A missing key gives an empty array, so tests can compare sizes without checking for
// the key first.
QJsonArray assetsOf(Project& p)
{
    return p.editSession().document().value("assets").toArray();
}

QJsonArray clipsOf(Project& p)
{
    return p.editSession().composition().value("clips").toArray();
}

// Cast to int so that QCOMPARE, which needs both sides to have the same type, can take plain
// literals.
int undoEntries(Project& p)
{
    return int(p.editSession().undoStack().size());
}

// Matches the stored path as exact text and returns the first hit. A path that was not imported
// gives a null string, so mediaClip would then build a clip without a usable asset: import first.
QString assetIdOf(Project& p, const QString& path)
{
    for (const QJsonValue& value : assetsOf(p)) {
        if (value.toObject().value("path").toString() == path)
            return value.toObject().value("id").toString();
    }
    return {};
}

QString assetPathOf(Project& p, const QString& id)
{
    for (const QJsonValue& value : assetsOf(p)) {
        if (value.toObject().value("id").toString() == id)
            return value.toObject().value("path").toString();
    }
    return {};
}

// A media clip of an imported asset.
QJsonObject mediaClip(Project& p, const QString& type, const QString& path, int track, int start, int duration,
                      int sourceFrames)
{
    // Starts from the session's own new clip, so keys that the tests don't set keep the program's
    // defaults.
    QJsonObject clip = p.editSession().newClip(type);
    clip["assetId"] = assetIdOf(p, path);
    clip["track"] = track;
    clip["start"] = start;
    clip["duration"] = duration;
    // The document keeps source positions in seconds, while tests give them in project frames: 12
    // frames at 25 fps become 0.48. A still has no running time, so its position is 0 whatever was
    // passed.
    clip["sourceIn"] = type == "image" ? 0.0 : sourceFrames / p.editSession().fps();
    return clip;
}

// Each clip as "type track start duration sourceFrames path", in a fixed order.
QStringList clipRows(Project& p)
{
    // Rows carry the asset's path and not its id, so the clips of two separate projects can be
    // compared with each other.
    QStringList rows;
    for (const QJsonValue& value : clipsOf(p)) {
        const QJsonObject clip = value.toObject();
        // Seconds are turned back into frames by rounding, not truncation, because frame / fps *
        // fps may land just under the whole number: 0.48 * 25 gives 12 again.
        rows << QStringLiteral("%1 %2 %3 %4 %5 %6")
                    .arg(clip.value("type").toString())
                    .arg(clip.value("track").toInt())
                    .arg(clip.value("start").toInt())
                    .arg(clip.value("duration").toInt())
                    .arg(std::llround(clip.value("sourceIn").toDouble() * p.editSession().fps()))
                    .arg(assetPathOf(p, clip.value("assetId").toString()));
    }
    // The order is that of text, not of numbers: "audio" comes before "video", and a start of 3000
    // before one of 5. Expected lists written out in the tests must follow the same order.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Builds one cut whose source range is fixed at the first second of the media; only the record
// times vary. The result ends with a blank line, so events can be joined directly after a header.
QString cutEvent(int number, const QString& channel, const QString& recordIn, const QString& recordOut,
              const QString& name = {})
{
    // The number is padded to three digits, 1 becoming "001". The three strings are then filled in
    // by a single arg call, so a percent sign in one of them would not be taken for a placeholder.
    QString text = QStringLiteral("%1  AX       %2     C        00:00:00:00 00:00:01:00 %3 %4\n")
                       .arg(number, 3, 10, QLatin1Char('0'))
                       .arg(channel, recordIn, recordOut);
    // Tests for null, not for empty: leaving the argument out writes no name line at all, which is
    // how the tests make an event without a media name.
    if (!name.isNull())
        text += "* FROM CLIP NAME: " + name + "\n";
    return text + "\n";
}

// The origin comment tells the reader which record time is frame 0. With it, 01:00:04:00 at 30 fps
// is frame 120, even if no event starts at 01:00:00:00; compare listWithoutOriginStartsAtZero.
const QString kHeader = QStringLiteral("TITLE: test\nFCM: NON-DROP FRAME\n* TAVIMOR RECORD ORIGIN: 01:00:00:00\n\n");

} // namespace

// The media files are made once and shared, while each test and each data row gets a new project.
// Lists written by a test stay in the folder until the end, so a name used again replaces the
// earlier file. Events that give a bare file name are resolved in this same folder, next to the
// list.
class TestInterchange : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Made in init and released in cleanup, so undo entries, messages and the playhead don't carry
    // over between tests.
    std::unique_ptr<Project> project;
    QString shot;  // video with sound, 4 s
    QString other; // video without sound, 2 s
    QString tone;  // sound, 3 s
    QString still; // picture
    QString camera; // video with sound, 2 s, starting at timecode 01:00:00:00

    QString file(const QString& name) const { return dir.filePath(name); }

    // Leaves out the camera file, which sourceTimecodeBothWays imports by itself. The size check
    // also shows that each file became exactly one asset, which the asset counts in roundTrips
    // depend on.
    void importMedia(Project& p) const
    {
        p.importFiles({shot, other, tone, still});
        QCOMPARE(assetsOf(p).size(), 4);
    }

    // Encodes as UTF-8, which the Japanese media names in some lists need. The result must be
    // checked by the caller.
    bool writeList(const QString& name, const QString& text) const { return fixtures::writeAll(file(name), text.toUtf8()); }

private Q_SLOTS:
    void initTestCase()
    {
        fixtures::setIdentity();
        QVERIFY(dir.isValid());
        // The space here, and the Japanese characters and "#" in the next name, are there to
        // exercise paths in lists and URLs: an unescaped "#" would start a fragment and cut the
        // path short.
        shot = file("shot one.mp4");
        other = file("素材 #2.mp4");
        tone = file("tone.wav");
        still = file("still.png");
        camera = file("camera.mov");
        const QStringList h264{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
        // All moving pictures run at 30 fps whatever rate a test gives its project. The colour
        // source has no end of its own, so the still needs the limit of one frame.
        const QList<QStringList> commands{
            QStringList{"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=30:duration=4", "-f", "lavfi", "-i",
                        "sine=frequency=440:duration=4"} + h264 + QStringList{"-c:a", "aac", "-shortest", shot},
            QStringList{"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=30:duration=2"} + h264 + QStringList{other},
            {"-f", "lavfi", "-i", "sine=frequency=440:duration=3", tone},
            {"-f", "lavfi", "-i", "color=c=blue:s=160x90", "-frames:v", "1", still},
            QStringList{"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=30:duration=2", "-f", "lavfi", "-i",
                        "sine=frequency=440:duration=2"}
                + h264 + QStringList{"-c:a", "aac", "-shortest", "-timecode", "01:00:00:00", camera},
        };
        for (const QStringList& arguments : commands) {
            // run gives an error text, empty on success. A failure here fails initTestCase, and Qt
            // Test then skips the tests, which could not work without the media.
            const QString e = MediaFixtures::run(arguments);
            QVERIFY2(e.isEmpty(), qPrintable(e));
        }
    }

    void init()
    {
        project = fixtures::newProject();
        // This leaves the undo stack empty: nothingToPlace expects nothing to undo, and
        // refusedPlacementKeepsTheAssets counts a single entry after its import. Projects that
        // tests create for themselves don't get this setting.
        project->setSeparateAudio(false);
    }
    void cleanup() { project.reset(); }

    // ------------------------------------------------------ drop-frame display

    void dropFrameRefusedWithoutItsRate()
    {
        Project& p = *project;
        p.configure(1920, 1080, 25, 1);
        const int entries = undoEntries(p);
        const int revision = p.revisionNumber();
        p.setDropFrameTimecode(true);
        QCOMPARE(p.messageText(), QString("ドロップフレーム表示は29.97または59.94 fpsで使用できます。"));
        QCOMPARE(undoEntries(p), entries);
        QCOMPARE(p.revisionNumber(), revision);
        // Compares with a JSON false rather than using toBool, which would also accept a missing
        // key.
        QCOMPARE(p.editSession().document().value("dropFrameTimecode"), QJsonValue(false));
        QVERIFY(!p.dropFrameTimecode());
    }

    void dropFrameSwitchIsAnEdit()
    {
        Project& p = *project;
        p.configure(1920, 1080, 30000, 1001);
        QVERIFY(p.supportsDropFrame());
        const int entries = undoEntries(p);
        // Without drop frames, labels count 30 frames to the second even at 29.97 fps: 1800 / 30
        // is 60 seconds, hence one minute exactly.
        QCOMPARE(p.timecode(1800), QString("00:01:00:00"));

        p.setDropFrameTimecode(true);
        QVERIFY(p.dropFrameTimecode());
        QCOMPARE(undoEntries(p), entries + 1);
        // Drop-frame counting leaves out the labels ;00 and ;01 at the start of minute 1, so the
        // same frame 1800 is now called ;02. No frame is removed, only names are skipped.
        QCOMPARE(p.timecode(1800), QString("00:01:00;02"));
        // The value it already holds adds nothing.
        const int revision = p.revisionNumber();
        // Both the stack and the revision are checked, since a needless write could show up in
        // either one.
        p.setDropFrameTimecode(true);
        QCOMPARE(undoEntries(p), entries + 1);
        QCOMPARE(p.revisionNumber(), revision);

        p.undo();
        QVERIFY(!p.dropFrameTimecode());
        p.redo();
        QVERIFY(p.dropFrameTimecode());

        // Another rate stores false; a hand-edited true at 25 still reads false.
        p.configure(1920, 1080, 25, 1);
        QCOMPARE(p.editSession().document().value("dropFrameTimecode"), QJsonValue(false));
        // Writes the key straight into the document, past the setter that would refuse it, to show
        // that the getter checks the rate as well as the stored value.
        fixtures::setDocumentKey(p.editSession(), "dropFrameTimecode", true);
        QVERIFY(!p.dropFrameTimecode());
        QVERIFY(!p.supportsDropFrame());
        // At 25 fps, 1800 frames are 72 seconds, and the colon before the frames shows that the
        // stored true has no effect.
        QCOMPARE(p.timecode(1800), QString("00:01:12:00"));
    }

    // ------------------------------------------------------------ seeking

    void seeks_data()
    {
        QTest::addColumn<int>("num");
        QTest::addColumn<int>("den");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<int>("length"); // the composition's clip, in frames
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("frame"); // -1: refused
        // With 100 frames the valid frames are 0 to 99. 00:00:03:09 is 3 * 30 + 9 = 99, the last
        // one; the next row asks for 100, which equals the length and is refused.
        QTest::newRow("one frame before the end") << 30 << 1 << false << 100 << "00:00:03:09" << 99;
        QTest::newRow("at the end") << 30 << 1 << false << 100 << "00:00:03:10" << -1;
        // Spaces around the text and an hour of one digit are accepted.
        QTest::newRow("start") << 30 << 1 << false << 100 << " 0:00:00:00 " << 0;
        QTest::newRow("not a timecode") << 30 << 1 << false << 100 << "3 seconds" << -1;
        // The same text is refused here and accepted in the next row: the semicolon is valid only
        // while drop-frame display is on. There it means 60 * 30 + 2 minus the two skipped labels,
        // frame 1800.
        QTest::newRow("semicolon without drop frames") << 30000 << 1001 << false << 3000 << "00:01:00;02" << -1;
        QTest::newRow("drop frames") << 30000 << 1001 << true << 3000 << "00:01:00;02" << 1800;
        // This label does not exist in drop-frame counting, so it is refused instead of being
        // moved to the nearest frame.
        QTest::newRow("skipped label") << 30000 << 1001 << true << 3000 << "00:01:00;00" << -1;
        // A composition without clips still has one frame, so frame 0 can be reached and frame 1
        // cannot.
        QTest::newRow("empty composition: its one frame") << 30 << 1 << false << 0 << "00:00:00:00" << 0;
        QTest::newRow("empty composition: beyond") << 30 << 1 << false << 0 << "00:00:00:01" << -1;
    }
    void seeks()
    {
        QFETCH(int, num);
        QFETCH(int, den);
        QFETCH(bool, drop);
        QFETCH(int, length);
        QFETCH(QString, text);
        QFETCH(int, frame);
        Project& p = *project;
        p.configure(1920, 1080, num, den);
        if (drop)
            p.setDropFrameTimecode(true);
        // A text clip from frame 0 sets the composition's length without needing media. With a
        // length of 0 no clip is added and the composition stays empty.
        if (length > 0)
            QVERIFY(fixtures::addClips(p, {fixtures::textClip(p, "t", 0, length)}));
        // 7 is the target of none of the rows, so a refused seek that moved the playhead, or an
        // accepted one that did not, would be noticed. The last row expects 7 to hold even in an
        // empty composition.
        p.setFrame(7);
        // Setting up may have left a message; without this the check for an empty message after a
        // good seek would prove nothing.
        p.clearMessage();

        QCOMPARE(p.seekTimecode(text), frame >= 0);
        if (frame >= 0) {
            QCOMPARE(p.playheadFrame(), frame);
            QCOMPARE(p.messageText(), QString());
        } else {
            QCOMPARE(p.playheadFrame(), 7);
            QCOMPARE(p.messageText(), QString("タイムコードが不正、またはシーケンスの範囲外です。"));
        }
        QVERIFY(!p.isPlaying());
    }

    void seekRefusedInACompositionOfNoFrames()
    {
        Project& p = *project;
        // QJsonObject values are copies, so the changed composition has to be put back at each
        // level before the document is stored. Storing it directly gives a length of 0, unlike an
        // empty composition, which counts one frame.
        QJsonObject document = p.editSession().document();
        QJsonObject compositions = document.value("compositions").toObject();
        QJsonObject main = compositions.value("main").toObject();
        main["duration"] = 0;
        compositions["main"] = main;
        document["compositions"] = compositions;
        fixtures::setDocument(p.editSession(), document);
        QCOMPARE(p.duration(), 0);
        // Frame 0 is itself out of range here, since a valid frame must be less than the duration.
        QVERIFY(!p.seekTimecode("00:00:00:00"));
        QCOMPARE(p.playheadFrame(), 0);
    }

    // ------------------------------------------------------------ export

    void exportRates_data()
    {
        QTest::addColumn<int>("num");
        QTest::addColumn<int>("den");
        QTest::addColumn<bool>("written");
        // The accepted rates are whole numbers or whole numbers times 1000/1001, such as
        // 24000/1001 for 24. 12.5 is neither, so both formats refuse it.
        QTest::newRow("12.5") << 25 << 2 << false;
        QTest::newRow("23.976") << 24000 << 1001 << true;
        QTest::newRow("24.975") << 25000 << 1001 << true;
        QTest::newRow("29.97") << 30000 << 1001 << true;
        QTest::newRow("50") << 50 << 1 << true;
    }
    void exportRates()
    {
        QFETCH(int, num);
        QFETCH(int, den);
        QFETCH(bool, written);
        Project& p = *project;
        p.configure(1920, 1080, num, den);
        for (const QString name : {"rate.edl", "rate.xml"}) {
            // Rows share the two file names, so a file left by an earlier row would make the
            // existence check below meaningless. That check also shows that a refused export
            // creates no file.
            QFile::remove(file(name));
            QCOMPARE(p.exportInterchange(file(name)), written);
            QCOMPARE(QFileInfo::exists(file(name)), written);
            if (!written)
                QCOMPARE(p.messageText(), QString("この分数フレームレートはXML/EDLで正確に表現できません。"));
        }
    }

    void exportNamesAndMessages()
    {
        Project& p = *project;
        importMedia(p);
        // The text clip is the one that neither format carries; it accounts for the count of 1 in
        // the messages below.
        QVERIFY(fixtures::addClips(p, {mediaClip(p, "video", shot, 0, 0, 30, 0), fixtures::textClip(p, "t", 0, 30)}));

        // A file URL; the count of clips the list cannot carry.
        QVERIFY(p.exportInterchange(QUrl::fromLocalFile(file("cut list.EDL")).toString()));
        QCOMPARE(p.messageText(), QString("EDLを書き出しました（テロップ・図形・速度変更など1件は含みません）"));
        // The title line holds the name of a project that has not been saved or renamed. The
        // upper-case suffix of the file name still selected the EDL format.
        QVERIFY(fixtures::readAll(file("cut list.EDL")).startsWith("TITLE: 新規プロジェクト\nFCM: NON-DROP FRAME\n"));

        // Without ".xml" the name gets it.
        QVERIFY(p.exportInterchange(file("sequence")));
        QCOMPARE(p.messageText(), QString("XML（Premiere・DaVinci Resolve 用）を書き出しました（テロップ・図形・速度変更など1件は含みません）"));
        QVERIFY(QFileInfo(file("sequence.xml")).isFile());
        QVERIFY(!QFileInfo::exists(file("sequence")));
        QVERIFY(fixtures::readAll(file("sequence.xml")).startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE xmeml>\n"));

        // Checks two things at once: an existing file is replaced, and a suffix in capitals counts
        // as ".xml", so no second one is added.
        QVERIFY(fixtures::writeAll(file("kept.XML"), "old"));
        // Relies on clips keeping the order in which they were added: the one at index 1 is the
        // text clip. Once it is gone, the message no longer speaks of clips left out.
        p.select(clipsOf(p).at(1).toObject().value("id").toString());
        p.removeSelected();
        QCOMPARE(clipsOf(p).size(), 1);
        QVERIFY(p.exportInterchange(file("kept.XML")));
        QCOMPARE(p.messageText(), QString("XML（Premiere・DaVinci Resolve 用）を書き出しました"));
        QVERIFY(fixtures::readAll(file("kept.XML")).contains("<xmeml version=\"4\">"));

        QVERIFY(!p.exportInterchange(file("no such folder/list.edl")));
        QCOMPARE(p.messageText(), QString("書き出し先を開けません"));
    }

    // ------------------------------------------------------------ round trips

    void roundTrips_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("num");
        QTest::addColumn<int>("den");
        QTest::addColumn<bool>("drop");
        QTest::newRow("EDL at 29.97 drop frame") << "list.edl" << 30000 << 1001 << true;
        QTest::newRow("EDL at 29.97") << "list.edl" << 30000 << 1001 << false;
        QTest::newRow("EDL at 25") << "list.edl" << 25 << 1 << false;
        QTest::newRow("xmeml at 29.97") << "sequence.xml" << 30000 << 1001 << false;
        QTest::newRow("xmeml at 25") << "sequence.xml" << 25 << 1 << false;
        QTest::newRow("xmeml at 59.94") << "sequence.xml" << 60000 << 1001 << true;
    }
    void roundTrips()
    {
        QFETCH(QString, name);
        QFETCH(int, num);
        QFETCH(int, den);
        QFETCH(bool, drop);
        const bool edl = name.endsWith(".edl");
        Project& source = *project;
        source.configure(1920, 1080, num, den);
        if (drop)
            source.setDropFrameTimecode(true);
        importMedia(source);
        // Source positions differ from 0 except for the still, so a reader that ignored them would
        // fail. The same file serves as a picture clip and as a sound clip, which must come back
        // as two clips sharing one asset.
        QList<QJsonObject> clips{mediaClip(source, "video", shot, 0, 15, 60, 30),
                                 mediaClip(source, "image", still, 0, 90, 45, 0),
                                 mediaClip(source, "audio", tone, 3, 20, 50, 12),
                                 mediaClip(source, "audio", shot, 3, 75, 30, 3)};
        // Only the xmeml rows use further video tracks, since an EDL describes a single one. The
        // clip at frame 3000 leaves a long gap that must survive as well.
        if (!edl)
            clips << mediaClip(source, "video", other, 1, 5, 40, 7) << mediaClip(source, "video", shot, 2, 3000, 20, 90);
        QVERIFY(fixtures::addClips(source, clips));
        QVERIFY(source.exportInterchange(file(name)));

        auto target = fixtures::newProject();
        // The target must have the source's rate, because the rows are compared in frames. The
        // undo count is taken after this call so that it covers the import alone.
        target->configure(1920, 1080, num, den);
        const int entries = undoEntries(*target);
        QVERIFY(target->importInterchange(QUrl::fromLocalFile(file(name)).toString()));
        QCOMPARE(target->messageText(), QStringLiteral("%1件のクリップを読み込みました").arg(clips.size()));
        QCOMPARE(clipRows(*target), clipRows(source));
        // Only media used by clips come in. The EDL rows use three of the four files; the xmeml
        // rows also use the silent video.
        QCOMPARE(assetsOf(*target).size(), edl ? 3 : 4);
        for (const QJsonValue& value : clipsOf(*target)) {
            const QJsonObject clip = value.toObject();
            // Placed video clips are marked as having their sound apart, even those of the silent
            // file; pictures and audio clips are not.
            QCOMPARE(clip.value("audioSeparated").toBool(), clip.value("type") == "video");
        }

        // One undo takes the clips and their media back.
        QCOMPARE(undoEntries(*target), entries + 1);
        target->undo();
        QVERIFY(assetsOf(*target).isEmpty());
        QVERIFY(clipsOf(*target).isEmpty());
    }

    // ------------------------------------------------------------ other programs

    // A camera file's source times are its timecode, both ways.
    void sourceTimecodeBothWays()
    {
        Project& source = *project;
        source.configure(1920, 1080, 30, 1);
        source.importFiles({camera});
        // The start timecode is stored in seconds: one hour is 3600.
        QCOMPARE(assetsOf(source).at(0).toObject().value("startTimecode").toDouble(), 3600.0);
        QVERIFY(fixtures::addClips(source, {mediaClip(source, "video", camera, 0, 0, 30, 0),
                                            mediaClip(source, "audio", camera, 3, 30, 20, 15)}));
        QVERIFY(source.exportInterchange(file("camera.edl")));
        QStringList sourceIns;
        for (const QString& line : QString::fromUtf8(fixtures::readAll(file("camera.edl"))).split('\n')) {
            // Event lines begin with their number, while header and comment lines do not. In these
            // lines the source-in time starts at offset 29 and is 11 characters long.
            if (!line.isEmpty() && line.at(0).isDigit())
                sourceIns << line.mid(29, 11);
        }
        // Source times are the file's start timecode plus the position in the clip: 15 frames in
        // gives 01:00:00:15.
        QCOMPARE(sourceIns, (QStringList{"01:00:00:00", "01:00:00:15"}));

        auto target = fixtures::newProject();
        target->configure(1920, 1080, 30, 1);
        QVERIFY(target->importInterchange(file("camera.edl")));
        QCOMPARE(target->messageText(), QString("2件のクリップを読み込みました"));
        QCOMPARE(clipRows(*target), clipRows(source));

        // Source times before the media's first timecode cannot be placed,
        // unless they lie inside the media: lists written before source times
        // followed the timecode count from the file's first frame.
        QVERIFY(writeList("early camera.edl",
                          "TITLE: x\nFCM: NON-DROP FRAME\n\n"
                          "001  AX       V     C        00:59:59:00 01:00:00:00 01:00:00:00 01:00:01:00\n"
                          "* FROM CLIP NAME: camera.mov\n\n"
                          "002  AX       V     C        01:00:01:00 01:00:02:00 01:00:01:00 01:00:02:00\n"
                          "* FROM CLIP NAME: camera.mov\n\n"
                          "003  AX       V     C        00:00:01:10 00:00:01:20 01:00:02:00 01:00:02:10\n"
                          "* FROM CLIP NAME: camera.mov\n"));
        // The first event lies before 01:00:00:00 and, counted from the first frame, far past the
        // two seconds of media, so it is left out. The second is 30 frames in. The third,
        // 00:00:01:10, fits inside the media when counted from the first frame, 40 frames in.
        QVERIFY(target->importInterchange(file("early camera.edl")));
        QCOMPARE(target->messageText(),
                 QString("2件のクリップを読み込みました（素材の開始タイムコードより前のクリップ1件は除外）"));
        // The target still holds the clips of the first import, so the rows are searched rather
        // than compared whole. The starts of 30 and 60 show that the excluded first event still
        // sets frame 0.
        const QStringList rows = clipRows(*target);
        QVERIFY(rows.contains("video 0 30 30 30 " + camera));
        QVERIFY(rows.contains("video 0 60 10 40 " + camera));
    }

    // A list another program wrote: a dissolve, a speed, a freeze, a frame
    // past the rate, clip names in other spellings and a source file.
    void otherProgramsListComesInWhole()
    {
        Project& p = *project;
        p.configure(1920, 1080, 30, 1);
        // Event 2 is a zero-length cut followed by a 10-frame dissolve, with the incoming clip in
        // the TO line. Event 3 plays at 60 in a 30 fps list, twice the speed. Event 4 ends on
        // frame 30, but a second at this rate has only 0 to 29. Event 5 has a speed of zero and
        // names its source by a Windows path, of which only the file name can match here.
        const QString list = QStringLiteral(
            "TITLE: other\nFCM: NON-DROP FRAME\n\n"
            "001  AX       V     C        00:00:00:00 00:00:01:00 01:00:00:00 01:00:01:00\n"
            "FROM CLIP NAME: shot one.mp4\n\n"
            "002  AX       V     C        00:00:01:00 00:00:01:00 01:00:01:00 01:00:01:00\n"
            "002  AX       V     D    010 00:00:00:10 00:00:01:10 01:00:01:00 01:00:02:00\n"
            "* FROM CLIP NAME: shot one.mp4\n* TO CLIP NAME: 素材 #2.mp4\n\n"
            "003  AX       V     C        00:00:00:00 00:00:01:00 01:00:02:00 01:00:03:00\n"
            "M2   AX       060.0                00:00:00:00\n*FROM CLIP NAME: shot one.mp4\n\n"
            "004  AX       A     C        00:00:00:00 00:00:00:30 01:00:03:00 01:00:04:00\n"
            "* FROM CLIP NAME: tone.wav\n\n"
            "005  AX       A     C        00:00:00:00 00:00:01:00 01:00:03:00 01:00:04:00\n"
            "M2   AX       000.0                00:00:00:00\n* SOURCE FILE: C:\\Users\\editor\\tone.wav\n");
        QVERIFY(writeList("other program.edl", list));
        QVERIFY(p.importInterchange(file("other program.edl")));
        QCOMPARE(p.messageText(), QString("4件のクリップを読み込みました（読み取れないクリップ1件は除外）"
                                          "（トランジション1件はカットで配置）（再現できない速度1件は等速で配置）"));
        // The dissolve becomes a plain cut to the incoming clip at frame 30, which keeps its
        // source position of 10 frames. The unreadable event leaves only the freeze on the audio
        // track.
        QCOMPARE(clipRows(p), (QStringList{"audio 3 90 30 0 " + tone, "video 0 0 30 0 " + shot,
                                           "video 0 30 30 10 " + other, "video 0 60 30 0 " + shot}));
        // Taken in stored order, which is the order of the list and not the sorted order of
        // clipRows, so the doubled speed stands third. A clip without the key counts as speed 1.
        QList<double> speeds;
        for (const QJsonValue& value : clipsOf(p))
            speeds << value.toObject().value("speed").toDouble(1);
        QCOMPARE(speeds, (QList<double>{1, 1, 2, 1}));
    }

    // A sequence another program wrote: a stereo file on two tracks and a
    // switched-off video track.
    void otherProgramsSequenceComesInWhole()
    {
        Project& p = *project;
        p.configure(1920, 1080, 30, 1);
        const int trackCount = int(p.editSession().composition().value("tracks").toArray().size());
        const auto url = [](const QString& path) {
            return "file://localhost" + QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
        };
        // The number is filled in first, in both places marked %1. The two strings then go in
        // together, since an encoded path may hold text such as "%20", which a further arg call
        // would take for a placeholder.
        const auto item = [](int end, const QString& file, const QString& more) {
            return QStringLiteral("<clipitem id=\"c\"><name>n</name><enabled>TRUE</enabled><rate><timebase>30</timebase>"
                                  "</rate><start>0</start><end>%1</end><in>0</in><out>%1</out>%2%3</clipitem>")
                .arg(end)
                .arg(file, more);
        };
        const auto channel = [](int index) {
            return QStringLiteral("<sourcetrack><mediatype>audio</mediatype><trackindex>%1</trackindex></sourcetrack>")
                .arg(index);
        };
        const QString toneFile = "<file id=\"t\"><name>tone.wav</name><pathurl>" + url(tone) + "</pathurl></file>";
        // The second audio track refers to its file by id alone, so the path must be found from
        // the full element in the track before it. Track switches come after the clip items, which
        // means they are known only once the track's items have been read.
        const QString xml =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE xmeml>\n<xmeml version=\"4\"><sequence><rate>"
            "<timebase>30</timebase><ntsc>FALSE</ntsc></rate><media><video>"
            "<track>" + item(30, "<file id=\"s\"><pathurl>" + url(shot) + "</pathurl></file>", {})
            + "<enabled>TRUE</enabled></track>"
            "<track>" + item(30, "<file id=\"o\"><pathurl>" + url(other) + "</pathurl></file>", {})
            + "<enabled>FALSE</enabled></track></video><audio>"
            "<track>" + item(60, toneFile, channel(1)) + "</track>"
            "<track>" + item(60, "<file id=\"t\"/>", channel(2)) + "</track></audio></media></sequence></xmeml>";
        QVERIFY(writeList("other program.xml", xml));
        QVERIFY(p.importInterchange(file("other program.xml")));
        // Four clip items make three clips: the two audio items show the same file at the same
        // times and differ only in their source channel, so they are placed as one.
        QCOMPARE(p.messageText(), QString("3件のクリップを読み込みました"));
        QCOMPARE(clipRows(p), (QStringList{"audio 3 0 60 0 " + tone, "video 0 0 30 0 " + shot, "video 1 0 30 0 " + other}));
        const QJsonArray tracks = p.editSession().composition().value("tracks").toArray();
        // Existing tracks are used and none is added. The disabled video track is imported with
        // its clip but hidden, and the audio track, which has no switch of its own, stays unmuted.
        QCOMPARE(tracks.size(), trackCount);
        QCOMPARE(tracks.at(0).toObject().value("visible"), QJsonValue(true));
        QCOMPARE(tracks.at(1).toObject().value("visible"), QJsonValue(false));
        QCOMPARE(tracks.at(3).toObject().value("muted"), QJsonValue(false));
    }

    // ------------------------------------------------------------ placement

    void missingMediaAreCounted()
    {
        Project& p = *project;
        // Events 1 and 2 name no media, 3 and 4 name a file that isn't there, 5 gives a bare file
        // name and 6 a full path. Four events are dropped but three media are reported, so the
        // message does not simply count events.
        const QString list = kHeader + cutEvent(1, "V ", "01:00:00:00", "01:00:01:00")
                             + cutEvent(2, "V ", "01:00:01:00", "01:00:02:00")
                             + cutEvent(3, "V ", "01:00:02:00", "01:00:03:00", "gone.mov")
                             + cutEvent(4, "A ", "01:00:03:00", "01:00:04:00", "gone.mov")
                             + cutEvent(5, "V ", "01:00:04:00", "01:00:05:00", QFileInfo(shot).fileName())
                             + cutEvent(6, "A ", "01:00:05:00", "01:00:06:00", shot);
        QVERIFY(writeList("missing.edl", list));
        QVERIFY(p.importInterchange(file("missing.edl")));
        QCOMPARE(p.messageText(), QString("2件のクリップを読み込みました（見つからない素材3件は除外）"));
        // The file named twice came in once.
        QCOMPARE(assetsOf(p).size(), 1);
        QCOMPARE(clipRows(p), (QStringList{"audio 3 150 30 0 " + shot, "video 0 120 30 0 " + shot}));
    }

    void nothingToPlace_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("message");
        // The message grows with what is known: nothing after it when there were no events, a
        // placeholder for events without a name, and the full path where the file was looked for.
        QTest::newRow("no events") << kHeader << "配置できる素材が見つかりませんでした";
        QTest::newRow("no names") << kHeader + cutEvent(1, "V ", "01:00:00:00", "01:00:01:00")
                                  << "配置できる素材が見つかりませんでした：（素材名なし）";
        QTest::newRow("a missing file") << kHeader + cutEvent(1, "V ", "01:00:00:00", "01:00:01:00", "gone.mov")
                                        << "配置できる素材が見つかりませんでした：" + file("gone.mov");
    }
    void nothingToPlace()
    {
        QFETCH(QString, list);
        QFETCH(QString, message);
        Project& p = *project;
        QVERIFY(writeList("nothing.edl", list));
        QVERIFY(!p.importInterchange(file("nothing.edl")));
        QCOMPARE(p.messageText(), message);
        // A failed import must not leave an empty undo step behind.
        QVERIFY(!p.canUndo());
    }

    // Paths that name no regular local file count as missing; none is opened.
    void refusedPathsAreMissing()
    {
        const QString fifo = file("fifo.mov");
        // Opening a FIFO for reading waits until something writes to it, so a reader that opened
        // this path would hang the test instead of failing it.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(QDir(dir.path()).mkpath("folder.mov"));
        // In order: another host, a FIFO, a device, a folder and one real sound file. The last
        // shows that "localhost" is accepted as this machine, so the folder is refused for what it
        // is and not for its URL.
        const QStringList urls{"file://nas/share/a.mov", QUrl::fromLocalFile(fifo).toString(), "/dev/zero",
                               "file://localhost" + QString::fromLatin1(QUrl::toPercentEncoding(file("folder.mov"), "/")),
                               "file://localhost" + QString::fromLatin1(QUrl::toPercentEncoding(tone, "/"))};
        QString items;
        for (int i = 0; i < urls.size(); ++i)
            items += QStringLiteral("<clipitem id=\"c%1\"><start>%2</start><end>%3</end><in>0</in>"
                                    "<file id=\"f%1\"><pathurl>%4</pathurl></file></clipitem>")
                         .arg(i)
                         .arg(i * 10)
                         .arg(i * 10 + 10)
                         .arg(urls.at(i).toHtmlEscaped());
        const QString xml = "<xmeml version=\"4\"><sequence><rate><timebase>30</timebase></rate><media><video/>"
                            "<audio><track>" + items + "</track></audio></media></sequence></xmeml>";
        QVERIFY(writeList("refused.xml", xml));

        Project& p = *project;
        QVERIFY(p.importInterchange(file("refused.xml")));
        QCOMPARE(p.messageText(), QString("1件のクリップを読み込みました（見つからない素材4件は除外）"));
        // The accepted item has index 4, so it starts at 4 * 10 = 40; the refused ones before it
        // don't shift it.
        QCOMPARE(clipRows(p), (QStringList{"audio 3 40 10 0 " + tone}));
    }

    void fullTrackListSkipsWhatHasNoTrack()
    {
        Project& p = *project;
        importMedia(p);
        QJsonObject composition = p.editSession().composition();
        QJsonArray tracks;
        // One short of the maximum, so that the locked audio track added below fills the list. The
        // sound event then finds neither an unlocked audio track nor room for a new one.
        for (int i = 0; i < kMaxTracksPerComposition - 1; ++i)
            tracks.append(QJsonObject{{"name", "v"}, {"type", "video"}, {"visible", true}, {"muted", false}, {"locked", false}});
        tracks.append(QJsonObject{{"name", "a"}, {"type", "audio"}, {"visible", true}, {"muted", false}, {"locked", true}});
        composition["tracks"] = tracks;
        fixtures::storeComposition(p.editSession(), composition);

        QVERIFY(writeList("full.edl", kHeader + cutEvent(1, "V ", "01:00:00:00", "01:00:01:00", shot)
                                          + cutEvent(2, "A ", "01:00:00:00", "01:00:01:00", tone)));
        QVERIFY(p.importInterchange(file("full.edl")));
        // The skipped sound clip is left out of the count, and the message has no note about it.
        QCOMPARE(p.messageText(), QString("1件のクリップを読み込みました"));
        QCOMPARE(clipRows(p), (QStringList{"video 0 0 30 0 " + shot}));
        QCOMPARE(p.editSession().composition().value("tracks").toArray().size(), kMaxTracksPerComposition);
    }

    // A clip before frame 0 breaks a document rule: the clips are taken back,
    // the media imported for them stay.
    void refusedPlacementKeepsTheAssets()
    {
        Project& p = *project;
        // With the origin at 01:00:00:00, a record-in of 00:59:59:00 is frame -30.
        QVERIFY(writeList("early.edl", kHeader + cutEvent(1, "V ", "00:59:59:00", "01:00:01:00", shot)));
        QVERIFY(!p.importInterchange(file("early.edl")));
        QCOMPARE(p.messageText(), QString("クリップの時間またはトラックが不正です"));
        QCOMPARE(assetsOf(p).size(), 1);
        QVERIFY(clipsOf(p).isEmpty());
        // The one entry left is the media import; the clips that were taken back add none.
        QCOMPARE(undoEntries(p), 1);
    }

    void oneUndoStepWithAFullStack_data()
    {
        QTest::addColumn<bool>("newMedia");
        QTest::newRow("new media") << true;
        QTest::newRow("media already there") << false;
    }
    void oneUndoStepWithAFullStack()
    {
        QFETCH(bool, newMedia);
        Project& p = *project;
        if (!newMedia)
            importMedia(p);
        // Alternates the value because setting one already held might add no entry. The loop
        // watches the stack and not the index, so it ends at 100 whichever value came first.
        for (int i = 0; undoEntries(p) < 100; ++i)
            p.setLinearBlending(i % 2 == 0);
        const QJsonArray assetsBefore = assetsOf(p);
        const bool blending = p.linearBlending();

        QVERIFY(writeList("stack.edl", kHeader + cutEvent(1, "V ", "01:00:00:00", "01:00:01:00", shot)
                                           + cutEvent(2, "A ", "01:00:00:00", "01:00:01:00", tone)));
        QVERIFY(p.importInterchange(file("stack.edl")));
        QCOMPARE(clipsOf(p).size(), 2);
        // The count stays at 100 after the import, so the oldest entry must have made room for the
        // new one. A test of entries + 1, as in roundTrips, would not work here.
        QCOMPARE(undoEntries(p), 100);

        p.undo();
        QVERIFY(clipsOf(p).isEmpty());
        // With new media the import adds both assets and clips, yet one undo has to remove both.
        // The blending value below shows that this undo did not also reach the entry before the
        // import.
        QCOMPARE(assetsOf(p), assetsBefore);
        QCOMPARE(p.linearBlending(), blending);
    }

    // ------------------------------------------------------------ reading files

    void unreadableFiles()
    {
        Project& p = *project;
        const QString big = file("big.edl");
        QFile large(big);
        QVERIFY(large.open(QIODevice::WriteOnly));
        // One byte over 64 MiB. resize sets the length without the test having to write that much
        // data.
        QVERIFY(large.resize(64 * 1024 * 1024 + 1));
        large.close();
        const QString fifo = file("list fifo.edl");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // A file of /proc reports no size and may read without end.
        for (const QString& path : {big, fifo, file("gone.edl"), dir.path(), QStringLiteral("/proc/self/status")}) {
            p.clearMessage();
            QVERIFY(!p.importInterchange(path));
            QCOMPARE(p.messageText(), QString("ファイルを開けません"));
        }
        QVERIFY(!p.canUndo());
    }

    void readerMessagesReachTheUser_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // The project keeps its default rate of 30 fps, at which drop-frame labels have no
        // meaning, so the whole list is refused even though its media exists.
        QTest::newRow("drop-frame EDL at 30")
            << "drop.edl" << "TITLE: x\nFCM: DROP FRAME\n" + cutEvent(1, "V ", "01:00:00;00", "01:00:01;00", shot)
            << "このEDLはドロップフレームです。プロジェクトを29.97または59.94 fpsに設定してください。";
        QTest::newRow("malformed XML") << "broken.xml" << "<xmeml><sequence>" << "XMLを読み込めません：";
        QTest::newRow("XML rate") << "rate.xml"
                                  << "<xmeml><sequence><rate><timebase>500</timebase></rate><media><video><track>"
                                     "<clipitem><start>0</start><end>5</end></clipitem></track></video></media></sequence></xmeml>"
                                  << "XMLのフレームレートが不正です。";
    }
    void readerMessagesReachTheUser()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, message);
        Project& p = *project;
        QVERIFY(writeList(name, text));
        QVERIFY(!p.importInterchange(file(name)));
        // Only the beginning is compared, because the message for malformed XML goes on with
        // details after the colon.
        QVERIFY2(p.messageText().startsWith(message), qPrintable(p.messageText()));
        // The first row names a real file, so an empty list shows that reading fails before any
        // media is imported.
        QVERIFY(assetsOf(p).isEmpty());
    }

    // Lists from other programs: no origin comment, the first event at frame 0.
    void listWithoutOriginStartsAtZero()
    {
        Project& p = *project;
        // The first record time, 10:00:10:00, becomes frame 0, and the event two seconds later
        // starts at frame 60. The second event's channel asks for sound and picture, but its file
        // has only sound, so it gives a single audio clip.
        QVERIFY(writeList("other.edl", "TITLE: other\nFCM: NON-DROP FRAME\n\n"
                                           + cutEvent(1, "V ", "10:00:10:00", "10:00:11:00", QFileInfo(shot).fileName())
                                           + cutEvent(2, "AA/V", "10:00:12:00", "10:00:13:00", QFileInfo(tone).fileName())));
        QVERIFY(p.importInterchange(file("other.edl")));
        QCOMPARE(clipRows(p), (QStringList{"audio 3 60 30 0 " + tone, "video 0 0 30 0 " + shot}));
    }
};

// The generated moc file is included below because the class with Q_OBJECT is defined in this
// source file and not in a header.
QTEST_MAIN(TestInterchange)
#include "tst_interchange.moc"
