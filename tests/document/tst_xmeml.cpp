// xmeml files: the writer against golden documents (read back by python3's
// own XML parser and URL functions), the reader against tables of documents,
// and the file URLs and paths that name the media.

#include "document/interchange.h"
#include "document/xmeml.h"

#include "common/testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Studio;

namespace {

QJsonObject track(const QString& type)
{
    return QJsonObject{{"name", type}, {"type", type}, {"visible", true}, {"muted", false}, {"locked", false}};
}

// Start and duration are frames of the composition, while sourceIn is seconds into the source.
// Callers that want a certain source frame divide by the rate, as goldenComposition() does with 30
// / fps.
QJsonObject clip(const QString& id, const QString& type, const QString& assetId, int track, int start, int duration,
                 double sourceIn)
{
    return QJsonObject{{"id", id},       {"type", type},         {"assetId", assetId},   {"track", track},
                       {"start", start}, {"duration", duration}, {"sourceIn", sourceIn}, {"speed", 1}};
}

// Asset durations are seconds. The names and paths carry what the writer has to treat specially:
// "&", "<" and ">" for XML, a blank and "音" for the URL. The image has duration 0, which the
// golden text shows as a file of one frame, and only assets with hasAudio get a channel count
// there.
QJsonObject goldenDocument(int num, int den)
{
    const QJsonArray assets{
        QJsonObject{{"id", "v"}, {"type", "video"}, {"name", "my clip.mp4"}, {"path", "/media/my clip.mp4"},
                    {"duration", 10.0}, {"width", 640}, {"height", 360}, {"hasAudio", true}},
        QJsonObject{{"id", "i"}, {"type", "image"}, {"name", "still.png"}, {"path", "/media/still.png"},
                    {"duration", 0}, {"width", 320}, {"height", 240}, {"hasAudio", false}},
        QJsonObject{{"id", "a"}, {"type", "audio"}, {"name", "音.wav"}, {"path", "/media/音.wav"},
                    {"duration", 2.0}, {"hasAudio", true}},
    };
    return QJsonObject{{"name", "作品 & <1>"}, {"fpsNumerator", num}, {"fpsDenominator", den},
                       {"width", 1280},       {"height", 720},      {"assets", assets}};
}

QJsonObject goldenComposition(double fps)
{
    // A source start of 30 / fps seconds is frame 30 at whatever rate the row uses, so the golden
    // text can keep its in and out points of 30 and 130 fixed. This clip also has a name of its
    // own, which wins over the asset's; the others fall back to the asset's name.
    QJsonObject shot = clip("c1", "video", "v", 0, 0, 100, 30 / fps);
    shot["name"] = "Shot";
    // c2 starts 0.5 s into a still, yet its expected in point is 0. c3 plays the sound of the file
    // c1 has already described, so its file element is only a reference. c5 names an asset that
    // goldenDocument() lacks and has no item in the expected text.
    const QJsonArray clips{shot,
                           clip("c2", "image", "i", 1, 10, 50, 0.5),
                           clip("c3", "audio", "v", 2, 0, 100, 30 / fps),
                           clip("c4", "audio", "a", 2, 120, 30, 0),
                           clip("c5", "video", "missing", 0, 200, 10, 0)};
    return QJsonObject{{"duration", 230},
                       {"tracks", QJsonArray{track("video"), track("video"), track("audio")}},
                       {"clips", clips}};
}

// The golden document with its rate, the video asset's and the audio asset's
// length in frames left open.
const char* const kGolden = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE xmeml>
<xmeml version="4">
    <sequence id="sequence-1">
        <name>作品 &amp; &lt;1&gt;</name>
        <duration>230</duration>
        <rate>
            <timebase>@TB@</timebase>
            <ntsc>@NTSC@</ntsc>
        </rate>
        <media>
            <video>
                <format>
                    <samplecharacteristics>
                        <rate>
                            <timebase>@TB@</timebase>
                            <ntsc>@NTSC@</ntsc>
                        </rate>
                        <width>1280</width>
                        <height>720</height>
                    </samplecharacteristics>
                </format>
                <track>
                    <clipitem id="clipitem-c1">
                        <name>Shot</name>
                        <enabled>TRUE</enabled>
                        <duration>@VIDEO@</duration>
                        <rate>
                            <timebase>@TB@</timebase>
                            <ntsc>@NTSC@</ntsc>
                        </rate>
                        <start>0</start>
                        <end>100</end>
                        <in>30</in>
                        <out>130</out>
                        <file id="file-v">
                            <name>my clip.mp4</name>
                            <pathurl>file://localhost/media/my%20clip.mp4</pathurl>
                            <rate>
                                <timebase>@TB@</timebase>
                                <ntsc>@NTSC@</ntsc>
                            </rate>
                            <duration>@VIDEO@</duration>
                            <media>
                                <video>
                                    <samplecharacteristics>
                                        <width>640</width>
                                        <height>360</height>
                                    </samplecharacteristics>
                                </video>
                                <audio>
                                    <channelcount>2</channelcount>
                                </audio>
                            </media>
                        </file>
                    </clipitem>
                </track>
                <track>
                    <clipitem id="clipitem-c2">
                        <name>still.png</name>
                        <enabled>TRUE</enabled>
                        <duration>50</duration>
                        <rate>
                            <timebase>@TB@</timebase>
                            <ntsc>@NTSC@</ntsc>
                        </rate>
                        <start>10</start>
                        <end>60</end>
                        <in>0</in>
                        <out>50</out>
                        <file id="file-i">
                            <name>still.png</name>
                            <pathurl>file://localhost/media/still.png</pathurl>
                            <rate>
                                <timebase>@TB@</timebase>
                                <ntsc>@NTSC@</ntsc>
                            </rate>
                            <duration>1</duration>
                            <media>
                                <video>
                                    <samplecharacteristics>
                                        <width>320</width>
                                        <height>240</height>
                                    </samplecharacteristics>
                                </video>
                            </media>
                        </file>
                    </clipitem>
                </track>
            </video>
            <audio>
                <track>
                    <clipitem id="clipitem-c3">
                        <name>my clip.mp4</name>
                        <enabled>TRUE</enabled>
                        <duration>@VIDEO@</duration>
                        <rate>
                            <timebase>@TB@</timebase>
                            <ntsc>@NTSC@</ntsc>
                        </rate>
                        <start>0</start>
                        <end>100</end>
                        <in>30</in>
                        <out>130</out>
                        <file id="file-v"/>
                        <sourcetrack>
                            <mediatype>audio</mediatype>
                            <trackindex>1</trackindex>
                        </sourcetrack>
                    </clipitem>
                    <clipitem id="clipitem-c4">
                        <name>音.wav</name>
                        <enabled>TRUE</enabled>
                        <duration>@AUDIO@</duration>
                        <rate>
                            <timebase>@TB@</timebase>
                            <ntsc>@NTSC@</ntsc>
                        </rate>
                        <start>120</start>
                        <end>150</end>
                        <in>0</in>
                        <out>30</out>
                        <file id="file-a">
                            <name>音.wav</name>
                            <pathurl>file://localhost/media/%E9%9F%B3.wav</pathurl>
                            <rate>
                                <timebase>@TB@</timebase>
                                <ntsc>@NTSC@</ntsc>
                            </rate>
                            <duration>@AUDIO@</duration>
                            <media>
                                <audio>
                                    <channelcount>2</channelcount>
                                </audio>
                            </media>
                        </file>
                        <sourcetrack>
                            <mediatype>audio</mediatype>
                            <trackindex>1</trackindex>
                        </sourcetrack>
                    </clipitem>
                </track>
            </audio>
        </media>
    </sequence>
</xmeml>
)";

