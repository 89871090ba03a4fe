// The programme's audible stretches, the volume expression and the clip
// filters: tables of documents and clips, and envelopes and nested gains run
// through the real ffmpeg.

#include "soundfixtures.h"

#include "document/easing.h"
#include "export/audiomix.h"
#include "export/audiosegments.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Studio;
using namespace soundfixtures;

namespace {

// Collects from main and turns its length from frames to seconds at 30 frames per second, so 60
// frames give 2.0. The tables below rely on that rate.
QList<AudioSegment> segmentsOf(const QJsonObject& document)
{
    const QJsonObject main = document.value("compositions").toObject().value("main").toObject();
    QList<AudioSegment> segments;
    collectAudioSegments(document, "main", 0, 1, 0, main.value("duration").toInt() / 30.0, {}, segments, 0, false,
                         -1, {});
    return segments;
}

// Turns a segment into a map by field name, so a row can name just the fields it cares about. A
// field has to be listed here before a row can test it; volume is left out because volumeText
// reads it directly.
QVariantMap describe(const AudioSegment& segment)
{
    return {{"path", segment.path},
            {"outputStart", segment.outputStart},
            {"outputDuration", segment.outputDuration},
            {"sourceStart", segment.sourceStart},
            {"sourceDuration", segment.sourceDuration},
            {"speed", segment.speed},
            {"reversed", segment.reversed},
            {"frozen", segment.frozen},
            {"timeRemapped", segment.timeRemapped},
            {"bus", segment.bus},
            {"music", segment.music}};
}

// Sounds a and b differ by path, which is how rows tell whose sound was kept. The third asset is
// marked as having no sound.
QJsonArray assets()
{
    return {asset("a", "/media/a.wav"), asset("b", "/media/b.wav"), asset("mute", "/media/mute.png", false)};
}

// main holding only the composition clip, which shows composition "inner"
// with these clips.
QJsonObject nested(const QJsonArray& innerClips, const QJsonObject& nestExtra = {}, const QJsonObject& inner = {})
{
    QJsonObject child = composition(90, innerClips);
    // Fields of inner are laid over the composition, adding or replacing, for example
    // multicamAngles in the multicam row.
    for (auto it = inner.begin(); it != inner.end(); ++it)
        child[it.key()] = it.value();
    return document({{"main", composition(90, {nestClip("n", "inner", 0, 0, 90, nestExtra)})}, {"inner", child}},
                    assets());
}

// A chain of compositions below main, each holding the next; the last holds
// one audio clip.
QJsonObject deepNest(int levels)
{
    // With levels = 2, main shows level1, level1 shows level2, and level2 holds the sound. With 0
    // the sound would lie in main itself.
    QJsonObject compositions;
    QString below = QStringLiteral("main");
    for (int level = 1; level <= levels; ++level) {
        const QString id = QStringLiteral("level%1").arg(level);
        compositions[below] = composition(60, {nestClip("n" + id, id, 0, 0, 60)});
        // below names the composition still to be filled. The next pass writes it, or the line
        // after the loop does for the last one.
        below = id;
    }
    compositions[below] = composition(60, {soundClip("deep", "a", 0, 0, 60)});
    return document(compositions, assets());
}

// Takes the sample nearest to the time and divides out the constant input level: 0.01 s at 8000 Hz
// is sample 80. Past the end value() gives 0, so an output that is too short shows up as a gain of
// 0 instead of a bad read.
double gainAt(const QList<float>& samples, int rate, double seconds, double level)
{
    return samples.value(qsizetype(std::llround(seconds * rate))) / level;
}

} // namespace

class TestAudioSegments : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void segments_data();
    void segments();
    void stopsAfter4096();
    void volumeText_data();
    void volumeText();
    void clipFilters_data();
    void clipFilters();
    void envelopesThroughFfmpeg_data();
    void envelopesThroughFfmpeg();
    void nestedGainOnATone();
};

