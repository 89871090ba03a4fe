// The retiming, tagging and search builders as text: the reverse segment plan
// and its join, the ramp and speed-curve scripts, the tempo stages, the
// stabilisation request, the tag records and the search hits.
#include "tasks/mediasearch.h"
#include "tasks/retimeplans.h"

#include <QJsonDocument>
#include <QTest>

using namespace Studio;

namespace {

// Builds a source whose start is 0 and whose frame rates are both 30, so a frame count in the
// tests below is simply seconds times 30. Callers vary the size, span, speed and which streams are
// present.
RetimeSource reverseSource(int width, int height, double span, double speed, bool picture, bool audio)
{
    RetimeSource source;
    source.path = "/media/clip.mp4";
    source.start = 0;
    source.span = span;
    source.fps = 30;
    source.speed = speed;
    source.width = width;
    source.height = height;
    source.assetFps = 30;
    source.picture = picture;
    source.audio = audio;
    return source;
}

// Nests plain lists the way a curve arrives as variants: a list whose elements are themselves
// lists.
QVariantList pointList(const QList<QVariantList>& points)
{
    QVariantList list;
    // The explicit QVariant keeps each point as one element. Appending the bare QVariantList would
    // pick the overload that joins lists, and the points would be flattened into one row of
    // numbers.
    for (const QVariantList& point : points)
        list.append(QVariant(point));
    return list;
}

// Text that doesn't parse gives an empty object here rather than an error, so a typo in a fixture
// shows up as a failed comparison later.
QJsonObject object(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

// Seconds since the first frame, in the terms of the setpts filter: PTS counts in time base units,
// and TB turns them into seconds. The ramp and curve scripts both build their picture timing on
// this expression.
const QString kFrameTime = "((PTS-STARTPTS)*TB)";

} // namespace

// Qt Test calls a slot named with the suffix _data first, then runs the slot of the same name once
// for each row. Names and types in QFETCH must agree with the columns added there. The checks
// compare built argument lists, scripts and records with literal text; no media file is opened.
class RetimePlansTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The stages multiply to the factor, and each stays between 0.5 and 2: 5 is 2 × 2 × 1.25, and
    // 0.2 is 0.5 × 0.5 × 0.8. Factor 1 still yields a stage. Zero, negative and non-finite factors
    // yield an empty string, as halving or doubling could never bring them into range.
    void tempoChain_data()
    {
        QTest::addColumn<double>("factor");
        QTest::addColumn<QString>("chain");
        QTest::newRow("5") << 5.0 << ",atempo=2,atempo=2,atempo=1.250000000";
        QTest::newRow("0.2") << 0.2 << ",atempo=0.5,atempo=0.5,atempo=0.800000000";
        QTest::newRow("1") << 1.0 << ",atempo=1.000000000";
        QTest::newRow("0: nothing") << 0.0 << "";
        QTest::newRow("negative: nothing") << -2.0 << "";
        QTest::newRow("infinite: nothing") << qInf() << "";
        QTest::newRow("NaN: nothing") << qQNaN() << "";
    }
    void tempoChain()
    {
        QFETCH(double, factor);
        QFETCH(QString, chain);
        QCOMPARE(atempoChain(factor), chain);
    }

    // The same splitting as in the reverse plan, but the caller picks the number of decimals; the
    // speed curve writes six where the reverse plan writes nine. 0.3 becomes 0.5 × 0.6.
    void curveTempoStages_data()
    {
        QTest::addColumn<double>("factor");
        QTest::addColumn<QString>("stages");
        QTest::newRow("5") << 5.0 << ",atempo=2,atempo=2,atempo=1.250000";
        QTest::newRow("0.3") << 0.3 << ",atempo=0.5,atempo=0.600000";
        QTest::newRow("1.25") << 1.25 << ",atempo=1.250000";
    }
    void curveTempoStages()
    {
        QFETCH(double, factor);
        QFETCH(QString, stages);
        QCOMPARE(tempoStages(factor, 6), stages);
    }