QString xmemlText(const QJsonObject& doc, const QJsonObject& comp)
{
    // The writer takes the clips to write as a separate list, so each test passes the
    // exportableClips() of the same composition it hands over.
    return QString::fromUtf8(writeXmeml(doc, comp, exportableClips(comp).clips));
}

// A sequence at a rate with the given tracks, each a list of clip items.
QByteArray sequence(const QString& rate, const QStringList& videoTracks, const QStringList& audioTracks = {},
                    const QString& before = {})
{
    // The rate and the items are pasted in unescaped, which lets tests pass broken markup on
    // purpose. Video tracks come before audio tracks in the text; bareReferences() relies on that
    // to put a file's full element before or after its reference. The "before" text lands inside
    // the root, ahead of the sequence.
    QString text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE xmeml>\n<xmeml version=\"4\">" + before
                   + "<sequence id=\"s\"><rate>" + rate + "</rate><media><video>";
    for (const QString& items : videoTracks)
        text += "<track>" + items + "</track>";
    text += "</video><audio>";
    for (const QString& items : audioTracks)
        text += "<track>" + items + "</track>";
    return (text + "</audio></media></sequence></xmeml>").toUtf8();
}

QString clipItem(qint64 start, qint64 end, qint64 in, const QString& file = {}, const QString& inner = {})
{
    // The duration 999 and the out point 7777 are decoys: they turn up in no expected event, so a
    // reader that used them would fail. The inner text stands before the clip's own start and end,
    // which puts nested elements in the way. Inner and file are filled in by one call, because
    // with separate calls a "%20" in a URL could be taken for a place marker.
    return QStringLiteral("<clipitem id=\"x\"><name>n</name><duration>999</duration>%4<start>%1</start>"
                          "<end>%2</end><in>%3</in><out>7777</out>%5</clipitem>")
        .arg(start)
        .arg(end)
        .arg(in)
        .arg(inner, file);
}

QString fileElement(const QString& id, const QString& url)
{
    // Both texts go in with a single arg() call, so a percent escape in the URL is not mistaken
    // for a marker still to be filled.
    return QStringLiteral("<file id=\"%1\"><name>f</name><pathurl>%2</pathurl></file>").arg(id, url);
}

QString eventText(const InterchangeEvent& e)
{
    // Gives lines such as "video 0 10-40 in 5 /a.mov": kind, track, start, end, source start,
    // path. An event without a path ends in a blank, which the expected texts have to keep. The
    // path is filled in last, so a percent sign in it meets no further replacement.
    return QStringLiteral("%1 %2 %3-%4 in %5 %6").arg(e.kind).arg(e.trackIndex).arg(e.start).arg(e.end).arg(e.sourceIn).arg(e.path);
}

QStringList eventTexts(const InterchangeRead& read)
{
    QStringList list;
    for (const InterchangeEvent& e : read.events)
        list << eventText(e);
    return list;
}


// Items as other editing programs write them into a track: a clip item with
// its rate, times and file (start or end -1 where a transition joins it), a
// transition with its edit point's alignment, a generated colour matte.
QString otherClip(const QString& start, const QString& end, const QString& in, const QString& file,
                  const QString& more = {}, const QString& enabled = QStringLiteral("TRUE"))
{
    // The times are strings, so that rows can pass "-1" or "24.0" as written. The out point
    // repeats the in point, which means a clip's length can only come from its start and end. All
    // six texts go in at once, leaving percent escapes in the file URL untouched.
    return QStringLiteral("<clipitem id=\"clipitem-%1%2\"><masterclipid>masterclip-1</masterclipid><name>shot</name>"
                          "<enabled>%5</enabled><duration>1000</duration><rate><timebase>30</timebase>"
                          "<ntsc>FALSE</ntsc></rate><start>%1</start><end>%2</end><in>%3</in><out>%3</out>"
                          "<alphatype>none</alphatype>%4%6</clipitem>")
        .arg(start, end, in, file, enabled, more);
}

QString otherTransition(int start, int end, const QString& alignment)
{
    // The start and end are the span of the transition, not the edit. Where the edit falls depends
    // on the alignment: 85 to 115 with "center" gives 100, while 100 to 130 with "start" gives 100
    // as well.
    return QStringLiteral("<transitionitem><rate><timebase>30</timebase><ntsc>FALSE</ntsc></rate><start>%1</start>"
                          "<end>%2</end><alignment>%3</alignment><cutPointTicks>0</cutPointTicks><effect>"
                          "<name>Cross Dissolve</name><effectid>Cross Dissolve</effectid><effectcategory>Dissolve"
                          "</effectcategory><effecttype>transition</effecttype><mediatype>video</mediatype></effect>"
                          "</transitionitem>")
        .arg(start)
        .arg(end)
        .arg(alignment);
}

