// Silence preview and removal on real sound made with aevalsrc: pauses kept
// and cut, speed, many silences, the settings, a remapped partner and an
// envelope that is still being analysed.

#include "common/sessionfixture.h"
#include "media/mediafixtures.h"
#include "project/projectfixtures.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace Studio;

namespace {

// A 440 Hz tone silenced where gaps says (an aevalsrc condition on t).
QString toneWithGaps(const QString& gaps)
{
    // Multiplying by not() makes the sample 0 wherever the condition holds. The text ends with an
    // option, so callers can append another such as ":d=10". Commas inside gaps are escaped, as a
    // bare comma separates filters in an FFmpeg graph.
    return QStringLiteral("aevalsrc='0.5*sin(2*PI*440*t)*not(%1)':s=48000").arg(gaps);
}

int totalDuration(const QJsonObject& composition, const QString& type)
{
    // Adds up timeline frames, so the difference before and after a removal is the number of
    // frames cut out.
    int total = 0;
    for (const QJsonValue& value : composition.value("clips").toArray()) {
        if (value["type"].toString() == type)
            total += value["duration"].toInt();
    }
    return total;
}

// Counts the pieces: a clip with n cuts inside it becomes n + 1 clips.
int countOf(const QJsonObject& composition, const QString& type)
{
    int count = 0;
    for (const QJsonValue& value : composition.value("clips").toArray())
        count += value["type"].toString() == type;
    return count;
}

} // namespace

// The sound files are made once, and each test or data row gets a fresh project. A test usually
// places a file, waits in previewReady for the background analysis, then compares what
// silencePreview reports with what removeSilence does to the clips. Timeline figures assume 30
// fps.
class TestSilence : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void defaultsKeepAShortPauseAndCutALongOne();
    void speedTwoHalvesTheSeconds();
    void manySilences();
    void settings_data();
    void settings();
    void previewRefusals_data();
    void previewRefusals();
    void remappedPartner();
    void analysingFillsIn();

private:
    // Looked up through the project each time, because init() replaces the project and a reference
    // kept from an earlier test would dangle.
    EditSession& session() { return project->editSession(); }
    // Returns the id of the new clip, or an empty string if nothing was placed.
    QString place(const QString& file, int track = 3);
    // Asks until the envelope, built in the background, gives a preview.
    bool previewReady(const QString& id);
    void setClip(const QString& id, const QJsonObject& members);

    // Declared before project, so it is destroyed after it and the files outlast the project that
    // uses them.
    QTemporaryDir media;
    QString pauses;    // 10 s: 0.3 s quiet at 3 s, 1 s quiet at 6 s
    QString threeGaps; // 10 s: quiet 2-3, 5-6, 8-9
    QString many;      // 250 quiet stretches of 0.15 s
    QString video;     // pauses as the sound of a video
    QString silent;    // a video without sound
    std::unique_ptr<Project> project;
};

void TestSilence::initTestCase()
{
    fixtures::setIdentity();
    pauses = media.filePath("pauses.wav");
    threeGaps = media.filePath("gaps.wav");
    many = media.filePath("many.wav");
    video = media.filePath("talk.mp4");
    silent = media.filePath("silent.mp4");
    // Shared by the sound file and the video, so both have the same short and long pause.
    const QString pauseGaps = QStringLiteral("between(t\\,3\\,3.3)+between(t\\,6\\,7)");
    // run() gives back an error text, so an empty string means the file was written. A failure
    // here stops the tests before they look for missing media.
    QCOMPARE(MediaFixtures::run({"-f", "lavfi", "-i", toneWithGaps(pauseGaps) + ":d=10", pauses}), QString());
    QCOMPARE(MediaFixtures::run({"-f", "lavfi", "-i",
                                 toneWithGaps("between(t\\,2\\,3)+between(t\\,5\\,6)+between(t\\,8\\,9)") + ":d=10",
                                 threeGaps}),
             QString());
    // Each 0.3 s holds 0.15 s of tone, then 0.15 s of quiet; 75 / 0.3 makes 250 stretches. The
    // tone returns after 75 s for the last 0.15 s, so the last quiet stretch has sound behind it
    // and its removal leaves one more piece.
    QCOMPARE(MediaFixtures::run({"-f", "lavfi", "-i", toneWithGaps("gte(mod(t\\,0.3)\\,0.15)*lt(t\\,75)") + ":d=75.15",
                                 many}),
             QString());
    QCOMPARE(MediaFixtures::run({"-f", "lavfi", "-i", "testsrc2=size=64x36:rate=30:duration=10", "-f", "lavfi", "-i",
                                 toneWithGaps(pauseGaps) + ":d=10", "-shortest", "-c:v", "mpeg4", "-c:a", "aac",
                                 video}),
             QString());
    // Has a picture input alone, so the file carries no sound stream.
    QCOMPARE(MediaFixtures::run({"-f", "lavfi", "-i", "testsrc2=size=64x36:rate=30:duration=2", "-c:v", "mpeg4",
                                 silent}),
             QString());
}