// A row lists one map per expected segment, in order. The maps may be partial, but their number
// must match exactly, so an empty list means that no sound is found.
void TestAudioSegments::segments_data()
{
    QTest::addColumn<QJsonObject>("document");
    QTest::addColumn<QVariantList>("expected"); // one map of fields per segment

    // Sixty frames at 30 per second from the start of asset a, at normal speed. Rows whose clip
    // should come through untouched share it.
    const QVariantMap plain{{"path", "/media/a.wav"}, {"outputStart", 0.0}, {"outputDuration", 2.0},
                            {"sourceStart", 0.0}, {"speed", 1.0}, {"reversed", false}, {"frozen", false}};
    QTest::newRow("one clip") << mainDocument(composition(60, {soundClip("c", "a", 3, 0, 60)}), assets())
                              << QVariantList{plain};
    QTest::newRow("muted clip") << mainDocument(
        composition(60, {soundClip("c", "a", 3, 0, 60, {{"muted", true}})}), assets()) << QVariantList{};
    // The video's asset does have sound, but the clip says it has been split off, so the clip must
    // not add it a second time.
    QTest::newRow("separated video") << mainDocument(
        composition(60, {clip("video", "v", 0, 0, 60, {{"assetId", "a"}, {"audioSeparated", true}})}), assets())
                                     << QVariantList{};
    // Index 3 is the track the sound clip lies on; the third argument of soundClip picks it.
    QJsonArray mutedTrack = tracks(6);
    mutedTrack[3] = QJsonObject{{"muted", true}};
    QTest::newRow("muted track") << mainDocument(composition(60, {soundClip("c", "a", 3, 0, 60)}, mutedTrack), assets())
                                 << QVariantList{};
    QTest::newRow("soundless asset") << mainDocument(composition(60, {soundClip("c", "mute", 3, 0, 60)}), assets())
                                     << QVariantList{};

    // One soloed track drops the sound of the others, and that includes video clips: asset b on
    // track 0 disappears and asset a on track 3 stays.
    QJsonArray solo = tracks(6);
    solo[3] = QJsonObject{{"solo", true}};
    QTest::newRow("solo silences another track's video")
        << mainDocument(composition(60, {clip("video", "v", 0, 0, 60, {{"assetId", "b"}}),
                                         soundClip("c", "a", 3, 0, 60)},
                                    solo),
                        assets())
        << QVariantList{plain};
    // The solo is set on main's track 3, while the composition clip lies on track 0. Its inner
    // sound is still expected, so a solo does not shut out a composition clip the way it does a
    // video.
    QJsonObject soloNest = nested({soundClip("c", "a", 3, 0, 60)});
    QJsonObject soloMain = soloNest["compositions"].toObject();
    QJsonObject soloMainComposition = soloMain["main"].toObject();
    soloMainComposition["tracks"] = solo; // the composition clip lies on track 0
    soloMain["main"] = soloMainComposition;
    // The nested objects are copies, so the changed tracks have to be stored back at each level
    // before the row is added.
    soloNest["compositions"] = soloMain;
    QTest::newRow("solo walks a composition clip") << soloNest << QVariantList{plain};

    // Angles on tracks 0..2, their sound on tracks 3..5: angle 1 is heard from track 4.
    QTest::newRow("multicam audio 1 of 3 angles")
        << nested({soundClip("s0", "b", 3, 0, 60), soundClip("s1", "a", 4, 0, 60), soundClip("s2", "b", 5, 0, 60),
                   clip("video", "v", 1, 0, 60, {{"assetId", "b"}})},
                  {{"multicam", QJsonObject{{"audio", 1}}}}, {{"multicamAngles", 3}})
        << QVariantList{plain, QVariantMap{{"path", "/media/b.wav"}}};

    // Eight compositions below main are still heard and a ninth is dropped without an error. A
    // depth limit also ends the walk when compositions contain each other.
    QTest::newRow("eight levels deep sound") << deepNest(8) << QVariantList{plain};
    QTest::newRow("nine levels deep adds nothing") << deepNest(9) << QVariantList{};

    // The inner clip starts at 30 frames = 1.0 s and lasts 2.0 s. The outer window begins at 0.5 s
    // and runs at double speed, so the output starts at (1.0 - 0.5) / 2 = 0.25 s and lasts 2.0 / 2
    // = 1.0 s. The source is still read from 4.0 s for 2.0 s, at speed 2.
    QTest::newRow("window and nesting place the stretch")
        << nested({soundClip("c", "a", 3, 30, 60, {{"sourceIn", 4.0}})}, {{"sourceIn", 0.5}, {"speed", 2.0}})
        << QVariantList{QVariantMap{{"outputStart", 0.25}, {"outputDuration", 1.0}, {"sourceStart", 4.0},
                                    {"sourceDuration", 2.0}, {"speed", 2.0}}};

    // Both keys point at second 2.0, so the source time does not move and a computed speed would
    // be 0. The segment reports speed 1 with the frozen flag, and a source length equal to the 1.0
    // s of output.
    QTest::newRow("a hold is frozen at speed 1")
        << mainDocument(composition(60, {soundClip("c", "a", 3, 0, 30,
                                                   {{"timeRemap", QJsonArray{QJsonObject{{"frame", 0}, {"seconds", 2.0}},
                                                                             QJsonObject{{"frame", 30}, {"seconds", 2.0}}}}})}),
                        assets())
        << QVariantList{QVariantMap{{"frozen", true}, {"speed", 1.0}, {"sourceStart", 2.0}, {"sourceDuration", 1.0},
                                    {"reversed", false}, {"timeRemapped", true}}};
    // The source falls from 5.0 to 3.0 s within one second. The segment stores the smaller time as
    // its start, a positive length of 2.0 s and a positive speed of 2; the direction is carried by
    // reversed alone.
    QTest::newRow("falling seconds are reversed from the smaller time")
        << mainDocument(composition(60, {soundClip("c", "a", 3, 0, 30,
                                                   {{"timeRemap", QJsonArray{QJsonObject{{"frame", 0}, {"seconds", 5.0}},
                                                                             QJsonObject{{"frame", 30}, {"seconds", 3.0}}}}})}),
                        assets())
        << QVariantList{QVariantMap{{"reversed", true}, {"sourceStart", 3.0}, {"sourceDuration", 2.0},
                                    {"speed", 2.0}, {"frozen", false}}};
    // Each stretch between two keys becomes its own segment. The first covers 2.0 s of source in 1
    // s, speed 2; the second covers 0.5 s in 1 s, speed 0.5, and starts where the first ended in
    // both output and source.
    QTest::newRow("time remap keys cut pieces")
        << mainDocument(composition(90, {soundClip("c", "a", 3, 0, 60,
                                                   {{"timeRemap", QJsonArray{QJsonObject{{"frame", 0}, {"seconds", 0.0}},
                                                                             QJsonObject{{"frame", 30}, {"seconds", 2.0}},
                                                                             QJsonObject{{"frame", 60}, {"seconds", 2.5}}}}})}),
                        assets())
        << QVariantList{QVariantMap{{"outputStart", 0.0}, {"speed", 2.0}},
                        QVariantMap{{"outputStart", 1.0}, {"speed", 0.5}, {"sourceStart", 2.0}}};

    // A bgm role puts a track on the music bus, but a bus named outright wins: track 5 goes to
    // ambience. Its music flag stays true all the same, because that follows the role. Track 2 has
    // neither and falls to dialogue.
    QJsonArray roles = tracks(6);
    roles[3] = QJsonObject{{"role", "bgm"}};
    roles[4] = QJsonObject{{"bus", "effects"}};
    roles[5] = QJsonObject{{"role", "bgm"}, {"bus", "ambience"}};
    QTest::newRow("buses from role and bus")
        << mainDocument(composition(60, {soundClip("m", "a", 3, 0, 60), soundClip("e", "a", 4, 0, 60),
                                         soundClip("x", "a", 5, 0, 60), soundClip("d", "a", 2, 0, 60)},
                                    roles),
                        assets())
        << QVariantList{QVariantMap{{"bus", "music"}, {"music", true}}, QVariantMap{{"bus", "effects"}, {"music", false}},
                        QVariantMap{{"bus", "ambience"}, {"music", true}}, QVariantMap{{"bus", "dialogue"}}};
}