    // Segments are counted in output frames at 30 fps, so speed shortens the plan before it is
    // cut. Each row gives the frames of a full segment, the number of segments, how they are
    // shared out over processes, and the frames in the one short segment.
    void reversePlan_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("span");
        QTest::addColumn<double>("speed");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<int>("segment");
        QTest::addColumn<int>("segments");
        QTest::addColumn<QList<int>>("runs"); // segments in each process
        QTest::addColumn<int>("lastFrames");
        // 10 s is 300 output frames. Segments of 16 need 19, and the remainder is 300 - 18 × 16 =
        // 12 frames.
        QTest::newRow("1080p: the memory bound") << 1920 << 1080 << 10.0 << 1.0 << true << 16 << 19
                                                 << QList<int>{19} << 12;
        QTest::newRow("360p: two seconds") << 640 << 360 << 10.0 << 1.0 << true << 60 << 5 << QList<int>{5} << 60;
        QTest::newRow("sound only: ten seconds") << 0 << 0 << 10.0 << 1.0 << false << 300 << 1 << QList<int>{1}
                                                 << 300;
        // 4.5 s of source at speed 1.5 plays for 3 s, or 90 frames: one segment of 60 and one of
        // 30.
        QTest::newRow("90 frames at 1.5 stay 90") << 640 << 360 << 4.5 << 1.5 << true << 60 << 2 << QList<int>{2}
                                                  << 30;
        // 1800 frames make 113 segments of at most 16, the short one holding 1800 - 112 × 16 = 8.
        // At 32 segments a run, that leaves 17 for the fourth.
        QTest::newRow("a minute at 1080p: runs of 32") << 1920 << 1080 << 60.0 << 1.0 << true << 16 << 113
                                                       << QList<int>{32, 32, 32, 17} << 8;
        // 100 s is 3000 frames in ten segments of 300, each 10 s long. Six of them fill a minute,
        // so the second run takes the other four.
        QTest::newRow("sound only: runs of a minute") << 0 << 0 << 100.0 << 1.0 << false << 300 << 10
                                                      << QList<int>{6, 4} << 300;
    }
    void reversePlan()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(double, span);
        QFETCH(double, speed);
        QFETCH(bool, picture);
        QFETCH(int, segment);
        QFETCH(int, segments);
        QFETCH(QList<int>, runs);
        QFETCH(int, lastFrames);
        const RetimeSource source = reverseSource(width, height, span, speed, picture, true);
        QCOMPARE(reverseSegmentFrames(source), segment);
        const RetimeJob job = reverseJob(source, "/work/media-work/job", "/work/derived/out.mkv");
        // One pass for each run, then a final pass that joins their files. The durations are
        // parallel to the passes.
        QCOMPARE(job.passes.size(), runs.size() + 1);
        QCOMPARE(job.durations.size(), runs.size() + 1);
        // Every run writes its segments' sound files, numbered on from the run before.
        int numbered = 0;
        double seconds = 0;
        for (qsizetype r = 0; r < runs.size(); ++r) {
            const QStringList& pass = job.passes.at(r);
            for (int i = numbered; i < numbered + runs.at(r); ++i)
                QVERIFY2(pass.contains(QString("/work/media-work/job/a%1.mkv").arg(i)), qPrintable(pass.join(' ')));
            // The next number belongs to the following run, so finding it here would mean two
            // processes writing the same file.
            QVERIFY(!pass.contains(QString("/work/media-work/job/a%1.mkv").arg(numbered + runs.at(r))));
            numbered += runs.at(r);
            seconds += job.durations.at(r);
        }
        QCOMPARE(numbered, segments);
        // Durations are in output seconds, so the runs together cover span divided by speed.
        // Comparing whole frames absorbs the rounding of the sums; the join's own entry is left
        // out of the loop.
        QCOMPARE(int(std::round(seconds * 30)), int(std::round(span / speed * 30)));
        // With a picture, the main list names the video files and the sound has a list of its own.
        // Without one, the main list is the sound list.
        const QByteArray& soundList = picture ? job.soundList : job.concatList;
        QCOMPARE(soundList.count('\n'), segments);
        QCOMPARE(job.concatList.count('\n'), segments);
        // The output starts with the segment at the end of the source range.
        const QString last = QString::number(segments - 1);
        QVERIFY(soundList.startsWith("file '/work/media-work/job/a" + last.toUtf8() + ".mkv'\n"));
        // Segment 0 lies at the start of the source range, so reversed it plays at the end.
        QVERIFY(soundList.endsWith("file '/work/media-work/job/a0.mkv'\n"));
        if (picture)
            QVERIFY(job.concatList.startsWith("file '/work/media-work/job/v" + last.toUtf8() + ".mkv'\n"));
        // Takes the argument that follows the option. Were the option missing, the index would be
        // 0 and the check below would fail on the wrong text.
        const QString filters = job.passes.first().at(job.passes.first().indexOf("-filter_complex") + 1);
        // The short segment is number 0, at the start of the source, and not the highest number.
        // In the first row its 12 frames give a duration of 0.400000000.
        QVERIFY2(filters.contains(QString(",apad,atrim=duration=%1[a0]").arg(lastFrames / 30.0, 0, 'f', 9)),
                 qPrintable(filters));
        // The last run reads up to the end of the range, its last window the last segment's frames.
        const QStringList& lastRun = job.passes.at(runs.size() - 1);
        // Positions 1 and 3 hold the values of -ss and -t. The source starts at 0 here, so their
        // sum is the end of the range.
        QCOMPARE(lastRun.at(1).toDouble() + lastRun.at(3).toDouble(), span);
        // Trim windows count from the run's own -ss and not from the start of the file, so the
        // last window must end exactly at the run's -t.
        const QString window = QString(":end=%1").arg(lastRun.at(3).toDouble(), 0, 'f', 9);
        QVERIFY(lastRun.join(' ').contains(window + ",areverse"));
        // The concat demuxer refuses absolute paths unless -safe is 0, and the list files contain
        // absolute paths.
        QStringList join{"-f", "concat", "-safe", "0", "-i", "/work/media-work/job/concat.txt"};
        if (picture)
            join << "-f" << "concat" << "-safe" << "0" << "-i" << "/work/media-work/job/sound.txt" << "-map" << "0:v"
                 << "-map" << "1:a";
        // The join copies the streams without encoding them again, and its -t holds the output to
        // span divided by speed.
        QCOMPARE(job.passes.last(), join + QStringList({"-c", "copy", "-t", QString::number(span / speed, 'f', 9),
                                                        "/work/derived/out.mkv"}));
    }

    // Spells out a whole plan. Inside a run the segments stay in source order and each is reversed
    // on its own; the order among them is turned round only by the concat lists.
    void reverseRunArguments()
    {
        // Three seconds of 360p: the two seconds before the end, then the first second.
        const RetimeJob job = reverseJob(reverseSource(640, 360, 3, 1, true, true), "/w", "/o.mkv");
        // After reversing, setpts restarts the clock and applies the speed. The tpad filter
        // repeats the last frame for up to a second, so that trim can cut to an exact frame count
        // even when the source delivers slightly too few.
        const QString picture = ",reverse,setpts=(PTS-STARTPTS)/1.000000000,fps=30.000000000,"
                                "tpad=stop_mode=clone:stop_duration=1,trim=end_frame=";
        // The sound is padded with silence and then cut, which gives each segment its exact
        // length. Without that, small shortfalls would add up over the joined segments and the
        // sound would drift from the picture.
        const QString sound = ",areverse,asetpts=PTS-STARTPTS,atempo=1.000000000,apad,atrim=duration=";
        QCOMPARE(job.passes.size(), 2);
        // The clip is opened twice, input 0 for the picture and input 1 for the sound. The joined
        // picture is cut into files after frame 30, and a key frame is forced at that moment,
        // 1.000000000 s, because a segment can only begin on one. Each sound segment is mapped to
        // its own output.
        QCOMPARE(job.passes.first(),
                 QStringList({"-ss", "0.000000000", "-t", "3.000000000", "-i", "/media/clip.mp4", "-ss",
                              "0.000000000", "-t", "3.000000000", "-i", "/media/clip.mp4", "-filter_complex",
                              "[0:v]split=2[p0][p1];[1:a]asplit=2[q0][q1];"
                              "[p0]trim=start=0.000000000:end=1.000000000"
                                  + picture + "30,pad=ceil(iw/2)*2:ceil(ih/2)*2[v0];"
                                  "[q0]atrim=start=0.000000000:end=1.000000000" + sound + "1.000000000[a0];"
                                  "[p1]trim=start=1.000000000:end=3.000000000"
                                  + picture + "60,pad=ceil(iw/2)*2:ceil(ih/2)*2[v1];"
                                  "[q1]atrim=start=1.000000000:end=3.000000000" + sound + "2.000000000[a1];"
                                  "[v0][v1]concat=n=2:v=1:a=0[v]",
                              "-map", "[v]", "-c:v", "mpeg4", "-q:v", "2", "-force_key_frames", "1.000000000", "-t",
                              "3.000000000", "-f", "segment", "-segment_format", "matroska", "-segment_frames", "30",
                              "-segment_start_number", "0", "-reset_timestamps", "1", "/w/v%d.mkv", "-map", "[a0]",
                              "-c:a", "pcm_s16le", "-t", "1.000000000", "/w/a0.mkv", "-map", "[a1]", "-c:a",
                              "pcm_s16le", "-t", "2.000000000", "/w/a1.mkv"}));
        QCOMPARE(job.concatList, QByteArray("file '/w/v1.mkv'\nfile '/w/v0.mkv'\n"));
        QCOMPARE(job.soundList, QByteArray("file '/w/a1.mkv'\nfile '/w/a0.mkv'\n"));
        // The run and the join both produce three seconds.
        QCOMPARE(job.durations, QList<double>({3.0, 3.0}));

        // A later run starts its own reading where its first segment starts.
        const RetimeJob minute = reverseJob(reverseSource(1920, 1080, 60, 1, true, true), "/w", "/o.mkv");
        // The first run holds the short segment of 8 frames and 31 full ones of 16, 504 frames or
        // 16.8 s. The second holds 32 full segments, 512 frames or 17.066666667 s.
        QCOMPARE(minute.passes.at(1).mid(0, 4), QStringList({"-ss", "16.800000000", "-t", "17.066666667"}));
        QVERIFY(minute.passes.at(1).join(' ').contains("-segment_start_number 32 "));

        // Without a picture the clip is opened once, so the sound comes from input 0 instead of
        // input 1.
        const RetimeJob soundOnly = reverseJob(reverseSource(0, 0, 10, 1, false, true), "/w", "/o.mkv");
        QCOMPARE(soundOnly.passes.first(),
                 QStringList({"-ss", "0.000000000", "-t", "10.000000000", "-i", "/media/clip.mp4", "-filter_complex",
                              "[0:a]asplit=1[q0];[q0]atrim=start=0.000000000:end=10.000000000" + sound
                                  + "10.000000000[a0]",
                              "-map", "[a0]", "-c:a", "pcm_s16le", "-t", "10.000000000", "/w/a0.mkv"}));
        // The main list already names the sound files, so the second list stays empty.
        QVERIFY(soundOnly.soundList.isEmpty());
    }

    // Folder names meet two syntaxes, the quoting of concat lists and the number pattern of the
    // segment muxer, and each needs its own escaping.
    void reverseQuotesItsNames()
    {
        const RetimeJob job = reverseJob(reverseSource(0, 0, 1, 1, false, true), "/w/it's", "/o.mkv");
        // A quote can't be escaped inside single quotes, so the name closes them, adds an escaped
        // quote and opens them again.
        QCOMPARE(job.concatList, QByteArray("file '/w/it'\\''s/a0.mkv'\n"));
        // The segment muxer's name is a pattern: a folder's "%" is written twice.
        const RetimeJob percent = reverseJob(reverseSource(640, 360, 1, 1, true, true), "/w/100%", "/o.mkv");
        QVERIFY(percent.passes.first().contains("/w/100%%/v%d.mkv"));
        // Sound files are ordinary outputs and not patterns, so the same folder keeps its single
        // "%" there.
        QVERIFY(percent.passes.first().contains("/w/100%/a0.mkv"));
    }

    // The speed rises evenly over the output time. Going from 1 to 3 averages 2, so 10 s of source
    // lasts 5 s.
    void rampNumbers()
    {
        RetimeSource source = reverseSource(640, 360, 10, 1, true, true);
        QCOMPARE(rampLength(10, 1, 3), 5.0);
        const QString script = rampScript(source, 1, 3);
        const QStringList chains = script.split(';');
        // Speed grows by (3 - 1) / 5 = 0.4 a second, so after t seconds the source position is t +
        // 0.2t². Solved for t, that is (sqrt(1 + 0.8s) - 1) / 0.4. At s = 10 the root is 3 and the
        // result is 5, the full length. The max keeps the root's argument from going below zero.
        QCOMPARE(chains.first(), "[0:v]setpts='((sqrt(max(0,1.000000000+0.800000000*" + kFrameTime
                                     + "))-1.000000000)/0.400000000)/TB',fps=30.000000000,"
                                       "pad=ceil(iw/2)*2:ceil(ih/2)*2[v]");
        QVERIFY(chains.at(1).startsWith("[0:a]asplit=50[s0][s1]"));
        QVERIFY(chains.at(1).endsWith("[s49]"));
        // One picture chain, the split, 50 sound pieces and the join. Splitting at semicolons
        // works because none occurs inside a chain.
        QCOMPARE(chains.size(), 1 + 1 + 50 + 1);
        // The first piece: source 0..0.2 s in about 0.1926 s, tempo about 1.0385.
        const QString first = chains.at(2);
        QVERIFY2(first.startsWith("[s0]atrim=start=0.000000000:end=0.200000000,asetpts=PTS-STARTPTS,atempo=1.0385"),
                 qPrintable(first));
        // (sqrt(1 + 0.8 × 0.2) - 1) / 0.4 is about 0.19258 s. Sound can't follow a continuous ramp
        // with a fixed tempo, so each piece takes its average speed, 0.2 / 0.19258.
        QVERIFY2(first.contains(",apad,atrim=duration=0.1925") || first.contains(",apad,atrim=duration=0.1926"),
                 qPrintable(first));
        QVERIFY(first.endsWith("[a0]"));
        QVERIFY(chains.last().endsWith("[a48][a49]concat=n=50:v=0:a=1[a]"));
        // The filter script is passed by file name, and -t carries the ramp's output length of 5
        // s.
        QCOMPARE(rampArguments(source, 1, 3, "/d/x.mkv.filter", "/d/x.mkv"),
                 QStringList({"-ss", "0.000000000", "-t", "10.000000000", "-i", "/media/clip.mp4",
                              "-filter_complex_script", "/d/x.mkv.filter", "-map", "[v]", "-c:v", "mpeg4", "-q:v",
                              "2", "-map", "[a]", "-c:a", "pcm_s16le", "-t", "5.000000000", "/d/x.mkv"}));
    }

    // With equal speeds the growth is 0, and the square root formula would divide by it. A plain
    // division by the speed takes its place, and each sound piece gets the same tempo.
    void rampConstant()
    {
        const QStringList chains = rampScript(reverseSource(640, 360, 10, 1, true, true), 2, 2).split(';');
        QCOMPARE(chains.first(), "[0:v]setpts='(" + kFrameTime
                                     + "/2.000000000)/TB',fps=30.000000000,pad=ceil(iw/2)*2:ceil(ih/2)*2[v]");
        for (int i = 2; i < chains.size() - 1; ++i)
            QVERIFY2(chains.at(i).contains(",atempo=2.000000000,apad"), qPrintable(chains.at(i)));
    }

    // Points are sorted by position, and by speed where positions are equal, so the result doesn't
    // depend on the order they came in.
    void curveSortingAndValues()
    {
        QList<SpeedPoint> points;
        QVERIFY(readSpeedCurve(pointList({{0.5, 2}, {0, 1}}), &points));
        QCOMPARE(points, QList<SpeedPoint>({{0, 1}, {0.5, 2}}));
        QCOMPARE(speedCurveAt(points, 0), 1.0);
        // Halfway between the points at 0 and 0.5, so the speed is halfway between 1 and 2.
        QCOMPARE(speedCurveAt(points, 0.25), 1.5);
        QCOMPARE(speedCurveAt(points, 0.5), 2.0);
        // Past the last point its speed is held.
        QCOMPARE(speedCurveAt(points, 0.9), 2.0);
        // The list still holds the earlier points; reading replaces them and doesn't append. Two
        // points at one position are allowed and form a sudden step.
        QVERIFY(readSpeedCurve(pointList({{0.5, 3}, {0.5, 2}}), &points));
        QCOMPARE(points, QList<SpeedPoint>({{0.5, 2}, {0.5, 3}}));
        QCOMPARE(speedCurveJson(points), QJsonArray({QJsonArray{0.5, 2}, QJsonArray{0.5, 3}}));
    }

    // Each row breaks one rule: the number of points, the range of a position or speed, or the
    // shape of a point.
    void curveRefusals_data()
    {
        QTest::addColumn<QVariantList>("points");
        QVariantList many;
        // Positions run from 0 to 32/32 = 1 and each speed is 1, so these points are valid one by
        // one and only their number is refused.
        for (int i = 0; i < 33; ++i)
            many.append(QVariant(QVariantList{i / 32.0, 1}));
        QTest::newRow("one point") << pointList({{0, 1}});
        QTest::newRow("33 points") << many;
        QTest::newRow("speed 9") << pointList({{0, 9}, {1, 1}});
        QTest::newRow("position 1.2") << pointList({{1.2, 1}, {0, 1}});
        QTest::newRow("three values") << pointList({{0, 1, 2}, {1, 1}});
        QTest::newRow("not a list") << QVariantList{QVariant(3), QVariant(QVariantList{1, 1})};
        QTest::newRow("infinite") << pointList({{0, qInf()}, {1, 1}});
        // A QVariant holding text that isn't a number converts to 0, so the range check on the
        // speed catches it without a check of the type.
        QTest::newRow("text counts as 0: speed 0") << pointList({{0, "fast"}, {1, 1}});
    }
    void curveRefusals()
    {
        QFETCH(QVariantList, points);
        // Starts with a recognisable point to show that a refused curve leaves the caller's list
        // untouched.
        QList<SpeedPoint> sorted{{0.3, 3}};
        QVERIFY(!readSpeedCurve(points, &sorted));
        QCOMPARE(sorted, QList<SpeedPoint>({{0.3, 3}}));
    }

    // Slices are about 0.1 s long, with no fewer than 2 and no more than 200. A span of 30 s would
    // need 300 and gets 200 longer ones.
    void curveSliceCounts_data()
    {
        QTest::addColumn<double>("span");
        QTest::addColumn<int>("slices");
        QTest::newRow("0.05 s") << 0.05 << 2;
        QTest::newRow("0.15 s") << 0.15 << 2;
        QTest::newRow("0.2 s") << 0.2 << 2;
        QTest::newRow("1 s") << 1.0 << 10;
        QTest::newRow("30 s") << 30.0 << 200;
    }
    void curveSliceCounts()
    {
        QFETCH(double, span);
        QFETCH(int, slices);
        QCOMPARE(curveSliceCount(span), slices);
    }

    // Follows one small curve from points to arguments: 6 frames at 30 fps are 0.2 s, cut into two
    // slices of 0.1 s.
    void curveWorkedExample()
    {
        const QList<SpeedPoint> points{{0, 1}, {1, 2}};
        const CurveSlices slices = curveSlices(points, 6 / 30.0);
        QCOMPARE(slices.count, 2);
        // Each slice takes the speed at its middle. Positions 0.25 and 0.75 on a line from 1 to 2
        // give 1.25 and 1.75.
        QCOMPARE(slices.speeds, QList<double>({1.25, 1.75}));
        // 0.1 / 1.25 = 0.08 and 0.1 / 1.75 = 0.057143, together 0.137143 s.
        QCOMPARE(QString::number(slices.length(), 'f', 6), QString("0.137143"));
        const QString s = kFrameTime;
        // The picture uses nested conditions, one for each slice: the output time where the slice
        // begins plus the source time into it divided by its speed. Times past the last slice are
        // held at the total length. The sound is cut at the same borders and padded to the same
        // lengths, which keeps both in step.
        QCOMPARE(curveScript(slices, 30, true, true),
                 "[0:v]setpts='(if(lt(" + s + ",0.100000),0.000000+(" + s + "-0.000000)/1.250000,if(lt(" + s
                     + ",0.200000),0.080000+(" + s
                     + "-0.100000)/1.750000,0.137143)))/TB',fps=30.000000,pad=ceil(iw/2)*2:ceil(ih/2)*2[v];"
                       "[0:a]asplit=2[s0][s1];"
                       "[s0]atrim=start=0.000000:end=0.100000,asetpts=PTS-STARTPTS,atempo=1.250000,apad,"
                       "atrim=duration=0.080000[a0];"
                       "[s1]atrim=start=0.100000:end=0.200000,asetpts=PTS-STARTPTS,atempo=1.750000,apad,"
                       "atrim=duration=0.057143[a1];"
                       "[a0][a1]concat=n=2:v=0:a=1[a]");
        RetimeSource source;
        source.path = "/m/a.mp4";
        source.start = 1.5;
        source.span = 0.2;
        source.picture = true;
        source.audio = true;
        // The script's times count from 0 because -ss has already moved the input to 1.5 s. The
        // output is limited to the slices' length, not to the source span.
        QCOMPARE(curveArguments(source, slices, "/d/c.mkv.filter", "/d/c.mkv"),
                 QStringList({"-hide_banner", "-loglevel", "error", "-nostats", "-progress", "pipe:1", "-y", "-ss",
                              "1.500000", "-t", "0.200000", "-i", "/m/a.mp4", "-filter_complex_script",
                              "/d/c.mkv.filter", "-map", "[v]", "-c:v", "mpeg4", "-q:v", "2", "-map", "[a]", "-c:a",
                              "pcm_s16le", "-t", "0.137143", "/d/c.mkv"}));
        // Sound only: no picture chain, no video map.
        source.picture = false;
        QVERIFY(curveScript(slices, 30, false, true).startsWith("[0:a]asplit=2[s0][s1];"));
        QVERIFY(!curveArguments(source, slices, "/f", "/o").contains("-c:v"));
        // With neither stream there is nothing to filter, and the script is empty.
        QCOMPARE(curveScript(slices, 30, false, false), QString());
    }

    // Smoothness is held to 1..300 and the frame rate to 1..240. An asset without a frame rate
    // falls back to the project's.
    void stabilizeRequestClamps_data()
    {
        QTest::addColumn<int>("smoothness");
        QTest::addColumn<QJsonValue>("assetFps");
        QTest::addColumn<int>("sentSmoothness");
        QTest::addColumn<double>("sentFps");
        QTest::newRow("defaults") << 30 << QJsonValue(25) << 30 << 25.0;
        QTest::newRow("smoothness 0 as 1") << 0 << QJsonValue(25) << 1 << 25.0;
        QTest::newRow("smoothness 500 as 300") << 500 << QJsonValue(25) << 300 << 25.0;
        QTest::newRow("fps 0 as 1") << 30 << QJsonValue(0) << 30 << 1.0;
        QTest::newRow("fps 480 as 240") << 30 << QJsonValue(480) << 30 << 240.0;
        QTest::newRow("no fps: the project's") << 30 << QJsonValue(QJsonValue::Undefined) << 30 << 30.0;
    }
    void stabilizeRequestClamps()
    {
        QFETCH(int, smoothness);
        QFETCH(QJsonValue, assetFps);
        QFETCH(int, sentSmoothness);
        QFETCH(double, sentFps);
        QJsonObject asset{{"path", "/m/a.mp4"}, {"width", 640}, {"height", 360}, {"hasAudio", true}};
        // The undefined row leaves the key out of the asset, so the 30 passed to the builder is
        // the value that must come through.
        if (!assetFps.isUndefined())
            asset["fps"] = assetFps;
        const QJsonObject request =
            stabilizeRequest("/usr/bin/ffmpeg", asset, "/d/o.mkv", 1.5, 2, 30, smoothness, "auto", "lock");
        QCOMPARE(request, QJsonObject({{"ffmpeg", "/usr/bin/ffmpeg"},
                                       {"input", "/m/a.mp4"},
                                       {"output", "/d/o.mkv"},
                                       {"start", 1.5},
                                       {"duration", 2},
                                       {"fps", sentFps},
                                       {"width", 640},
                                       {"height", 360},
                                       {"smoothness", sentSmoothness},
                                       {"crop", "auto"},
                                       {"mode", "lock"},
                                       {"audio", true}}));
    }

    // The zoom comes from the worker's first result line and is shown as a percentage, 1.08 as
    // 108%. At 1.0005 the enlargement would read as 100%, so the plain message is used, as it is
    // when the result is missing or can't be parsed.
    void stabilizedMessages_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("message");
        QTest::newRow("zoom 1.08") << QByteArray("progress 1\nresult {\"zoom\": 1.08}\n")
                                   << "手ぶれを補正しました（はみ出しを隠すため 108% に拡大）";
        QTest::newRow("zoom 1.0005 plain") << QByteArray("result {\"zoom\": 1.0005}\n") << "手ぶれを補正しました";
        QTest::newRow("the first of two") << QByteArray("result {\"zoom\": 1.2}\nresult {\"zoom\": 1.5}\n")
                                          << "手ぶれを補正しました（はみ出しを隠すため 120% に拡大）";
        QTest::newRow("no result line") << QByteArray("progress 0.5\n") << "手ぶれを補正しました";
        QTest::newRow("unreadable") << QByteArray("result {zoom}\n") << "手ぶれを補正しました";
    }
    void stabilizedMessages()
    {
        QFETCH(QByteArray, output);
        QFETCH(QString, message);
        QCOMPARE(stabilizedMessage(output), message);
    }

    // The result line is picked out from among progress and warning lines, then its tags are
    // filtered and completed.
    void tagParse()
    {
        QJsonObject result;
        QVERIFY(workerResult("progress 0.5\nresult {\"tags\": [{\"classId\": 0, \"count\": 2, \"times\": [1.5, \"x\"]},"
                             " {\"classId\": 99, \"count\": 1}, {\"classId\": 2.5}, {\"classId\": \"2\"},"
                             " {\"classId\": 2, \"count\": 3.5, \"label\": \"car\"}]}\nwarning\n",
                             &result));
        const QJsonArray tags = tagsFromResult(result);
        // Class 99 is beyond the 80 labels, 2.5 isn't whole and "2" is text, so those three are
        // dropped. The other two are kept with their faults replaced: the time "x" and the count
        // 3.5 become 0, and missing times become an empty list. The label is looked up from the
        // class, so the worker's "car" is ignored.
        QCOMPARE(tags, QJsonArray({object(R"({"classId": 0, "label": "人物", "count": 2, "times": [1.5, 0]})"),
                                   object(R"({"classId": 2, "label": "自動車", "count": 0, "times": []})")}));
        QCOMPARE(tagsMessage(tags), QString("映っている物：人物・自動車"));
        QCOMPARE(tagsMessage({}), QString("物は見つかりませんでした"));
        QVERIFY(!workerResult("progress 1\n", &result));
        // 80 labels make 0 to 79 the valid class numbers.
        QCOMPARE(objectClassLabels().size(), 80);
        QCOMPARE(objectClassLabels().at(79), QString("歯ブラシ"));
    }

    // Ten tags are kept in the record, but the message names only the first eight, in the order
    // reported.
    void tagMessageShowsEight()
    {
        QJsonArray reported;
        for (int id = 10; id < 20; ++id)
            reported.append(QJsonObject{{"classId", id}, {"count", 1}, {"times", QJsonArray{0}}});
        const QJsonArray tags = tagsFromResult({{"tags", reported}});
        QCOMPARE(tags.size(), 10);
        QCOMPARE(tagsMessage(tags),
                 QString("映っている物：消火栓・一時停止標識・パーキングメーター・ベンチ・鳥・猫・犬・馬"));
    }

    // Tags move to a restored asset only when both id and path agree. Asset b has the same id but
    // another file, so the tags found in the new file would be wrong for it; c has no counterpart
    // to take tags from.
    void tagsCarryIntoRestored()
    {
        const QJsonObject current = object(R"({"assets": [
            {"id": "a", "path": "/m/a.mp4", "tags": [{"label": "犬"}]},
            {"id": "b", "path": "/m/new.mp4", "tags": [{"label": "猫"}]}]})");
        QJsonObject restored = object(R"({"assets": [
            {"id": "a", "path": "/m/a.mp4"}, {"id": "b", "path": "/m/old.mp4"}, {"id": "c", "path": "/m/c.mp4"}]})");
        carryTags(current, restored);
        QCOMPARE(restored, object(R"({"assets": [
            {"id": "a", "path": "/m/a.mp4", "tags": [{"label": "犬"}]},
            {"id": "b", "path": "/m/old.mp4"}, {"id": "c", "path": "/m/c.mp4"}]})"));
    }

    // Letters are lower-cased and ASCII white space is removed, but full-width forms aren't
    // folded: ＡＢ becomes ａｂ, not ab, and the ideographic space U+3000 stays.
    void normalization_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("mixed spaces, full-width letters") << QString::fromUtf8(" \u3000ＡＢ c")
                                                           << QString::fromUtf8("\u3000ａｂc");
        QTest::newRow("ASCII spaces") << "A B C" << "abc";
        QTest::newRow("tab and line feed") << "a\tb\nc" << "abc";
        QTest::newRow("spaces only") << "   " << "";
    }
    void normalization()
    {
        QFETCH(QString, text);
        QFETCH(QString, normalized);
        QCOMPARE(normalizeSearchText(text), normalized);
    }

    void searchHits();
    // Only the transcript can match, as the name "clip" doesn't contain the query.
    void searchLimit()
    {
        QJsonArray assets;
        for (int a = 0; a < 3; ++a) {
            QJsonArray transcript;
            for (int i = 0; i < 300; ++i)
                transcript.append(QJsonObject{{"s", i}, {"t", "海の音"}});
            assets.append(QJsonObject{{"id", QString::number(a)}, {"name", "clip"}, {"transcript", transcript}});
        }
        // 3 × 300 = 900 lines match, and the result stops at 600.
        QCOMPARE(searchAssets({{"assets", assets}}, "海").size(), 600);
    }
};