void TestSilence::init()
{
    project = fixtures::newProject();
}

QString TestSilence::place(const QString& file, int track)
{
    // The ids are noted beforehand, so the new clip can be told from those already there. If a
    // file adds more than one clip, the first new one in array order is returned.
    QStringList before;
    for (const QJsonValue& value : session().composition().value("clips").toArray())
        before << value["id"].toString();
    project->importAndPlace({file}, track, 0);
    for (const QJsonValue& value : session().composition().value("clips").toArray()) {
        if (!before.contains(value["id"].toString()))
            return value["id"].toString();
    }
    return {};
}

bool TestSilence::previewReady(const QString& id)
{
    // Qt keeps handling events while it waits, so results queued from the analysing thread can
    // arrive. The settings matter little here: a preview that finds no silence is ready as well.
    // Gives up after 30 s.
    return QTest::qWaitFor([&] { return project->silencePreview(id, -40, 0.5, 0.12).value("ready").toBool(); },
                           30000);
}

void TestSilence::setClip(const QString& id, const QJsonObject& members)
{
    fixtures::setClipKeys(session(), id, members);
}

void TestSilence::defaultsKeepAShortPauseAndCutALongOne()
{
    const QString id = place(pauses);
    QVERIFY(!id.isEmpty());
    QVERIFY(previewReady(id));
    const QVariantMap preview = project->silencePreview(id, -40, 0.5, 0.12);
    // The pause at 3 s lasts 0.3 s, below the minimum of 0.5 s, and is kept. The one from 6 s to 7
    // s loses 0.12 s of padding at either end, which leaves 6.12 to 6.88, or 0.76 s.
    QCOMPARE(preview.value("count").toInt(), 1);
    QVERIFY2(std::abs(preview.value("seconds").toDouble() - 0.76) < 0.03,
             qPrintable(QString::number(preview.value("seconds").toDouble())));
    QCOMPARE(preview.value("clipSeconds").toDouble(), 10.0);
    const QVariantList range = preview.value("ranges").toList().at(0).toList();
    QVERIFY(std::abs(range.at(0).toDouble() - 6.12) < 0.02);
    QVERIFY(std::abs(range.at(1).toDouble() - 6.88) < 0.02);

    // Both figures are read before the removal, to check the frames cut, the single undo step and
    // that undo brings the full length back.
    const int before = totalDuration(session().composition(), "audio");
    const int undo = int(session().undoStack().size());
    QVERIFY(project->removeSilence(id, -40, 0.5, 0.12, true));
    // The message gives the time really cut in whole frames: 22 / 30 is 0.73 s, shown as 0.7,
    // while the preview reports the 0.76 s found in the sound.
    QCOMPARE(session().message(), QStringLiteral("1か所・0.7秒をカットしました"));
    QCOMPARE(countOf(session().composition(), "audio"), 2);
    const int removed = before - totalDuration(session().composition(), "audio");
    // 6.12 s to 6.88 s of source: frames 184 to 206 at 30 fps.
    QVERIFY2(std::abs(removed - 22) <= 1, qPrintable(QString::number(removed)));
    QCOMPARE(int(session().undoStack().size()), undo + 1);
    session().undo();
    QCOMPARE(totalDuration(session().composition(), "audio"), before);
}

void TestSilence::speedTwoHalvesTheSeconds()
{
    const QString id = place(threeGaps);
    // At double speed the 10 s of sound fill 5 s, or 150 frames, so both keys have to change
    // together.
    setClip(id, {{"speed", 2.0}, {"duration", 150}});
    QVERIFY(previewReady(id));
    const QVariantMap preview = project->silencePreview(id, -40, 0.5, 0);
    QCOMPARE(preview.value("count").toInt(), 3);
    // The three gaps are 3 s of source but 1.5 s on the timeline. The preview reports timeline
    // seconds, for the silence as for the clip length.
    QVERIFY2(std::abs(preview.value("seconds").toDouble() - 1.5) < 0.03,
             qPrintable(QString::number(preview.value("seconds").toDouble())));
    QCOMPARE(preview.value("clipSeconds").toDouble(), 5.0);
}