void TestAudioSegments::segments()
{
    QFETCH(QJsonObject, document);
    QFETCH(QVariantList, expected);
    const QList<AudioSegment> found = segmentsOf(document);
    // Comes before the loop, so the index into expected is valid for every segment found.
    QCOMPARE(found.size(), expected.size());
    for (qsizetype i = 0; i < found.size(); ++i) {
        const QVariantMap actual = describe(found.at(i));
        const QVariantMap wanted = expected.at(i).toMap();
        for (auto it = wanted.begin(); it != wanted.end(); ++it) {
            const QVariant value = actual.value(it.key());
            // Times and speeds come out of divisions, so doubles are compared within 1e-9. Strings
            // and flags must match exactly. The type is taken from the expected value, so numbers
            // in the table have to be written as doubles, 2.0 and not 2.
            if (it.value().typeId() == QMetaType::Double)
                QVERIFY2(std::abs(value.toDouble() - it.value().toDouble()) < 1e-9,
                         qPrintable(QStringLiteral("%1 of %2: %3").arg(it.key()).arg(i).arg(value.toDouble())));
            else
                QCOMPARE(value, it.value());
        }
    }
}

void TestAudioSegments::stopsAfter4096()
{
    // One-frame clips laid end to end, well over the limit, so the list can only come out shorter
    // by being cut.
    QJsonArray clips;
    for (int i = 0; i < 5000; ++i)
        clips.append(soundClip(QString::number(i), "a", 3, i, 1));
    // One more than 4096 is kept: collecting ends once the limit has been passed. That way a list
    // that was cut differs in size from one that holds exactly 4096.
    QCOMPARE(segmentsOf(mainDocument(composition(5000, clips), assets())).size(), 4097);
}