// Covers the three kinds of hit, name, speech and object, and the values filled in when a record
// lacks them.
void RetimePlansTest::searchHits()
{
    const QJsonObject document = object(R"({"assets": [
        {"id": "b", "name": "Beach Day", "transcript": [{"s": 12.5, "t": "ビーチで泳ぐ"}, {"t": "ビーチ"}]},
        {"id": "d", "name": "dog.mp4", "tags": [{"label": "犬", "count": 3, "times": [4.2, 9.0, 30.5]},
                                               {"label": "", "count": 1, "times": [1]},
                                               {"label": "猫"}]},
        {"id": "ABC", "name": "ABC"}]})");
    // Builds the map expected for one hit. The text is what the user sees, in its original
    // spelling and not the normalised form used for matching.
    const auto hit = [](const char* id, const char* name, const char* kind, double time, const QString& text) {
        return QVariant(QVariantMap{{"assetId", id}, {"name", name}, {"kind", kind}, {"time", time}, {"text", text}});
    };
    // The second line has no start time, so its hit points to 0.
    QCOMPARE(searchAssets(document, "ビーチ"), QVariantList({hit("b", "Beach Day", "speech", 12.5, "ビーチで泳ぐ"),
                                                           hit("b", "Beach Day", "speech", 0, "ビーチ")}));
    // Both sides are normalised before comparing, so the space and capitals in the name don't
    // matter.
    QCOMPARE(searchAssets(document, "beachday"), QVariantList({hit("b", "Beach Day", "name", 0, "Beach Day")}));
    // An object hit points to the first of the tag's times, and its text carries the stored count.
    QCOMPARE(searchAssets(document, "犬"), QVariantList({hit("d", "dog.mp4", "object", 4.2, "犬（3 か所）")}));
    // A label also matches when the query contains it, so a longer phrase still finds the dog. An
    // empty label is contained in any query, which is why it has to be excluded.
    QCOMPARE(searchAssets(document, "黒い犬"), QVariantList({hit("d", "dog.mp4", "object", 4.2, "犬（3 か所）")}));
    // Without a count or times the tag still matches, with 0 for both.
    QCOMPARE(searchAssets(document, "猫"), QVariantList({hit("d", "dog.mp4", "object", 0, "猫（0 か所）")}));
    // The empty label matches nothing.
    QCOMPARE(searchAssets(document, "dog"), QVariantList({hit("d", "dog.mp4", "name", 0, "dog.mp4")}));
    // The query becomes "abc" and finds the asset named ABC.
    QCOMPARE(searchAssets(document, "A B C").size(), 1);
    // Full-width letters and the ideographic space survive normalisation, so this query doesn't
    // equal "abc" and finds nothing.
    QCOMPARE(searchAssets(document, QString::fromUtf8(" \u3000ＡＢ c")).size(), 0);
    // Spaces alone normalise to an empty query, which returns no hits instead of matching every
    // name.
    QCOMPARE(searchAssets(document, "   "), QVariantList());
}

// Supplies a main function with a QCoreApplication, so the tests need no display. The moc include
// after it is required because the Q_OBJECT class is declared in a source file and not in a
// header.
QTEST_GUILESS_MAIN(RetimePlansTest)
#include "tst_retimeplans.moc"
