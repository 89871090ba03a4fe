// The media tasks' pure builders and rules: ffmpeg command lines, analysis
// data, relink reach, freeze frames and the scene cuts as frames, markers and
// clip pieces.
#include "document/motiontrim.h"
#include "tasks/mediaarguments.h"
#include "tasks/taskrules.h"

#include <QJsonDocument>
#include <QTest>

using namespace Studio;

namespace {

QJsonObject object(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

QJsonObject clip(const QString& id, int start, int duration, const QJsonObject& more = {})
{
    QJsonObject record{{"id", id}, {"type", "video"}, {"start", start}, {"duration", duration}, {"track", 0},
                       {"sourceIn", 0}, {"speed", 1}, {"animationOffset", 0}};
    for (auto it = more.begin(); it != more.end(); ++it)
        record[it.key()] = it.value();
    return record;
}

// "start+duration@sourceIn" of each clip in list order.
QStringList spans(const QJsonArray& clips)
{
    QStringList list;
    for (const QJsonValue& value : clips) {
        const QJsonObject c = value.toObject();
        list << QStringLiteral("%1+%2@%3")
                    .arg(c.value("start").toInt())
                    .arg(c.value("duration").toInt())
                    .arg(c.value("sourceIn").toDouble());
    }
    return list;
}

} // namespace

class TaskRulesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void jobHead()
    {
        QCOMPARE(mediaJobArguments({"-i", "a.mp4", "b.mkv"}),
                 QStringList({"-hide_banner", "-loglevel", "error", "-n", "-progress", "pipe:1", "-nostats", "-i",
                              "a.mp4", "b.mkv"}));
    }

    void proxyPass()
    {
        QCOMPARE(proxyArguments("/media/a.mp4", "/work/proxies/x.mkv"),
                 QStringList({"-i", "/media/a.mp4", "-map", "0:v:0", "-map", "0:a?", "-c:a", "pcm_s16le", "-vf",
                              "scale=w='min(960,trunc(iw/2)*2)':h=-2", "-c:v", "mpeg4", "-q:v", "3", "-g", "1",
                              "/work/proxies/x.mkv"}));
    }

    void hdrRun()
    {
        const QStringList arguments = hdrArguments("/media/hdr.mkv", "/work/derived/x-sdr.mkv");
        QCOMPARE(arguments.size(), 22);
        QCOMPARE(arguments,
                 QStringList({"-hide_banner", "-loglevel", "error", "-nostats", "-progress", "pipe:1", "-y", "-i",
                              "/media/hdr.mkv", "-map", "0:v:0", "-map", "0:a?", "-vf",
                              "zscale=t=linear:npl=203,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=hable:desat=0,"
                              "zscale=t=bt709:m=bt709:r=tv,format=yuv420p",
                              "-c:v", "mpeg4", "-q:v", "2", "-c:a", "pcm_s16le", "/work/derived/x-sdr.mkv"}));
    }

    void sceneRun_data()
    {
        QTest::addColumn<double>("threshold");
        QTest::addColumn<QString>("sent");
        QTest::newRow("0.5 becomes 1") << 0.5 << "1.000000";
        QTest::newRow("75 becomes 60") << 75.0 << "60.000000";
        QTest::newRow("the default 10") << 10.0 << "10.000000";
        QTest::newRow("a fraction") << 12.25 << "12.250000";
    }
    void sceneRun()
    {
        QFETCH(double, threshold);
        QFETCH(QString, sent);
        const QStringList arguments = sceneArguments(3.5, 1.0 / 3, "/media/a.mp4", threshold);
        QCOMPARE(arguments.size(), 19);
        QCOMPARE(arguments,
                 QStringList({"-hide_banner", "-nostats", "-loglevel", "info", "-progress", "pipe:1", "-ss", "3.500000",
                              "-t", "0.333333", "-i", "/media/a.mp4", "-map", "0:v:0", "-vf",
                              "scale=320:-2,scdet=threshold=" + sent + ":sc_pass=1,metadata=mode=print", "-f", "null",
                              "-"}));
    }