// The expected texts are exact, down to nine decimals and the brackets. A change of format fails
// here even if ffmpeg would compute the same gain.
void TestAudioSegments::volumeText_data()
{
    QTest::addColumn<QJsonObject>("clip");
    QTest::addColumn<QJsonObject>("track");
    QTest::addColumn<QString>("volume");

    const QJsonObject half{{"params", QJsonObject{{"volume", 0.5}}}};
    // The bracket holds the clip's volume times its fade, and the fade is a plain 1 when there is
    // no transition.
    QTest::newRow("constant") << half << QJsonObject{} << "(0.500000000*1)";
    QTest::newRow("track volume 0.8") << half << QJsonObject{{"volume", 0.8}} << "(0.500000000*1)*0.800000000";
    // A track volume of 1 adds no factor, so the text is the same as with no track volume at all.
    QTest::newRow("track volume 1") << half << QJsonObject{{"volume", 1.0}} << "(0.500000000*1)";
    // The clip frame as ffmpeg computes it from its own time t: an offset, 0 here, plus t times 30
    // frames per second.
    const QString frame = QStringLiteral("(0.000000000+t*30.000000000)");
    // Up to the first key its value holds, and from the last key on the last value. Between them
    // the hold easing multiplies the difference of 0.6 by 0, so the gain stays at 0.2 until frame
    // 30 and then jumps to 0.8.
    QTest::newRow("hold")
        << QJsonObject{{"keyframes",
                        QJsonObject{{"volume", QJsonArray{QJsonObject{{"frame", 0}, {"value", 0.2}, {"easing", "hold"}},
                                                          QJsonObject{{"frame", 30}, {"value", 0.8}}}}}}}
        << QJsonObject{}
        << QStringLiteral("(if(lte(%1,0.000000000),0.200000000,if(lt(%1,30.000000000),(0.200000000+0.600000000*0),"
                          "0.800000000))*1)")
               .arg(frame);
    // Between the keys the text is a + (b - a) * x, with x running from 0 at frame 15 to 1 at
    // frame 45. At frame 30 x is 0.5, which gives 1.0 - 0.5 * 0.5 = 0.75.
    QTest::newRow("linear")
        << QJsonObject{{"keyframes",
                        QJsonObject{{"volume", QJsonArray{QJsonObject{{"frame", 15}, {"value", 1.0}},
                                                          QJsonObject{{"frame", 45}, {"value", 0.5}}}}}}}
        << QJsonObject{}
        << QStringLiteral("(if(lte(%1,15.000000000),1.000000000,if(lt(%1,45.000000000),(1.000000000+-0.500000000*"
                          "((%1-15.000000000)/30.000000000)),0.500000000))*1)")
               .arg(frame);
    // The fade is p * p * (3 - 2p) with p = (frame + 1) / 15, held between 0 and 1. Frame 0 has p
    // = 1/15 and a gain of about 0.013, so the first frame is not fully silent; frame 14 reaches p
    // = 1 and full volume.
    QTest::newRow("fade in of 15 frames")
        << QJsonObject{{"transitionIn", QJsonObject{{"type", "dissolve"}, {"frames", 15}}}} << QJsonObject{}
        << QStringLiteral("(1.000000000*(min(1,max(0,(%1+1)/15))*min(1,max(0,(%1+1)/15))*(3-2*min(1,max(0,(%1+1)/15)))))")
               .arg(frame);
}