QString otherGenerator(int start, int end)
{
    // A generator has no file element, so nothing in it could be placed as media. An end of -1
    // joins it to a following transition, just as with a clip item.
    return QStringLiteral("<generatoritem id=\"generator-1\"><name>Color</name><duration>1000</duration><rate>"
                          "<timebase>30</timebase><ntsc>FALSE</ntsc></rate><start>%1</start><end>%2</end><in>0</in>"
                          "<out>100</out><enabled>TRUE</enabled><effect><name>Color</name><effectid>Color</effectid>"
                          "<effectcategory>Matte</effectcategory><effecttype>generator</effecttype><mediatype>video"
                          "</mediatype></effect></generatoritem>")
        .arg(start)
        .arg(end);
}

// The source channel an audio clip item plays and the item it is linked to.
QString channel(int index)
{
    // The link has a track index of its own, fixed at 1. A reader that took it for the source
    // channel would see channel(2) as channel 1 and count a stereo pair as the same sound placed
    // twice.
    return QStringLiteral("<sourcetrack><mediatype>audio</mediatype><trackindex>%1</trackindex></sourcetrack>"
                          "<link><linkclipref>clipitem-v</linkclipref><mediatype>video</mediatype><trackindex>1"
                          "</trackindex><clipindex>1</clipindex></link>")
        .arg(index);
}

} // namespace

// The tests share one temporary directory, which goes away with the object. File names must
// therefore differ between tests: making a folder, link or fifo fails when the name is already
// taken.
class TestXmeml : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString file(const QString& name) const { return dir.filePath(name); }