void TestSilence::manySilences()
{
    const QString id = place(many);
    QVERIFY(!id.isEmpty());
    QVERIFY(previewReady(id));
    // The minimum of 0.1 s lies below the 0.15 s stretches, and without padding nothing is taken
    // off them.
    const QVariantMap preview = project->silencePreview(id, -40, 0.1, 0);
    QVERIFY(preview.value("ready").toBool());
    QCOMPARE(preview.value("count").toInt(), 250);
    // The list of ranges stops at 200 while the count covers all 250. Code that needs the number
    // of silences must read "count", not the length of the list.
    QCOMPARE(preview.value("ranges").toList().size(), 200);
    QVERIFY(project->removeSilence(id, -40, 0.1, 0, true));
    // The removal is not bound by the limit on the preview's list: 250 cuts leave 251 pieces.
    QCOMPARE(countOf(session().composition(), "audio"), 251);
    QVERIFY2(session().message().startsWith("250か所・"), qPrintable(session().message()));
}

// The rows pin the limits from both sides, with the limits themselves accepted: threshold -80 to
// -5 dB, minimum 0.1 to 10 s, padding 0 to 2 s.
void TestSilence::settings_data()
{
    QTest::addColumn<double>("threshold");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("padding");
    QTest::addColumn<bool>("accepted");
    // Each comparison with NaN is false, so a check that merely asks whether a value is too low or
    // too high would let it through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("defaults") << -40.0 << 0.5 << 0.12 << true;
    QTest::newRow("-90 dB") << -90.0 << 0.5 << 0.12 << false;
    QTest::newRow("-4 dB") << -4.0 << 0.5 << 0.12 << false;
    QTest::newRow("-80 dB") << -80.0 << 0.5 << 0.12 << true;
    QTest::newRow("-5 dB") << -5.0 << 0.5 << 0.12 << true;
    QTest::newRow("0.05 s") << -40.0 << 0.05 << 0.12 << false;
    QTest::newRow("0.1 s") << -40.0 << 0.1 << 0.12 << true;
    QTest::newRow("10 s") << -40.0 << 10.0 << 0.12 << true;
    QTest::newRow("11 s") << -40.0 << 11.0 << 0.12 << false;
    QTest::newRow("padding -0.1") << -40.0 << 0.5 << -0.1 << false;
    QTest::newRow("padding 0") << -40.0 << 0.5 << 0.0 << true;
    QTest::newRow("padding 2") << -40.0 << 0.5 << 2.0 << true;
    QTest::newRow("padding 2.5") << -40.0 << 0.5 << 2.5 << false;
    QTest::newRow("NaN threshold") << nan << 0.5 << 0.12 << false;
    QTest::newRow("infinite padding") << -40.0 << 0.5 << inf << false;
}

void TestSilence::settings()
{
    QFETCH(double, threshold);
    QFETCH(double, minimum);
    QFETCH(double, padding);
    QFETCH(bool, accepted);
    const QString id = place(pauses);
    // Read after placing the clip, which is an edit of its own.
    const int revision = session().revision();
    project->removeSilence(id, threshold, minimum, padding, true);
    const QString refusal = QStringLiteral("無音カットの設定を確認してください");
    if (accepted) {
        // Accepted means just that the settings were not refused. The removal may still find
        // nothing: no pause in this file reaches the 10 s minimum.
        QVERIFY2(session().message() != refusal, qPrintable(session().message()));
    } else {
        QCOMPARE(session().message(), refusal);
        QCOMPARE(session().revision(), revision);
    }
    // The preview takes any settings.
    project->silencePreview(id, threshold, minimum, padding);
}

// An empty preview text marks a row where the preview succeeds and reports no silence, though the
// removal still has a message. For the time curve the two calls word their refusal differently,
// hence separate columns.
void TestSilence::previewRefusals_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("preview");
    QTest::addColumn<QString>("removal");
    QTest::newRow("time remap") << "remap" << "時間カーブを解除してからこの操作を行ってください"
                                << "時間カーブを解除してから無音カットを行ってください";
    QTest::newRow("text clip") << "text" << "動画・音声のクリップを選択してください"
                               << "動画・音声のクリップを選択してください";
    QTest::newRow("no clip") << "none" << "動画・音声のクリップを選択してください"
                             << "動画・音声のクリップを選択してください";
    QTest::newRow("no sound") << "silent" << "このクリップの素材には音声がありません"
                              << "このクリップの素材には音声がありません";
    QTest::newRow("no silence") << "quiet-free" << "" << "無音の部分は見つかりませんでした";
}