void TestAudioSegments::volumeText()
{
    QFETCH(QJsonObject, clip);
    QFETCH(QJsonObject, track);
    QFETCH(QString, volume);
    QJsonArray list = tracks(6);
    // Index 3 is the track the sound clip below lies on, so the row's track settings apply to it.
    list[3] = track;
    const QList<AudioSegment> found =
        segmentsOf(mainDocument(composition(60, {soundClip("c", "a", 3, 0, 60, clip)}, list), assets()));
    // Must come before constFirst, which may not be called on an empty list.
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.constFirst().volume, volume);
}

// The filter texts are exact, and their order within a row matters, since ffmpeg runs a chain from
// left to right.
void TestAudioSegments::clipFilters_data()
{
    QTest::addColumn<QJsonObject>("clip");
    QTest::addColumn<double>("pan");
    QTest::addColumn<QString>("filters");

    const QString enhanced = QStringLiteral(
        "highpass=f=80,afftdn=nr=24.000000000:nf=-40:tn=1,equalizer=f=200:t=q:w=1:g=-3.000000000,"
        "equalizer=f=3200:t=q:w=1.2:g=4.000000000,acompressor=threshold=0.100000000:ratio=3.500000000:attack=8:"
        "release=120:makeup=2.000000000");
    QTest::newRow("none") << QJsonObject{} << 0.0 << "";
    QTest::newRow("voice enhance 1") << QJsonObject{{"voiceEnhance", 1}} << 0.0 << enhanced;
    // Too large a strength is cut down to 1 and gives the same chain as the row above; a negative
    // one gives no filter at all.
    QTest::newRow("voice enhance 3 is 1") << QJsonObject{{"voiceEnhance", 3}} << 0.0 << enhanced;
    QTest::newRow("voice enhance -1") << QJsonObject{{"voiceEnhance", -1}} << 0.0 << "";
    QTest::newRow("gate -0.5") << QJsonObject{{"gateThreshold", -0.5}} << 0.0 << "";
    // The threshold is turned from decibels into a linear level: 10^(-90/20) = 0.000031623.
    QTest::newRow("gate -90") << QJsonObject{{"gateThreshold", -90}} << 0.0
                              << "agate=threshold=0.000031623:ratio=8:attack=5:release=180";
    // Unlike the voice strength, a gate below -90 is not pulled back to the limit; the gate is
    // left out.
    QTest::newRow("gate -91") << QJsonObject{{"gateThreshold", -91}} << 0.0 << "";
    // The strength is capped at 1, as with voice enhance.
    QTest::newRow("de-esser 2 is 1") << QJsonObject{{"deesser", 2}} << 0.0 << "deesser=i=1.000000000:m=0.5:f=0.5:s=o";
    QTest::newRow("de-esser -1") << QJsonObject{{"deesser", -1}} << 0.0 << "";
    // The three equaliser bands come first, low to high, and the compressor works on their result.
    // The threshold of -20 dB becomes 10^(-20/20) = 0.1.
    QTest::newRow("equaliser and compressor")
        << QJsonObject{{"params", QJsonObject{{"eqLow", 3}, {"eqMid", -2}, {"eqHigh", 1.5}, {"compRatio", 4},
                                             {"compThreshold", -20}}}}
        << 0.0
        << "lowshelf=f=120:g=3.000000000,equalizer=f=1000:t=q:w=1:g=-2.000000000,highshelf=f=6000:g=1.500000000,"
           "acompressor=threshold=0.100000000:ratio=4.000000000:attack=10:release=150";
    // A ratio of 1 leaves levels as they are, so the filter is left out even though a threshold is
    // set.
    QTest::newRow("compressor ratio 1 does nothing")
        << QJsonObject{{"params", QJsonObject{{"compRatio", 1}, {"compThreshold", -20}}}} << 0.0 << "";
    // Panning lowers the far side and leaves the near one: 0.25 to the right keeps c1 at 1 and
    // scales c0 by 1 - 0.25 = 0.75. At -1 it is c1 that drops to 0.
    QTest::newRow("pan 0.25") << QJsonObject{} << 0.25 << "pan=stereo|c0=0.750000000*c0|c1=1.000000000*c1";
    QTest::newRow("pan -1") << QJsonObject{} << -1.0 << "pan=stereo|c0=1.000000000*c0|c1=0.000000000*c1";
    // The gate comes before the pan, so it judges the signal before one side is lowered. Its
    // threshold is 10^(-40/20) = 0.01.
    QTest::newRow("gate then pan") << QJsonObject{{"gateThreshold", -40}} << 0.5
                                   << "agate=threshold=0.010000000:ratio=8:attack=5:release=180,"
                                      "pan=stereo|c0=0.500000000*c0|c1=1.000000000*c1";
}