    void analysisData_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("uses");
        QTest::newRow("nothing") << R"({"id":"a"})" << false;
        QTest::newRow("follow: null") << R"({"follow":null})" << true;
        QTest::newRow("motionTracks: []") << R"({"motionTracks":[]})" << false;
        QTest::newRow("motionTracks with one") << R"({"motionTracks":[{"id":"t"}]})" << true;
        QTest::newRow("motionTracks not a list") << R"({"motionTracks":{"id":"t"}})" << false;
        QTest::newRow("removal") << R"({"removal":{}})" << true;
        QTest::newRow("matteId empty") << R"({"matteId":""})" << true;
        QTest::newRow("reframe false") << R"({"reframe":false})" << true;
        QTest::newRow("privacy alone") << R"({"privacy":[{"x":1}]})" << false;
    }
    void analysisData()
    {
        QFETCH(QString, json);
        QFETCH(bool, uses);
        QCOMPARE(usesAnalysis(object(json.toUtf8().constData())), uses);
    }

    void sourceReach_data()
    {
        QTest::addColumn<QJsonObject>("clip");
        QTest::addColumn<double>("need");
        // 75 frames at speed 2 from second 10: up to second 15.
        QTest::newRow("speed 2 from 10") << clip("a", 30, 75, {{"assetId", "v"}, {"sourceIn", 10}, {"speed", 2}}) << 15.0;
        QTest::newRow("another asset") << clip("a", 0, 75, {{"assetId", "w"}, {"sourceIn", 40}}) << 0.0;
        QTest::newRow("time remap reaching back")
            << clip("a", 0, 60,
                    {{"assetId", "v"},
                     {"timeRemap", QJsonArray{QJsonObject{{"frame", 0}, {"seconds", 8}},
                                              QJsonObject{{"frame", 30}, {"seconds", 2}}}}})
            << 8.0;
    }
    void sourceReach()
    {
        QFETCH(QJsonObject, clip);
        QFETCH(double, need);
        QJsonObject main{{"clips", QJsonArray{clip}}};
        QJsonObject other{{"clips", QJsonArray{::clip("b", 0, 30, {{"assetId", "v"}, {"sourceIn", 1}})}}};
        const QJsonObject document{{"compositions", QJsonObject{{"main", main}, {"other", other}}}};
        QCOMPARE(latestSourceUse(document, "v", 30), std::max(need, 2.0));
    }

    void freezeFrames_data()
    {
        QTest::addColumn<int>("playhead");
        QTest::addColumn<int>("frame");
        QTest::newRow("after the clip: its last frame") << 100 << 69;
        QTest::newRow("before the clip: its first frame") << 10 << 40;
        QTest::newRow("inside") << 55 << 55;
        QTest::newRow("on its last frame") << 69 << 69;
    }
    void freezeFrames()
    {
        QFETCH(int, playhead);
        QFETCH(int, frame);
        QCOMPARE(freezeFrameFor(clip("a", 40, 30), playhead), frame);
    }

    void frozenClipKeeps()
    {
        const QJsonObject source = clip("a", 40, 30,
                                        {{"assetId", "v"}, {"name", "走る"}, {"sourceIn", 3.5}, {"speed", 2},
                                         {"linkId", "L"}, {"audioSeparated", true}, {"motionTracks", QJsonArray{}},
                                         {"timeRemap", QJsonArray{}}, {"params", QJsonObject{{"x", 5}}}});
        const QJsonObject frozen = frozenClip(source, "still");
        QCOMPARE(frozen.value("assetId").toString(), QString("still"));
        QCOMPARE(frozen.value("type").toString(), QString("image"));
        QCOMPARE(frozen.value("sourceIn"), QJsonValue(0));
        QCOMPARE(frozen.value("speed"), QJsonValue(1));
        for (const char* key : {"timeRemap", "linkId", "audioSeparated", "motionTracks"})
            QVERIFY2(!frozen.contains(key), key);
        for (const char* key : {"id", "start", "duration", "track", "name", "params"})
            QCOMPARE(frozen.value(key), source.value(key));
    }

    void sceneFrames_data()
    {
        QTest::addColumn<QString>("log");
        QTest::addColumn<int>("start");
        QTest::addColumn<double>("speed");
        QTest::addColumn<int>("duration");
        QTest::addColumn<QList<int>>("frames");
        QTest::newRow("speed 2: 1 s is 15 frames") << "pts_time:1.0" << 100 << 2.0 << 90 << QList<int>{115};
        // Frames 101 and 189 leave a piece of one frame; 102 and 188 do not.
        QTest::newRow("the ends") << "pts_time:0.033333 pts_time:0.066667 pts_time:2.933333 pts_time:2.966667" << 100
                                  << 1.0 << 90 << QList<int>{102, 188};
        QTest::newRow("two apart at least") << "pts_time:0.666667\npts_time:0.7\npts_time:0.766667" << 100 << 1.0 << 90
                                            << QList<int>{120, 123};
        QTest::newRow("not a number counts as 0") << "pts_time:1.2.3 pts_time:1" << 0 << 1.0 << 90
                                                  << QList<int>{30};
        QTest::newRow("none") << "frame:0 pts:0" << 0 << 1.0 << 90 << QList<int>{};
        QTest::newRow("halves away from zero") << "pts_time:0.05" << 0 << 1.0 << 90 << QList<int>{2};
    }
    void sceneFrames()
    {
        QFETCH(QString, log);
        QFETCH(int, start);
        QFETCH(double, speed);
        QFETCH(int, duration);
        QFETCH(QList<int>, frames);
        QCOMPARE(sceneCutFrames(log, start, speed, duration, 30), frames);
    }

    void sceneMarkersFollowUserMarkers()
    {
        const QJsonArray markers{QJsonObject{{"frame", 150}, {"kind", "marker"}, {"label", "ここ"}},
                                 QJsonObject{{"kind", "marker"}, {"label", "枠なし"}}};
        const QJsonArray sorted = withSceneMarkers(markers, {120, 150});
        QCOMPARE(sorted.size(), 4);
        QCOMPARE(sorted.at(0).toObject().value("label").toString(), QString("枠なし")); // no frame sorts as 0
        QCOMPARE(sorted.at(1).toObject(), QJsonObject({{"frame", 120}, {"kind", "scene"}, {"label", "シーン"}}));
        QCOMPARE(sorted.at(2).toObject().value("label").toString(), QString("ここ"));
        QCOMPARE(sorted.at(3).toObject(), QJsonObject({{"frame", 150}, {"kind", "scene"}, {"label", "シーン"}}));
    }

    void splitALinkedPair()
    {
        const QJsonObject video = clip("v", 100, 90, {{"linkId", "L"}, {"audioSeparated", true}});
        QJsonObject audio = clip("a", 100, 90, {{"linkId", "L"}, {"type", "audio"}, {"track", 1}});
        const QJsonObject other = clip("o", 100, 90, {{"track", 2}});
        const QJsonArray result = splitAtSceneCuts({video, audio, other}, {"v", "a"}, {120, 150}, 30);
        QCOMPARE(spans(result), QStringList({"100+20@0", "120+30@0.666667", "150+40@1.66667", "100+20@0",
                                             "120+30@0.666667", "150+40@1.66667", "100+90@0"}));
        const auto at = [&](int i) { return result.at(i).toObject(); };
        QCOMPARE(at(0).value("id").toString(), QString("v"));
        QCOMPARE(at(3).value("id").toString(), QString("a"));
        QCOMPARE(at(0).value("linkId").toString(), QString("L"));
        QCOMPARE(at(3).value("linkId").toString(), QString("L"));
        const QString middle = at(1).value("linkId").toString();
        const QString last = at(2).value("linkId").toString();
        QVERIFY(!middle.isEmpty() && middle != "L" && !last.isEmpty() && last != "L" && middle != last);
        QCOMPARE(at(4).value("linkId").toString(), middle);
        QCOMPARE(at(5).value("linkId").toString(), last);
        QCOMPARE(at(1).value("animationOffset").toInt(), 20);
        QCOMPARE(at(2).value("animationOffset").toInt(), 50);
        QCOMPARE(at(6), other);
        QSet<QString> ids;
        for (const QJsonValue& value : result)
            ids.insert(value.toObject().value("id").toString());
        QCOMPARE(ids.size(), 7);
    }

    void rightPieceSourceAndOffset()
    {
        const QJsonObject source = clip("v", 0, 60, {{"sourceIn", 3.0}, {"speed", 1.5}, {"animationOffset", 4},
                                                     {"transitionOut", QJsonObject{{"type", "dissolve"}}}});
        const QJsonArray result = splitAtSceneCuts({source}, {"v"}, {20}, 30);
        QCOMPARE(result.size(), 2);
        const QJsonObject right = result.at(1).toObject();
        QCOMPARE(right.value("sourceIn").toDouble(), 4.0);
        QCOMPARE(right.value("animationOffset").toInt(), 24);
        QCOMPARE(right.value("start").toInt(), 20);
        QCOMPARE(right.value("duration").toInt(), 40);
        QVERIFY(!right.contains("linkId"));
        // Everything else goes with both pieces as it was.
        QCOMPARE(result.at(0).toObject().value("transitionOut"), source.value("transitionOut"));
        QCOMPARE(right.value("transitionOut"), source.value("transitionOut"));
    }

    void piecesGoThroughTheTrackTrim()
    {
        QJsonArray samples;
        for (int i = 0; i <= 30; ++i)
            samples.append(QJsonArray{i * 0.1, 0.5, 0.5, 0.1, 0.1, true});
        const QJsonObject track{{"id", "t1"}, {"sourceEnd", 3.1}, {"samples", samples}};
        const QJsonObject source = clip("v", 0, 90, {{"motionTracks", QJsonArray{track}}});
        const QJsonArray result = splitAtSceneCuts({source}, {"v"}, {30, 60}, 30);
        QCOMPARE(result.size(), 3);
        // Each piece is narrowed by the one trim every cut uses.
        for (const QJsonValue& value : result) {
            QJsonObject piece = value.toObject();
            QVERIFY(piece.contains("motionTracks"));
            QJsonObject untrimmed = piece;
            untrimmed["motionTracks"] = source.value("motionTracks");
            trimMotionTracks(untrimmed, 30);
            QCOMPARE(piece.value("motionTracks"), untrimmed.value("motionTracks"));
        }
        const QJsonObject middle = result.at(1).toObject()["motionTracks"].toArray().at(0).toObject();
        QCOMPARE(middle["samples"].toArray().size(), 11); // 1 s to 2 s
        QCOMPARE(middle["sourceEnd"].toDouble(), 3.0);
    }

    void cutsOutsideAClipChangeNothing()
    {
        const QJsonObject source = clip("v", 100, 90);
        QCOMPARE(splitAtSceneCuts({source}, {"v"}, {100, 190, 50}, 30), QJsonArray{source});
        QCOMPARE(splitAtSceneCuts({source}, {"w"}, {120}, 30), QJsonArray{source});
    }
};

QTEST_GUILESS_MAIN(TaskRulesTest)
#include "tst_taskrules.moc"