void TestSilence::previewRefusals()
{
    QFETCH(QString, which);
    QFETCH(QString, preview);
    QFETCH(QString, removal);
    // Stays as it is for the "none" row, where no clip has this id.
    QString id = "nothing";
    if (which == "remap") {
        id = place(pauses);
        setClip(id, {{"timeRemap", QJsonArray{QJsonArray{0, 0}, QJsonArray{30, 1}}}});
    } else if (which == "text") {
        QVERIFY(fixtures::addClips(*project, {fixtures::textClip(*project, "t", 0, 30)}));
        // The added clip is taken to be the last in the array.
        id = session().composition().value("clips").toArray().last()["id"].toString();
    } else if (which == "silent") {
        id = place(silent, 0);
    } else if (which == "quiet-free") {
        id = place(pauses);
        setClip(id, {{"duration", 60}}); // the first two seconds: tone only
    }
    // Read after the setup above, whose edits could change the revision, so that a difference can
    // come only from the refused removal.
    const int revision = session().revision();
    QVERIFY(!project->removeSilence(id, -40, 0.5, 0.12, true));
    QCOMPARE(session().message(), removal);
    QCOMPARE(session().revision(), revision);
    const QVariantMap shown = project->silencePreview(id, -40, 0.5, 0.12);
    if (preview.isEmpty()) {
        QVERIFY(shown.value("ready").toBool());
        QCOMPARE(shown.value("count").toInt(), 0);
    } else {
        // The whole map is compared, so a refusal must not carry an "analyzing" key: there is
        // nothing to wait for.
        QCOMPARE(shown, (QVariantMap{{"ready", false}, {"message", preview}}));
    }
}

void TestSilence::remappedPartner()
{
    const QString id = place(video, 0);
    // Placing the video also adds its sound as a separate clip, the partner that gets the time
    // curve below.
    QCOMPARE(countOf(session().composition(), "audio"), 1);
    QString partner;
    for (const QJsonValue& value : session().composition().value("clips").toArray()) {
        if (value["type"].toString() == "audio")
            partner = value["id"].toString();
    }
    setClip(partner, {{"timeRemap", QJsonArray{QJsonArray{0, 0}, QJsonArray{30, 1}}}});
    QVERIFY(previewReady(id));
    // The selected clip has no curve itself, but the removal is refused because of its partner's,
    // with the same message as for a curve on the clip.
    QVERIFY(!project->removeSilence(id, -40, 0.5, 0.12, true));
    QCOMPARE(session().message(), QStringLiteral("時間カーブを解除してから無音カットを行ってください"));
    // The preview does not look at the partner.
    const QVariantMap preview = project->silencePreview(id, -40, 0.5, 0.12);
    QVERIFY(preview.value("ready").toBool());
    QCOMPARE(preview.value("count").toInt(), 1);
}

void TestSilence::analysingFillsIn()
{
    // A file no run has analysed yet.
    const QString fresh = media.filePath("fresh.wav");
    QCOMPARE(MediaFixtures::run({"-f", "lavfi", "-i", toneWithGaps("between(t\\,1\\,2)") + ":d=4", fresh}), QString());
    const QString id = place(fresh);
    // Set up before the first preview asks for the sound, so an early signal is not missed.
    QSignalSpy waveform(project.get(), &Project::waveformChanged);
    const QVariantMap first = project->silencePreview(id, -40, 0.5, 0.12);
    // The "analyzing" key tells this passing state from a refusal, which also has ready set to
    // false and a message.
    QCOMPARE(first, (QVariantMap{{"ready", false}, {"message", QStringLiteral("音声を解析しています…")},
                                 {"analyzing", true}}));
    // Announced through waveformRevision, after which the preview fills in.
    QTRY_VERIFY_WITH_TIMEOUT(project->silencePreview(id, -40, 0.5, 0.12).value("ready").toBool(), 20000);
    // The announcement is queued from the analysing thread: it may land just
    // after the preview can already read the result.
    QTRY_VERIFY(waveform.count() > 0);
    // The quiet second from 1 s to 2 s is longer than the minimum and is found as one silence.
    QCOMPARE(project->silencePreview(id, -40, 0.5, 0.12).value("count").toInt(), 1);
}

QTEST_MAIN(TestSilence)
#include "tst_silence.moc"