void TestAudioSegments::clipFilters()
{
    QFETCH(QJsonObject, clip);
    QFETCH(double, pan);
    QFETCH(QString, filters);
    QCOMPARE(clipAudioFilters(clip, pan), filters);
}

void TestAudioSegments::envelopesThroughFfmpeg_data()
{
    QTest::addColumn<int>("keys");
    QTest::addColumn<QString>("easing");
    // Runs from a single pair of keys up to a thousand, so that very long expressions also have to
    // be accepted by ffmpeg and not just built.
    for (int keys : {2, 93, 94, 200, 1000}) {
        for (const char* easing : {"linear", "easeInOutCubic"})
            QTest::addRow("%d keys %s", keys, easing) << keys << QString::fromLatin1(easing);
    }
}

// The gain the envelope gives, read back from a constant signal at times
// between the keys: ffmpeg evaluates the expression at each 10 ms block's start.
void TestAudioSegments::envelopesThroughFfmpeg()
{
    QFETCH(int, keys);
    QFETCH(QString, easing);
    // Rate, frame rate and block size belong together: 80 samples at 8000 Hz are 10 ms, which is
    // one clip frame at 100 frames per second. Changing one without the others would shift the
    // readings off the block starts.
    constexpr int kRate = 8000;
    constexpr double kLevel = 0.5;
    constexpr double kFramesPerSecond = 100; // one clip frame per block
    constexpr int kSpacing = 5;

    QJsonArray list;
    QList<double> values;
    for (int i = 0; i < keys; ++i) {
        // Steps through eleven levels between 0.1 and 1.9 in mixed order: 0.1, 1.36, 0.64 and so
        // on. Neighbouring keys differ, so reading from the wrong pair of keys shows up as a wrong
        // gain.
        const double value = 0.1 + 1.8 * ((i * 7) % 11) / 10.0;
        values << value;
        list.append(QJsonObject{{"frame", i * kSpacing}, {"value", value}, {"easing", easing}});
    }
    const QJsonObject clip{{"keyframes", QJsonObject{{"volume", list}}}};
    const QString expression = volumeExpression(clip, 0, kFramesPerSecond);

    QTemporaryDir folder;
    const QString script = folder.filePath("graph.txt");
    // The graph goes through a file, which keeps the long expression off the command line. The
    // quotes stop its commas from being read as the end of a filter, asetnsamples fixes the blocks
    // at 80 samples, and eval=frame has the gain computed anew for each block instead of once.
    QVERIFY(fixtures::writeAll(
        script, QStringLiteral("[0:a]asetnsamples=n=80,volume='%1':eval=frame[out]").arg(expression).toUtf8()));
    // Ten frames longer than the keys need, so the last reading lies well inside the output.
    const double seconds = (keys * kSpacing + 10) / kFramesPerSecond;
    QByteArray log;
    const QString output = folder.filePath("out.wav");
    // Float output avoids the rounding of 16-bit samples, which would use up much of the 1e-4
    // allowed below.
    QVERIFY2(ffmpeg({"-loglevel", "error", "-f", "lavfi", "-i",
                     QStringLiteral("aevalsrc=%1:s=%2:d=%3").arg(kLevel).arg(kRate).arg(seconds),
                     "-filter_complex_script", script, "-map", "[out]", "-c:a", "pcm_f32le", output},
                    &log),
             log.constData());
    const QList<float> samples = monoSamples(output, kRate);

    // Works out the expected gain without the expression: the first value before the keys, the
    // last value after them, and in between the easing between two neighbours. Frame 7 lies
    // between keys 1 and 2 at x = 0.4.
    auto reference = [&](double frame) {
        if (frame <= 0)
            return values.constFirst();
        const int i = int(frame) / kSpacing;
        if (i >= keys - 1)
            return values.constLast();
        const double x = (frame - i * kSpacing) / kSpacing;
        const double a = values.at(i);
        const double b = values.at(i + 1);
        if (easing == QLatin1String("linear"))
            return a + (b - a) * x;
        // Eight straight pieces through the curve's samples.
        const int k = std::min(7, int(x * 8));
        // The curve is expected as straight lines between eight equal steps, not as the exact
        // easing. For x = 0.4, x * 8 is 3.2, so the gain is 0.2 of the way from the curve at 3/8
        // to the curve at 4/8.
        const double from = a + ease(easing, {}, k / 8.0) * (b - a);
        const double to = a + ease(easing, {}, (k + 1) / 8.0) * (b - a);
        return from + (to - from) * (x * 8 - k);
    };
    int checked = 0;
    // Frames 1, 4, 7, 13 and so on, passing over those that fall on a key. The loop runs beyond
    // the last key at (keys - 1) * 5, so the held last value is read as well.
    for (int frame = 1; frame < keys * kSpacing; frame += 3) {
        if (frame % kSpacing == 0)
            continue;
        // frame / 100 s at 8000 Hz is sample frame * 80, the first of its block, where the
        // expression was evaluated for that frame.
        const double gain = gainAt(samples, kRate, frame / kFramesPerSecond, kLevel);
        QVERIFY2(std::abs(gain - reference(frame)) < 1e-4,
                 qPrintable(QStringLiteral("frame %1: %2 against %3").arg(frame).arg(gain).arg(reference(frame))));
        ++checked;
    }
    // Guards against a loop that skipped everything and passed without a reading.
    QVERIFY(checked > 0);
}