private Q_SLOTS:
    // Qt Test runs this before the other tests and skips them when it fails, so file() can rely on
    // the directory.
    void initTestCase() { QVERIFY(dir.isValid()); }

    // ------------------------------------------------------------ writing

    void writesGolden_data()
    {
        QTest::addColumn<int>("num");
        QTest::addColumn<int>("den");
        QTest::addColumn<QString>("timebase");
        QTest::addColumn<QString>("ntsc");
        QTest::addColumn<QString>("video"); // 10 s in frames
        QTest::addColumn<QString>("audio"); // 2 s in frames
        // 30000/1001 is written as timebase 30 with ntsc TRUE. Ten seconds are 299.7 frames and
        // two are 59.94, so 300 and 60 also show that lengths are rounded, not cut off.
        QTest::newRow("29.97") << 30000 << 1001 << "30" << "TRUE" << "300" << "60";
        QTest::newRow("25") << 25 << 1 << "25" << "FALSE" << "250" << "50";
        QTest::newRow("23.976") << 24000 << 1001 << "24" << "TRUE" << "240" << "48";
    }
    void writesGolden()
    {
        QFETCH(int, num);
        QFETCH(int, den);
        QFETCH(QString, timebase);
        QFETCH(QString, ntsc);
        QFETCH(QString, video);
        QFETCH(QString, audio);
        // The marks stand for everything that changes with the rate. Other frame numbers in the
        // text stay the same, because the composition counts its clips in frames.
        const QString expected = QString::fromUtf8(kGolden)
                                     .replace("@TB@", timebase)
                                     .replace("@NTSC@", ntsc)
                                     .replace("@VIDEO@", video)
                                     .replace("@AUDIO@", audio);
        const QByteArray bytes =
            writeXmeml(goldenDocument(num, den), goldenComposition(double(num) / den),
                       exportableClips(goldenComposition(double(num) / den)).clips);
        QCOMPARE(QString::fromUtf8(bytes), expected);
        // These look at the raw bytes, since decoding to a QString can swallow a byte-order mark
        // and the comparison above would then not notice it.
        QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
        QVERIFY(!bytes.contains('\r'));
    }

    void writesEmptyAudioWithoutAudioTracks()
    {
        const QJsonObject comp{{"duration", 10}, {"tracks", QJsonArray{track("video")}}, {"clips", QJsonArray{}}};
        const QString text = xmemlText(goldenDocument(30, 1), comp);
        // A track without clips and a sound part without tracks are still written, as self-closing
        // elements. The video track has to stay so that later tracks keep their numbers. The
        // indentation is part of what is compared.
        QVERIFY(text.contains("                <track/>\n            </video>\n            <audio/>\n        </media>\n"));
    }

    void clipItemDurationCoversTheAsset()
    {
        const QJsonObject comp{{"duration", 100},
                               {"tracks", QJsonArray{track("video")}},
                               {"clips", QJsonArray{clip("c", "video", "v", 0, 0, 100, 0)}}};
        const QString text = xmemlText(goldenDocument(25, 1), comp);
        // The clip lasts 100 frames but its asset 10 s, which is 250 frames at 25. The item's
        // duration is that of the source, and the clip's own length shows only in its end. The
        // enabled element in the searched text makes sure that this is the item's duration and not
        // the file's.
        QVERIFY(text.contains("<enabled>TRUE</enabled>\n                        <duration>250</duration>"));
        QVERIFY(text.contains("<end>100</end>"));
    }

    void assetWithoutSizeTakesTheCanvas()
    {
        QJsonObject doc = goldenDocument(30, 1);
        doc["assets"] = QJsonArray{QJsonObject{{"id", "v"}, {"type", "video"}, {"path", "/v.mp4"}, {"duration", 1}}};
        // Without a width the canvas falls back to 1920 while the height of 720 still comes from
        // the document, so each dimension has its own fallback.
        doc.remove("width");
        const QJsonObject comp{{"duration", 30},
                               {"tracks", QJsonArray{track("video")}},
                               {"clips", QJsonArray{clip("c", "video", "v", 0, 0, 30, 0)}}};
        const QString text = xmemlText(doc, comp);
        // The two searches differ only in indentation: the first finds the sequence's format, the
        // second the size inside the file element. The asset does not say hasAudio, so no channel
        // count may appear either.
        QVERIFY(text.contains("<width>1920</width>\n                        <height>720</height>"));
        QVERIFY(text.contains("<width>1920</width>\n                                        <height>720</height>"));
        QVERIFY(!text.contains("channelcount"));
    }

    // Names holding characters XML forbids are still read by every parser.
    void forbiddenCharactersBecomeBlanks()
    {
        QJsonObject doc = goldenDocument(30, 1);
        // The literal is split because a hex escape takes in every hex digit after it: "\x01b"
        // would be one character. The tab is allowed in XML 1.0 and must survive, unlike the two
        // control characters.
        doc["name"] = QStringLiteral("a\x01" "b\x1f" "c\td");
        const QString text = xmemlText(doc, QJsonObject{{"tracks", QJsonArray{}}});
        QVERIFY(text.contains("<name>a b c\td</name>"));
    }

    void fileUrls_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("url");
        // Each row is checked in both directions. Characters outside ASCII become the percent
        // escapes of their UTF-8 bytes, so "音" is %E9%9F%B3, while slashes and colons stay as they
        // are. An unescaped "#" or "?" would end the path of a URL, and a bare "%" could be read
        // as the start of an escape.
        QTest::newRow("blank") << "/data/my clip.mov" << "file://localhost/data/my%20clip.mov";
        QTest::newRow("Japanese") << "/素材/音.wav" << "file://localhost/%E7%B4%A0%E6%9D%90/%E9%9F%B3.wav";
        QTest::newRow("percent") << "/a/100%.mov" << "file://localhost/a/100%25.mov";
        QTest::newRow("hash") << "/a/#1.mov" << "file://localhost/a/%231.mov";
        QTest::newRow("kept") << "/a:b/c-d_e.f~g9Z" << "file://localhost/a:b/c-d_e.f~g9Z";
        QTest::newRow("query and plus") << "/a/b?c+d&e.mov" << "file://localhost/a/b%3Fc%2Bd%26e.mov";
    }
    void fileUrls()
    {
        QFETCH(QString, path);
        QFETCH(QString, url);
        QCOMPARE(fileUrlFromLocalPath(path), url);
        QCOMPARE(localPathFromFileUrl(url), path);
    }

    void localPaths_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("path");
        // An empty path means that the text is refused. Percent escapes are decoded even in a
        // plain path without a scheme. Of the hosts tried here only "localhost" in lower case
        // passes, and an escape that decodes to a line break or a nul spoils the whole URL.
        QTest::newRow("file:///abs") << "file:///abs/a.mov" << "/abs/a.mov";
        QTest::newRow("file://localhost/abs") << "file://localhost/abs/a.mov" << "/abs/a.mov";
        QTest::newRow("ours") << "file://localhost/abs/my%20clip.mov" << "/abs/my clip.mov";
        QTest::newRow("plain path") << "/abs/a.mov" << "/abs/a.mov";
        QTest::newRow("plain path decoded") << "/abs/my%20clip.mov" << "/abs/my clip.mov";
        QTest::newRow("Japanese") << "file:///%E9%9F%B3.wav" << "/音.wav";
        QTest::newRow("another host") << "file://server/share/a.mov" << "";
        QTest::newRow("host in capitals") << "file://LOCALHOST/a.mov" << "";
        QTest::newRow("encoded line break") << "file:///a%0Ab.mov" << "";
        QTest::newRow("encoded nul") << "file:///a%00b.mov" << "";
    }
    void localPaths()
    {
        QFETCH(QString, text);
        QFETCH(QString, path);
        QCOMPARE(localPathFromFileUrl(text), path);

        // The reader takes the URL without the blanks around it; a refused one
        // keeps its text, which names no local file, so it counts as missing.
        const InterchangeRead read = readXmeml(
            sequence("<timebase>30</timebase>", {clipItem(0, 10, 0, fileElement("f", "\n  " + text + " \n"))}), 30);
        QCOMPARE(read.events.size(), 1);
        QCOMPARE(read.events.at(0).path, path.isEmpty() ? text : path);
    }

    // python3's own XML parser reads our file, and its URL functions turn every
    // pathurl back into the asset's absolute path.
    void otherToolsReadOurFile()
    {
        // The names bring a blank, "%", "#" and Japanese through the URL and back. Nothing creates
        // these files, as only their paths are compared.
        const QStringList paths{file("my clip.mov"), file("素材 100%.wav"), file("#1 テイク.png")};
        QJsonArray assets;
        QJsonArray clips;
        for (int i = 0; i < paths.size(); ++i) {
            const QString id = QString::number(i);
            const QString type = i == 0 ? "video" : i == 1 ? "audio" : "image";
            assets.append(QJsonObject{{"id", id}, {"type", type}, {"name", QFileInfo(paths[i]).fileName()},
                                      {"path", paths[i]}, {"duration", 1}, {"hasAudio", i < 2}});
            // The audio clip goes to track 1, the only audio track, and the video and the image
            // share track 0. With starts at 0, 40 and 80 and 30 frames each, the last clip ends at
            // 110, the duration given to the composition.
            clips.append(clip("c" + id, type, id, i == 1 ? 1 : 0, i * 40, 30, 0));
        }
        QJsonObject doc = goldenDocument(30000, 1001);
        doc["assets"] = assets;
        doc["name"] = QStringLiteral("<&\"'> \x02 名前");
        const QJsonObject comp{{"duration", 110}, {"tracks", QJsonArray{track("video"), track("audio")}}, {"clips", clips}};
        QVERIFY(fixtures::writeAll(file("ours.xml"), writeXmeml(doc, comp, exportableClips(comp).clips)));

        // The URL is split before it is unquoted, so a "#" left unescaped would become a fragment
        // and cut the path short. Unquoting first would hide that mistake.
        const QString script = QStringLiteral(
            "import json, sys, urllib.parse, xml.etree.ElementTree as ET\n"
            "root = ET.parse(sys.argv[1]).getroot()\n"
            "assert root.tag == 'xmeml' and root.get('version') == '4'\n"
            "paths = []\n"
            "for url in root.iter('pathurl'):\n"
            "    parts = urllib.parse.urlparse(url.text)\n"
            "    assert parts.scheme == 'file' and parts.netloc == 'localhost'\n"
            "    paths.append(urllib.parse.unquote(parts.path))\n"
            "print(json.dumps({'name': root.find('sequence/name').text, 'paths': paths}))\n");
        bool ok = false;
        const QByteArray output = fixtures::runPython(script, {file("ours.xml")}, &ok);
        QVERIFY2(ok, output.constData());
        const QJsonObject answer = QJsonDocument::fromJson(output).object();
        // Three blanks: the control character has become one and stood between two others.
        QCOMPARE(answer.value("name").toString(), QStringLiteral("<&\"'>   名前"));
        QStringList read;
        for (const QJsonValue& value : answer.value("paths").toArray())
            read << value.toString();
        QCOMPARE(read, (QStringList{paths[0], paths[2], paths[1]})); // video tracks first
    }

    // ------------------------------------------------------------ reading

    void rates_data()
    {
        // The last column holds either the expected events or, as its only entry, the error that
        // ends the import. The clip's rate is passed as inner text of clipItem() and may be left
        // out.
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("clipRate");
        QTest::addColumn<double>("fps");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<qint64>("in");
        QTest::addColumn<QStringList>("events");
        const QString ntsc30 = "<timebase>30</timebase><ntsc>TRUE</ntsc>";
        QTest::newRow("29.97 into 29.97") << ntsc30 << "" << 30000.0 / 1001 << qint64(10) << qint64(40) << qint64(5)
                                          << QStringList{"video 0 10-40 in 5 /a.mov"};
        QTest::newRow("29.97 into 59.94 doubles") << ntsc30 << "" << 60000.0 / 1001 << qint64(10) << qint64(40)
                                                  << qint64(5) << QStringList{"video 0 20-80 in 10 /a.mov"};
        // Times are carried over by their seconds: frame 25 at 25 frames a second is one second,
        // thus frame 30, and frame 50 becomes 60.
        QTest::newRow("timebase 25 into 30") << "<timebase>25</timebase>" << "" << 30.0 << qint64(25) << qint64(50)
                                             << qint64(25) << QStringList{"video 0 30-60 in 30 /a.mov"};
        // Only the in point counts in the clip's own rate; start and end are in the sequence's and
        // stay 0 and 10. With ntsc taken over, the clip runs at 24000/1001, so frame 2400 is 100.1
        // s and comes to frame 3000 at 30000/1001.
        QTest::newRow("clip timebase 24 takes the sequence's ntsc")
            << ntsc30 << "<rate><timebase>24</timebase></rate>" << 30000.0 / 1001 << qint64(0) << qint64(10)
            << qint64(2400) << QStringList{"video 0 0-10 in 3000 /a.mov"};
        // With ntsc switched off for the clip, frame 2400 is exactly 100 s, which at 30000/1001 is
        // frame 2997. The difference of three frames from the row above shows whose ntsc was used.
        QTest::newRow("clip timebase 24 with ntsc FALSE")
            << ntsc30 << "<rate><timebase>24</timebase><ntsc>FALSE</ntsc></rate>" << 30000.0 / 1001 << qint64(0)
            << qint64(10) << qint64(2400) << QStringList{"video 0 0-10 in 2997 /a.mov"};
        // A timebase that is not a number gives the clip no rate of its own, so the in point of 24
        // is not converted.
        QTest::newRow("clip timebase 0 is the sequence's")
            << ntsc30 << "<rate><timebase>x</timebase></rate>" << 30000.0 / 1001 << qint64(0) << qint64(10)
            << qint64(24) << QStringList{"video 0 0-10 in 24 /a.mov"};
        QTest::newRow("ntsc ignores case and blanks")
            << "<timebase>30</timebase><ntsc> true </ntsc>" << "" << 60000.0 / 1001 << qint64(1) << qint64(2)
            << qint64(0) << QStringList{"video 0 2-4 in 0 /a.mov"};
        // A sequence timebase of 0 is treated differently from a clip's: it becomes one frame a
        // second, so frames 1 and 2 land at 30 and 60.
        QTest::newRow("timebase 0 counts as 1") << "<timebase>0</timebase>" << "" << 30.0 << qint64(1) << qint64(2)
                                                << qint64(0) << QStringList{"video 0 30-60 in 0 /a.mov"};
        // One frame a second with ntsc is 1000/1001, just under 1, and is refused, although the
        // plain rate of 1 in the row above passes.
        QTest::newRow("timebase 1 with ntsc") << "<timebase>1</timebase><ntsc>TRUE</ntsc>" << "" << 30.0 << qint64(1)
                                              << qint64(2) << qint64(0) << QStringList{"XMLのフレームレートが不正です。"};
        // A bad rate in a single clip refuses the whole file, not just that clip.
        QTest::newRow("clip timebase 121") << ntsc30 << "<rate><timebase>121</timebase></rate>" << 30.0 << qint64(1)
                                           << qint64(2) << qint64(0) << QStringList{"XMLのフレームレートが不正です。"};
        // Without a rate in the sequence its frames are taken to be the project's, so nothing is
        // converted.
        QTest::newRow("no sequence rate: the project's") << "" << "" << 25.0 << qint64(1) << qint64(2) << qint64(3)
                                                         << QStringList{"video 0 1-2 in 3 /a.mov"};
        // A negative in point on an item that has a valid place is an error for the whole file.
        // Compare the row with start -1 below, where the item is dropped first and its in point,
        // also -1, no longer matters.
        QTest::newRow("in -1 ends the import") << ntsc30 << "" << 30.0 << qint64(0) << qint64(10) << qint64(-1)
                                               << QStringList{"XMLのクリップの時間が範囲外です。"};
        QTest::newRow("end beyond the limit") << "<timebase>30</timebase>" << "" << 30.0 << qint64(0)
                                              << qint64(10368001) << qint64(0)
                                              << QStringList{"XMLのクリップの時間が範囲外です。"};
        // The limit itself is allowed, and one frame more, as in the row above, is refused.
        QTest::newRow("end at the limit") << "<timebase>30</timebase>" << "" << 30.0 << qint64(0) << qint64(10368000)
                                          << qint64(0) << QStringList{"video 0 0-10368000 in 0 /a.mov"};
        QTest::newRow("in too large") << "<timebase>30</timebase>" << "" << 30.0 << qint64(0) << qint64(1)
                                      << qint64(1036800001) << QStringList{"XMLのクリップの時間が範囲外です。"};
        QTest::newRow("start -1 drops the item") << ntsc30 << "" << 30.0 << qint64(-1) << qint64(10) << qint64(-1)
                                                 << QStringList{};
        // The two times are equal here, so an item of no length is dropped along with those that
        // run backwards.
        QTest::newRow("end before start drops the item") << ntsc30 << "" << 30.0 << qint64(10) << qint64(10)
                                                         << qint64(0) << QStringList{};
    }
    void rates()
    {
        QFETCH(QString, rate);
        QFETCH(QString, clipRate);
        QFETCH(double, fps);
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QFETCH(qint64, in);
        QFETCH(QStringList, events);
        const InterchangeRead read =
            readXmeml(sequence(rate, {clipItem(start, end, in, fileElement("f", "file:///a.mov"), clipRate)}), fps);
        // A failed read is shown as its error text, so one column can serve both kinds of row.
        QCOMPARE(read.ok() ? eventTexts(read) : QStringList{read.error}, events);
    }

    void refusesMalformedFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("unclosed") << QByteArray("<xmeml><sequence><rate><timebase>30</timebase>");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not XML") << QByteArray("TITLE: an EDL\n");
        QTest::newRow("child inside timebase") << sequence("<timebase><x>30</x></timebase>", {});
        QTest::newRow("child inside start")
            << sequence("<timebase>30</timebase>", {"<clipitem><start><v>1</v></start></clipitem>"});
        // The extra end tag closes the track early and leaves the helper's own end tag without a
        // partner. The clip item before it is complete, so this row also shows that events read
        // before the fault are thrown away.
        QTest::newRow("mismatched tags")
            << sequence("<timebase>30</timebase>", {clipItem(0, 10, 0, fileElement("f", "/a.mov")) + "</track>"});
    }
    void refusesMalformedFiles()
    {
        QFETCH(QByteArray, bytes);
        const InterchangeRead read = readXmeml(bytes, 30);
        QVERIFY(read.error.startsWith(QStringLiteral("XMLを読み込めません：")));
        // The prefix alone is not enough: some reason has to follow it.
        QVERIFY(read.error.size() > QStringLiteral("XMLを読み込めません：").size());
        QVERIFY(read.events.isEmpty());
    }

    void bareReferences()
    {
        const QString full = fileElement("f1", "file://localhost/m/a.mov");
        const QString bare = "<file id=\"f1\"/>";
        // After its full element the reference takes its path; before it, none.
        QCOMPARE(eventTexts(readXmeml(sequence("<timebase>30</timebase>", {clipItem(0, 10, 0, full)},
                                               {clipItem(0, 10, 0, bare)}),
                                      30)),
                 (QStringList{"video 0 0-10 in 0 /m/a.mov", "audio 0 0-10 in 0 /m/a.mov"}));
        // The reference is met before the element that gives its path, and the reader does not go
        // back to fill it in. The clip still keeps its place, with an empty path, which is why the
        // first text ends in a blank.
        QCOMPARE(eventTexts(readXmeml(sequence("<timebase>30</timebase>", {clipItem(0, 10, 0, bare)},
                                               {clipItem(0, 10, 0, full)}),
                                      30)),
                 (QStringList{"video 0 0-10 in 0 ", "audio 0 0-10 in 0 /m/a.mov"}));
    }

    void tracksCountPerKind()
    {
        const QString a = fileElement("a", "/a.mov");
        // The second audio track is empty but still counts, so the clip after it is on audio track
        // 2. Audio numbers start again at 0 instead of going on from the video tracks.
        const QByteArray bytes =
            sequence("<timebase>30</timebase>", {clipItem(0, 10, 0, a), clipItem(5, 15, 0, a) + clipItem(20, 30, 0, a)},
                     {clipItem(0, 10, 0, a), "", clipItem(1, 2, 0, a)});
        QCOMPARE(eventTexts(readXmeml(bytes, 30)),
                 (QStringList{"video 0 0-10 in 0 /a.mov", "video 1 5-15 in 0 /a.mov", "video 1 20-30 in 0 /a.mov",
                              "audio 0 0-10 in 0 /a.mov", "audio 2 1-2 in 0 /a.mov"}));
    }

    // The clip's own start, end and in count, not those of its filters or of a
    // sequence nested in it; the nested sequence's tracks are not the outer's.
    void outerClipKeepsItsTimes()
    {
        // The filter stands before the clip's own start and end, and carries times and a timebase
        // of its own. Taking over its timebase of 60 would turn the in point of 30 into 15.
        const QString filter = "<filter><enabled>TRUE</enabled><start>0</start><end>500</end>"
                               "<effect><name>e</name><rate><timebase>60</timebase></rate></effect></filter>";
        // The nested sequence has two tracks, one of them empty. If they were counted, the outer
        // file's next video track would be number 3 and not 1.
        const QString nested = "<sequence id=\"n\"><rate><timebase>60</timebase></rate><media><video>"
                               "<track><clipitem id=\"inner\"><rate><timebase>60</timebase></rate><start>1</start>"
                               "<end>3</end><in>7</in>" + fileElement("n", "/nested.mov") + "</clipitem></track>"
                               "<track/></video></media></sequence>";
        // The second clip has no file element directly inside it and takes the path of the one
        // within its nested sequence, while its times remain 100, 200 and 60.
        const QByteArray bytes = sequence(
            "<timebase>30</timebase>",
            {clipItem(10, 40, 30, fileElement("f", "/a.mov"), filter) + clipItem(100, 200, 60, {}, nested)},
            {}, {});
        // A second video track after the nested one is still the outer file's second.
        QByteArray twoTracks = bytes;
        // The replacement touches every match. The nested sequence escapes it only because its
        // video part ends in an empty track element, so the sole match is the end of the outer
        // video part.
        twoTracks.replace("</track></video>", "</track><track>" + clipItem(1, 2, 0, fileElement("g", "/g.mov")).toUtf8()
                                                  + "</track></video>");
        QCOMPARE(eventTexts(readXmeml(twoTracks, 30)),
                 (QStringList{"video 0 10-40 in 30 /a.mov", "video 0 100-200 in 60 /nested.mov",
                              "video 1 1-2 in 0 /g.mov"}));
    }

    // Clip items outside every track (in a bin) place nothing and leave the
    // next clip item alone; their file elements still serve references.
    void binClipsPlaceNothing()
    {
        // The bin comes ahead of the sequence, so its file element is known by the time the
        // track's item refers to it. That item has no in point, which reads as 0.
        const QString bin = "<bin><children>" + clipItem(0, 50, 0, fileElement("b", "/bin.mov")) + "</children></bin>";
        const QByteArray bytes =
            sequence("<timebase>30</timebase>", {"<clipitem><start>5</start><end>9</end><file id=\"b\"/></clipitem>"},
                     {}, bin);
        QCOMPARE(eventTexts(readXmeml(bytes, 30)), (QStringList{"video 0 5-9 in 0 /bin.mov"}));
    }

    // Sequences as other editing programs write them: every clip at its place
    // and every loss counted in the notes.
    void readsOtherProgramsSequences_data()
    {
        QTest::addColumn<QStringList>("video");
        QTest::addColumn<QStringList>("audio");
        QTest::addColumn<QStringList>("events"); // "off" after a clip on a switched-off track
        QTest::addColumn<QString>("notes");
        const QString a = fileElement("file-1", "file://localhost/m/a.mov");
        const QString b = fileElement("file-2", "file://localhost/m/b.mov");
        const QString aAgain = "<file id=\"file-1\"/>";
        const QString on = "<enabled>TRUE</enabled><locked>FALSE</locked>";
        const QString off = "<enabled>FALSE</enabled><locked>FALSE</locked>";
        // The transition runs from 85 to 115 around its centre, so both open ends become frame
        // 100. The second clip keeps its in point of 10. The track's own enabled element follows
        // its items, so it must not be taken for the last clip's.
        QTest::newRow("dissolve between two clips")
            << QStringList{otherClip("0", "-1", "0", a) + otherTransition(85, 115, "center")
                           + otherClip("-1", "200", "10", b) + on}
            << QStringList{} << QStringList{"video 0 0-100 in 0 /m/a.mov", "video 0 100-200 in 10 /m/b.mov"}
            << "（トランジション1件はカットで配置）";
        // With "start" the edit is the transition's first frame, 100; its middle would be 115.
        QTest::newRow("transition starting at the edit")
            << QStringList{otherClip("0", "-1", "0", a) + otherTransition(100, 130, "start")
                           + otherClip("-1", "200", "10", b)}
            << QStringList{} << QStringList{"video 0 0-100 in 0 /m/a.mov", "video 0 100-200 in 10 /m/b.mov"}
            << "（トランジション1件はカットで配置）";
        // One clip open at both ends takes its start from the transition before it, at frame 0,
        // and its end from the one after it, at frame 90. Each of the two transitions counts in
        // the note.
        QTest::newRow("fade from black and to black")
            << QStringList{otherTransition(0, 15, "start-black") + otherClip("-1", "-1", "5", a)
                           + otherTransition(80, 90, "end-black")}
            << QStringList{} << QStringList{"video 0 0-90 in 5 /m/a.mov"} << "（トランジション2件はカットで配置）";
        // Two items with the same file and times on channels 1 and 2 are one stereo sound and
        // become one event. The track that this empties disappears, so the third track is number
        // 1. A track that was empty in the file keeps its number, as tracksCountPerKind() shows.
        QTest::newRow("stereo pair")
            << QStringList{otherClip("0", "90", "0", a)}
            << QStringList{otherClip("0", "90", "0", aAgain, channel(1)) + on,
                           otherClip("0", "90", "0", aAgain, channel(2)) + on,
                           otherClip("0", "60", "0", b, channel(1)) + on}
            << QStringList{"video 0 0-90 in 0 /m/a.mov", "audio 0 0-90 in 0 /m/a.mov", "audio 1 0-60 in 0 /m/b.mov"}
            << "";
        // The pair is recognised in either order, even though the item with channel 1 comes second
        // and has only a reference to the file.
        QTest::newRow("stereo pair, second channel first")
            << QStringList{}
            << QStringList{otherClip("0", "90", "0", a, channel(2)), otherClip("0", "90", "0", aAgain, channel(1))}
            << QStringList{"audio 0 0-90 in 0 /m/a.mov"} << "";
        // The same channel twice is no stereo pair, so both clips stay; merging them would change
        // the loudness.
        QTest::newRow("sound doubled on purpose")
            << QStringList{}
            << QStringList{otherClip("0", "90", "0", a, channel(1)), otherClip("0", "90", "0", aAgain, channel(1))}
            << QStringList{"audio 0 0-90 in 0 /m/a.mov", "audio 1 0-90 in 0 /m/a.mov"} << "";
        // Two kinds of "disabled" are kept apart: a disabled clip is left out and counted in the
        // note, while clips on a disabled track are still placed, with the track marked as off and
        // nothing in the note.
        QTest::newRow("disabled clip and disabled tracks")
            << QStringList{otherClip("0", "30", "0", a, {}, "FALSE") + otherClip("30", "60", "0", aAgain) + on,
                           otherClip("0", "30", "0", aAgain) + off}
            << QStringList{otherClip("0", "30", "0", aAgain, channel(1)) + off}
            << QStringList{"video 0 30-60 in 0 /m/a.mov", "video 1 0-30 in 0 /m/a.mov off",
                           "audio 0 0-30 in 0 /m/a.mov off"}
            << "（無効のクリップ1件は除外）";
        // Decimal times are accepted, and the in point of 12.5 is rounded up to 13.
        QTest::newRow("decimal times")
            << QStringList{otherClip("24.0", "48.0", "12.5", a)} << QStringList{}
            << QStringList{"video 0 24-48 in 13 /m/a.mov"} << "";
        QTest::newRow("clip next to a generator")
            << QStringList{otherGenerator(0, 50) + otherClip("50", "100", "0", a)} << QStringList{}
            << QStringList{"video 0 50-100 in 0 /m/a.mov"} << "（テロップ・カラーなどの生成クリップ1件は除外）";
        // The generator itself is left out, but the transition that joins it to the clip still has
        // to be worked out: its middle, frame 50, is where the clip starts. The notes come with
        // generators first and transitions second.
        QTest::newRow("generator joined to a clip")
            << QStringList{otherGenerator(0, -1) + otherTransition(40, 60, "center") + otherClip("-1", "150", "0", a)}
            << QStringList{} << QStringList{"video 0 50-150 in 0 /m/a.mov"}
            << "（テロップ・カラーなどの生成クリップ1件は除外）（トランジション1件はカットで配置）";
        // The first clip waits for a transition and meets another clip; the one on the second
        // track starts open with none before it. Both are dropped and counted. The open end of the
        // first track must not be joined to anything in the second.
        QTest::newRow("a transition that never comes")
            << QStringList{otherClip("0", "-1", "0", a) + otherClip("100", "200", "0", b), otherClip("-1", "50", "0", a)}
            << QStringList{} << QStringList{"video 0 100-200 in 0 /m/b.mov"} << "（読み取れないクリップ2件は除外）";
    }
    void readsOtherProgramsSequences()
    {
        QFETCH(QStringList, video);
        QFETCH(QStringList, audio);
        QFETCH(QStringList, events);
        QFETCH(QString, notes);
        const InterchangeRead read =
            readXmeml(sequence("<timebase>30</timebase><ntsc>FALSE</ntsc>", video, audio), 30);
        QVERIFY2(read.ok(), qPrintable(read.error));
        QStringList got;
        for (const InterchangeEvent& e : read.events) {
            // Files of this kind give plain frame positions in the source, so no event may claim a
            // source timecode, and the speed stays at 1.
            QVERIFY(!e.sourceTimecode);
            QCOMPARE(e.speed, 1.0);
            got << eventText(e) + (e.trackEnabled ? "" : " off");
        }
        QCOMPARE(got, events);
        // Losses are checked in the wording the user sees, and an import that lost nothing gives
        // an empty text.
        QCOMPARE(interchangeNotesText(read.notes), notes);
    }

    void ownFileReadsBack_data()
    {
        QTest::addColumn<int>("num");
        QTest::addColumn<int>("den");
        QTest::newRow("29.97") << 30000 << 1001;
        QTest::newRow("25") << 25 << 1;
        QTest::newRow("23.976") << 24000 << 1001;
    }
    void ownFileReadsBack()
    {
        QFETCH(int, num);
        QFETCH(int, den);
        const double fps = double(num) / den;
        const QJsonObject comp = goldenComposition(fps);
        // The rate passed to the reader is the one the file was written at, so no conversion may
        // move a frame and the same events are expected in each row. A timebase of 30 with ntsc
        // read as plain 30 would shift the longer times.
        const InterchangeRead read = readXmeml(writeXmeml(goldenDocument(num, den), comp, exportableClips(comp).clips), fps);
        QVERIFY(read.ok());
        // The audio clip from the video file gets its path through a reference, the still starts
        // at 0, and the clip without an asset does not come back at all.
        QCOMPARE(eventTexts(read),
                 (QStringList{"video 0 0-100 in 30 /media/my clip.mp4", "video 1 10-60 in 0 /media/still.png",
                              "audio 0 0-100 in 30 /media/my clip.mp4", "audio 0 120-150 in 0 /media/音.wav"}));
    }

    // ------------------------------------------------------------ media paths

    void importableFiles()
    {
        QVERIFY(fixtures::writeAll(file("a.mov"), "x"));
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        // A link counts as what it points to: the one to a file passes, and the one to a folder is
        // refused in spite of its ending.
        QVERIFY(QFile::link(file("a.mov"), file("link.mov")));
        QVERIFY(QFile::link(file("folder"), file("folderlink.mov")));
        // Opening a fifo for reading waits until someone writes to it. A check that opened the
        // file to find out would hang here.
        QCOMPARE(::mkfifo(QFile::encodeName(file("fifo.mov")).constData(), 0600), 0);

        QVERIFY(isImportableMediaFile(file("a.mov")));
        QVERIFY(isImportableMediaFile(file("link.mov")));
        QVERIFY(!isImportableMediaFile(file("folderlink.mov")));
        QVERIFY(!isImportableMediaFile(file("folder")));
        QVERIFY(!isImportableMediaFile(file("fifo.mov")));
        // A device that can be read without end is no media file either.
        QVERIFY(!isImportableMediaFile(QStringLiteral("/dev/zero")));
        QVERIFY(!isImportableMediaFile(file("gone.mov")));
        // Only absolute paths will do; a relative one would depend on the working directory.
        QVERIFY(!isImportableMediaFile(QStringLiteral("a.mov")));
        QVERIFY(!isImportableMediaFile(QString()));
        // The name without the line break exists, so this shows that the path is not trimmed
        // before it is looked up.
        QVERIFY(!isImportableMediaFile(file("a.mov") + QStringLiteral("\n")));

        const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(socket >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray socketPath = QFile::encodeName(file("socket.mov"));
        // A local socket's address has room for a short path only, and the temporary directory may
        // lie too deep for it. The socket check is then left out instead of failing. Requiring the
        // path to be strictly shorter leaves the zeroed address at least one nul at its end.
        if (size_t(socketPath.size()) < sizeof(address.sun_path)) {
            std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
            // It is bind() that creates the socket's entry in the directory, so the check below
            // has to come after it.
            QCOMPARE(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
            QVERIFY(!isImportableMediaFile(file("socket.mov")));
        }
        ::close(socket);
    }
};

// The tests need no display, so they run with a core application and no window system.
QTEST_GUILESS_MAIN(TestXmeml)
#include "tst_xmeml.moc"