// Two levels of nesting around a tone: the clip's own volume, a volume key on
// the inner composition clip, a fade on the outer one and the innermost
// track's volume multiply; the outer tracks' volumes do not count.
void TestAudioSegments::nestedGainOnATone()
{
    QTemporaryDir folder;
    const QString toneFile = makeSound(folder.filePath("tone.wav"), tone(0.5), 6);
    QVERIFY(!toneFile.isEmpty());
    QJsonArray innermostTracks = tracks(6);
    // The sound lies on track 3 of the innermost composition, so this 0.9 is the one track volume
    // that should count.
    innermostTracks[3] = QJsonObject{{"volume", 0.9}};
    // Low on purpose as a tell-tale: if one of these tracks were counted, the result would be 12
    // dB too quiet, far outside the tolerance.
    QJsonArray outerTracks = tracks(6, QJsonObject{{"volume", 0.25}});
    // The qualified name is needed because the variable being declared is also called document and
    // hides the helper inside its own initialiser.
    const QJsonObject document = soundfixtures::document(
        {{"main", composition(120, {nestClip("outer", "middle", 0, 0, 120,
                                             {{"transitionIn", QJsonObject{{"type", "dissolve"}, {"frames", 30}}}})},
                              outerTracks)},
         {"middle", composition(120, {nestClip("inner", "tone", 0, 0, 120,
                                               {{"keyframes", QJsonObject{{"volume", QJsonArray{QJsonObject{
                                                                                    {"frame", 0}, {"value", 0.8}}}}}}})},
                                outerTracks)},
         {"tone", composition(120, {soundClip("c", "t", 3, 0, 120, {{"params", QJsonObject{{"volume", 0.5}}}})},
                              innermostTracks)}},
        {asset("t", toneFile)});

    QStringList arguments;
    QString wav;
    QString error;
    QVERIFY2(buildAudioMixCommand(document, folder.path(), false, &arguments, &wav, &error), qPrintable(error));
    QByteArray log;
    QVERIFY2(ffmpeg(arguments, &log), log.constData());
    // ffprobe prints the fields in its own order, so the sample rate comes first although channels
    // was asked for first.
    QCOMPARE(probe(wav, "stream=channels,sample_rate"), QStringLiteral("48000\n2"));
    // 120 frames at 30 per second are 4 seconds.
    QVERIFY(std::abs(probe(wav, "stream=duration").toDouble() - 4.0) < 0.001);

    // A sine with a peak of 0.5 has an RMS of 0.5 / sqrt(2). Times the clip's 0.5, the inner key's
    // 0.8 and the track's 0.9 that is about 0.127, or -17.9 dB.
    const double expected = 20 * std::log10(0.5 / std::sqrt(2.0) * 0.5 * 0.8 * 0.9);
    // Measured from 1.5 s, after the 30-frame fade has ended at 1 s, and stopped short of the end,
    // so only the constant gains are in the reading.
    const double steady = rmsLevel(wav, 1.5, 3.5);
    QVERIFY2(std::abs(steady - expected) < 0.05, qPrintable(QStringLiteral("%1 against %2").arg(steady).arg(expected)));
    // The fade is still rising over its first half second.
    QVERIFY(rmsLevel(wav, 0, 0.5) < expected - 3);
}

// Runs with a core application, so no display is needed; these tests handle documents, text and
// ffmpeg runs.
QTEST_GUILESS_MAIN(TestAudioSegments)
#include "tst_audiosegments.moc"
