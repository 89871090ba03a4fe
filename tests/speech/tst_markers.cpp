// Markers, beat markers from a real click track and the background-music role
// of audio tracks, through the project's own operations.

#include "common/sessionfixture.h"
#include "media/mediafixtures.h"
#include "project/projectfixtures.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace Studio;

namespace {

// An empty kind selects the markers of all kinds. Frames come back in list order and are not
// sorted here, so comparing the result with an expected list also checks the order in which the
// project keeps its markers.
QList<int> framesOf(const QVariantList& markers, const QString& kind = {})
{
    QList<int> frames;
    for (const QVariant& value : markers) {
        const QVariantMap marker = value.toMap();
        if (kind.isEmpty() || marker.value("kind").toString() == kind)
            frames << marker.value("frame").toInt();
    }
    return frames;
}

// Builds count markers on consecutive frames starting at frame: userMarkers(3, 1000) gives 1000,
// 1001 and 1002. They carry the user kind and no source, so beat detection has no claim on them.
QJsonArray userMarkers(int count, int frame = 0)
{
    QJsonArray markers;
    for (int i = 0; i < count; ++i)
        markers.append(QJsonObject{{"frame", frame + i}, {"kind", "marker"}, {"label", ""}});
    return markers;
}

} // namespace

// Qt Test finds the private slots by name: initTestCase runs once, init runs before each test
// function and again before each data row, and a slot ending in _data feeds the function of the
// same name. Renaming one half of such a pair breaks the link. The media files are shared by all
// tests, while the project is new each time, so no test sees another's markers or undo steps.
class TestMarkers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void addMarkerFrames_data();
    void addMarkerFrames();
    void labels_data();
    void labels();
    void sameFrameKeepsOrder();
    void twentyThousandMarkers();
    void removeMarkers_data();
    void removeMarkers();
    void beatsOnAClickTrack();
    void beatsAtSpeedTwo();
    void secondRunReplacesOnlyItsClip();
    void beatsRefusals_data();
    void beatsRefusals();
    void beatsAtTheLimit();
    void trackRole_data();
    void trackRole();

private:
    EditSession& session() { return project->editSession(); }
    QVariantList markers() const { return project->markers(); }
    // Replaces the whole marker list, bypassing addMarker, so a test can set up kinds, sources and
    // counts directly.
    void setMarkers(const QJsonArray& list);
    // A clip of the click track on the audio track.
    QString placeClicks(int at, const QString& file);
    void setClip(const QString& id, const QJsonObject& members);

    // Holds the generated media and deletes it on destruction. It is declared before project, so
    // the project is destroyed first, while the files its clips came from still exist.
    QTemporaryDir media;
    QString clicks;
    QString shortClicks;
    QString silentVideo;
    std::unique_ptr<Project> project;
};

void TestMarkers::initTestCase()
{
    fixtures::setIdentity();
    clicks = media.filePath("clicks.wav");
    shortClicks = media.filePath("short.wav");
    silentVideo = media.filePath("silent.mp4");
    // Clicks of 10 ms every half second from 0.25 s: 120 beats a minute.
    const QString click = QStringLiteral("aevalsrc='0.9*gte(t\\,0.25)*lt(mod(t-0.25\\,0.5)\\,0.01)':s=48000:d=%1");
    // Ten seconds with clicks at 0.25, 0.75 and so on up to 9.75 hold 20 clicks, which is where
    // the lower bounds on the beat counts below come from. A failed comparison in initTestCase
    // makes Qt Test skip the test functions.
    QCOMPARE(MediaFixtures::run({"-f", "lavfi", "-i", click.arg(10), "-c:a", "pcm_s16le", clicks}), QString());
    // The same pattern cut to 3.5 s, which is below the four seconds that beat detection asks for.
    QCOMPARE(MediaFixtures::run({"-f", "lavfi", "-i", click.arg(3.5), "-c:a", "pcm_s16le", shortClicks}), QString());
    // Only a video source is given, so the file has no audio stream; the refusal test relies on
    // that.
    QCOMPARE(MediaFixtures::run({"-f", "lavfi", "-i", "testsrc2=size=64x36:rate=30:duration=2", "-c:v", "mpeg4",
                                 silentVideo}),
             QString());
}

void TestMarkers::init()
{
    project = fixtures::newProject();
}

void TestMarkers::setMarkers(const QJsonArray& list)
{
    // This is a copy of the composition, so the change takes effect only through storeComposition.
    QJsonObject composition = session().composition();
    composition["markers"] = list;
    fixtures::storeComposition(session(), composition);
}

// Finds the new clip by comparing the clip ids before and after the import, so it does not depend
// on where the clip lands in the array. Returns an empty string when no clip was added.
QString TestMarkers::placeClicks(int at, const QString& file)
{
    // The lambda is called on the spot so that the id list can be const. It must run before
    // importAndPlace, or the new clip would count as an old one.
    const QStringList before = [&] {
        QStringList ids;
        for (const QJsonValue& value : session().composition().value("clips").toArray())
            ids << value["id"].toString();
        return ids;
    }();
    project->importAndPlace({file}, 3, at);
    for (const QJsonValue& value : session().composition().value("clips").toArray()) {
        if (!before.contains(value["id"].toString()))
            return value["id"].toString();
    }
    return {};
}

void TestMarkers::setClip(const QString& id, const QJsonObject& members)
{
    fixtures::setClipKeys(session(), id, members);
}

void TestMarkers::addMarkerFrames_data()
{
    QTest::addColumn<int>("frame");
    QTest::addColumn<bool>("added");
    QTest::newRow("-1") << -1 << false;
    QTest::newRow("0") << 0 << true;
    // Valid frames run from 0 to 10367999 inclusive; the rows on both sides of each end pin the
    // limits exactly.
    QTest::newRow("last frame") << 10367999 << true;
    QTest::newRow("past the last frame") << 10368000 << false;
}

void TestMarkers::addMarkerFrames()
{
    QFETCH(int, frame);
    QFETCH(bool, added);
    // Counted before the call, so the later comparison shows that an accepted marker costs exactly
    // one undo step and a refused one costs none.
    const int undo = int(session().undoStack().size());
    project->addMarker(frame, "x");
    QCOMPARE(framesOf(markers()), added ? QList<int>{frame} : QList<int>{});
    QCOMPARE(int(session().undoStack().size()), undo + (added ? 1 : 0));
    // An out-of-range frame is ignored silently, unlike the count limit, which does set a message.
    QVERIFY(session().message().isEmpty());
    if (added) {
        const QVariantMap marker = markers().at(0).toMap();
        QCOMPARE(marker.value("kind").toString(), QStringLiteral("marker"));
        QCOMPARE(marker.value("label").toString(), QStringLiteral("x"));
        session().undo();
        QVERIFY(markers().isEmpty());
    }
}

void TestMarkers::labels_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("stored");
    const QString emoji = QStringLiteral("\U0001F600");
    QTest::newRow("empty") << QString() << QString();
    // Labels are cut to 100 UTF-16 units, the units QString counts in.
    QTest::newRow("150 characters") << QString(150, u'あ') << QString(100, u'あ');
    QTest::newRow("100 characters") << QString(100, u'a') << QString(100, u'a');
    // An emoji across the 100th unit is left out whole, never cut in half.
    QTest::newRow("emoji across the cut") << QString(99, u'a') + emoji + "b" << QString(99, u'a');
    // The emoji takes two UTF-16 units, so 98 + 2 fills the 100 exactly and only the b is dropped.
    // With 99 letters before it, the pair would end at unit 101, so both the emoji and the b go.
    QTest::newRow("emoji before the cut") << QString(98, u'a') + emoji + "b" << QString(98, u'a') + emoji;
}

void TestMarkers::labels()
{
    QFETCH(QString, label);
    QFETCH(QString, stored);
    project->addMarker(10, label);
    QCOMPARE(markers().at(0).toMap().value("label").toString(), stored);
    // What is stored passes the document's own check.
    QVERIFY(fixtures::addClips(*project, {fixtures::textClip(*project, "t", 0, 10)}));
}

void TestMarkers::sameFrameKeepsOrder()
{
    project->addMarker(50, "first");
    project->addMarker(50, "second");
    // Added last but with the lowest frame, so it must move to the front. The two markers on frame
    // 50 show that equal frames are allowed and that a newer one goes after the older.
    project->addMarker(20, "earlier");
    QStringList labels;
    for (const QVariant& value : markers())
        labels << value.toMap().value("label").toString();
    QCOMPARE(labels, (QStringList{"earlier", "first", "second"}));
    QCOMPARE(framesOf(markers()), (QList<int>{20, 50, 50}));
}

void TestMarkers::twentyThousandMarkers()
{
    setMarkers(userMarkers(20000));
    const int undo = int(session().undoStack().size());
    // Frame 5 is already taken, but shared frames are allowed, so the refusal comes from the count
    // alone.
    project->addMarker(5);
    QCOMPARE(session().message(), QStringLiteral("マーカーは20000個までです"));
    QCOMPARE(markers().size(), 20000);
    QCOMPARE(int(session().undoStack().size()), undo);
}

void TestMarkers::removeMarkers_data()
{
    QTest::addColumn<QString>("kind");
    // The frames that survive. The test puts a beat on frame 1, a scene on 2 and a user marker on
    // 3, so each number stands for one kind.
    QTest::addColumn<QList<int>>("left");
    QTest::newRow("all") << "all" << QList<int>{};
    QTest::newRow("beat") << "beat" << QList<int>{2, 3};
    QTest::newRow("scene") << "scene" << QList<int>{1, 3};
    QTest::newRow("marker") << "marker" << QList<int>{1, 2};
    // The kind is matched with case: only the exact word all clears everything, and All is looked
    // up as a kind that no marker has.
    QTest::newRow("All: only that kind, none") << "All" << QList<int>{1, 2, 3};
    QTest::newRow("Beat: only that kind, none") << "Beat" << QList<int>{1, 2, 3};
}

void TestMarkers::removeMarkers()
{
    QFETCH(QString, kind);
    QFETCH(QList<int>, left);
    setMarkers(QJsonArray{QJsonObject{{"frame", 1}, {"kind", "beat"}, {"source", "c"}},
                          QJsonObject{{"frame", 2}, {"kind", "scene"}, {"label", QStringLiteral("シーン")}},
                          QJsonObject{{"frame", 3}, {"kind", "marker"}, {"label", ""}}});
    const int undo = int(session().undoStack().size());
    const int revision = session().revision();
    project->removeMarkers(kind);
    QCOMPARE(framesOf(markers()), left);
    // Fewer than three survivors means something was removed. When nothing matches, neither the
    // undo stack nor the revision may move.
    const bool removed = left.size() < 3;
    QCOMPARE(int(session().undoStack().size()), undo + (removed ? 1 : 0));
    QCOMPARE(session().revision(), revision + (removed ? 1 : 0));
    QVERIFY(session().message().isEmpty());
}

void TestMarkers::beatsOnAClickTrack()
{
    const QString id = placeClicks(0, clicks);
    QVERIFY(!id.isEmpty());
    // Set before detection as its own undo step, so the single undo at the end must take away the
    // beats and leave this marker.
    project->addMarker(3, "mine");
    QElapsedTimer timer;
    timer.start();
    const int placed = project->detectBeats(id);
    // The clip's envelope is built on the spot, within the call.
    QVERIFY2(timer.elapsed() < 4000, qPrintable(QString::number(timer.elapsed())));
    // The file has 20 clicks; one may be missed.
    QVERIFY2(placed >= 19, qPrintable(session().message()));
    QCOMPARE(session().message(),
             QStringLiteral("テンポ約120 BPM・%1拍にマーカーを付けました（タイムラインのスナップに使えます）").arg(placed));
    const QList<int> beats = framesOf(markers(), "beat");
    QCOMPARE(beats.size(), placed);
    // 0.25 s at 30 fps is frame 7.5, rounded away from zero; then every 15 frames.
    QVERIFY2(std::abs(beats.first() - 8) <= 1, qPrintable(QString::number(beats.first())));
    // Half a second at 30 fps is 15 frames. One frame of tolerance absorbs rounding and detection
    // error.
    for (qsizetype i = 1; i < beats.size(); ++i)
        QVERIFY2(std::abs(beats.at(i) - beats.at(i - 1) - 15) <= 1, qPrintable(QString::number(beats.at(i))));
    for (const QVariant& value : markers()) {
        const QVariantMap marker = value.toMap();
        if (marker.value("kind") == "beat") {
            // The source ties a beat to its clip; a later run uses it to replace only that clip's
            // beats.
            QCOMPARE(marker.value("source").toString(), id);
            QVERIFY(!marker.contains("label"));
        }
    }
    // Sorted by frame, the user's marker kept among the beats.
    const QList<int> all = framesOf(markers());
    QVERIFY(std::is_sorted(all.begin(), all.end()));
    QCOMPARE(framesOf(markers(), "marker"), QList<int>{3});
    // One undo step.
    session().undo();
    QCOMPARE(framesOf(markers()), QList<int>{3});
}

void TestMarkers::beatsAtSpeedTwo()
{
    const QString id = placeClicks(0, clicks);
    // From source second 0.25 on, so the first click is at sourceIn; 5 s of
    // timeline is 10 s of source at speed 2.
    setClip(id, {{"sourceIn", 0.25}, {"speed", 2.0}, {"duration", 145}, {"start", 10}});
    // 145 timeline frames at speed 2 use 290 source frames, about 9.67 s, so from 0.25 the clip
    // ends near 9.92 s, still inside the ten-second file.
    const int placed = project->detectBeats(id);
    QVERIFY2(placed >= 15, qPrintable(session().message()));
    const QList<int> beats = framesOf(markers(), "beat");
    // The beat 1 source second after sourceIn lies at start + round(30 / 2).
    QVERIFY2(beats.contains(10 + 15), qPrintable(QString::number(beats.value(2))));
    // The clip covers frames 10 up to but not including 155, its start plus its duration; no beat
    // may fall outside it.
    for (const int frame : beats)
        QVERIFY(frame >= 10 && frame < 155);
}

void TestMarkers::secondRunReplacesOnlyItsClip()
{
    const QString first = placeClicks(0, clicks);
    // The first clip lasts 300 frames, so a start at 400 keeps the two apart.
    const QString second = placeClicks(400, clicks);
    QVERIFY(!first.isEmpty() && !second.isEmpty() && first != second);
    const int one = project->detectBeats(first);
    const int two = project->detectBeats(second);
    QVERIFY(one > 0 && two > 0);
    // Frame 200 lies within the first clip's span, so the second run must spare it by its kind or
    // source, not by its position.
    project->addMarker(200, "user");
    QCOMPARE(project->detectBeats(first), one);
    int ofFirst = 0;
    int ofSecond = 0;
    for (const QVariant& value : markers()) {
        const QString source = value.toMap().value("source").toString();
        // Each comparison adds 0 or 1. If old beats were kept alongside new ones, the count for
        // the first clip would double.
        ofFirst += source == first;
        ofSecond += source == second;
    }
    QCOMPARE(ofFirst, one);
    QCOMPARE(ofSecond, two);
    QCOMPARE(framesOf(markers(), "marker"), QList<int>{200});
}

void TestMarkers::beatsRefusals_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("message");
    QTest::newRow("time remap") << "remap" << "時間カーブを解除してからこの操作を行ってください";
    QTest::newRow("text clip") << "text" << "音楽の音声・動画クリップを選択してください";
    QTest::newRow("no clip") << "none" << "音楽の音声・動画クリップを選択してください";
    QTest::newRow("video without sound") << "silent" << "このクリップには音声がありません";
    QTest::newRow("under four seconds") << "short" << "拍を見つけられませんでした（4秒以上の音楽で試してください）";
}

void TestMarkers::beatsRefusals()
{
    QFETCH(QString, which);
    QFETCH(QString, message);
    // Stays as it is for the row without a clip, giving an id that matches none.
    QString id = "nothing";
    if (which == "remap") {
        id = placeClicks(0, clicks);
        setClip(id, {{"timeRemap", QJsonArray{QJsonArray{0, 0}, QJsonArray{30, 1}}}});
    } else if (which == "text") {
        QVERIFY(fixtures::addClips(*project, {fixtures::textClip(*project, "t", 0, 30)}));
        id = session().composition().value("clips").toArray().last()["id"].toString();
    } else if (which == "silent") {
        project->importAndPlace({silentVideo}, 0, 0);
        id = session().composition().value("clips").toArray().last()["id"].toString();
    } else if (which == "short") {
        id = placeClicks(0, shortClicks);
    }
    // This marker must outlive the refusal. It is added before the undo count is taken, so its own
    // step is not mistaken for one made by detectBeats.
    project->addMarker(1);
    const int undo = int(session().undoStack().size());
    QCOMPARE(project->detectBeats(id), 0);
    QCOMPARE(session().message(), message);
    QCOMPARE(int(session().undoStack().size()), undo);
    QCOMPARE(markers().size(), 1);
}

void TestMarkers::beatsAtTheLimit()
{
    const QString id = placeClicks(0, clicks);
    const int placed = project->detectBeats(id);
    QVERIFY(placed > 5);
    // Fill up to 20000 with the clip's old beats among them.
    QJsonArray list = userMarkers(20000 - placed, 1000);
    for (const QVariant& value : markers())
        list.append(QJsonObject::fromVariantMap(value.toMap()));
    setMarkers(list);
    QCOMPARE(markers().size(), 20000);
    project->addMarker(1);
    QCOMPARE(session().message(), QStringLiteral("マーカーは20000個までです"));
    // The old beats go; as many come back as fit.
    QCOMPARE(project->detectBeats(id), placed);
    QCOMPARE(markers().size(), 20000);
    // Now the list holds only user markers, so there are no old beats to make room. This is not a
    // refusal: the tempo is still reported, with 0 beats placed.
    setMarkers(userMarkers(20000, 1000));
    QCOMPARE(project->detectBeats(id), 0);
    QCOMPARE(session().message(),
             QStringLiteral("テンポ約120 BPM・0拍にマーカーを付けました（タイムラインのスナップに使えます）"));
    QCOMPARE(markers().size(), 20000);
}

void TestMarkers::trackRole_data()
{
    QTest::addColumn<int>("track");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("before"); // the audio track's role first
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("undoStep");
    QTest::addColumn<QString>("message");
    const QString set = QStringLiteral("このトラックをBGMにしました。声が出ている間は自動で音量を下げます");
    const QString video = QStringLiteral("BGMに設定できるのは音声トラックです");
    QTest::newRow("set") << 3 << "bgm" << "" << "bgm" << true << set;
    QTest::newRow("clear") << 3 << "" << "bgm" << "" << true << "";
    // Setting the role a track already has changes nothing, so it adds no undo step and no
    // message.
    QTest::newRow("already bgm") << 3 << "bgm" << "bgm" << "bgm" << false << "";
    QTest::newRow("already clear") << 3 << "" << "" << "" << false << "";
    // Role names are matched with case, and an unknown one is ignored without a message.
    QTest::newRow("another role") << 3 << "BGM" << "" << "" << false << "";
    QTest::newRow("video track, set") << 0 << "bgm" << "" << "" << false << video;
    QTest::newRow("video track, clear") << 2 << "" << "" << "" << false << video;
    // An index outside the four tracks, 0 to 3, is ignored silently, while a video track gets an
    // explanation.
    QTest::newRow("index below") << -1 << "bgm" << "" << "" << false << "";
    QTest::newRow("index past the end") << 4 << "bgm" << "" << "" << false << "";
}

void TestMarkers::trackRole()
{
    QFETCH(int, track);
    QFETCH(QString, role);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(bool, undoStep);
    QFETCH(QString, message);
    if (!before.isEmpty()) {
        project->setTrackRole(3, before);
        // The setup call leaves its own message behind; without clearing it, the rows that expect
        // none would fail.
        session().clearMessage();
    }
    const int undo = int(session().undoStack().size());
    project->setTrackRole(track, role);
    // Track 3 is read whichever track the row aims at, so the refused rows also show that the
    // audio track was left alone.
    const QJsonObject audio = session().composition().value("tracks").toArray().at(3).toObject();
    QCOMPARE(audio.value("role").toString(), after);
    // Clearing the role removes the key instead of storing an empty string.
    QCOMPARE(audio.contains("role"), !after.isEmpty());
    QCOMPARE(int(session().undoStack().size()), undo + (undoStep ? 1 : 0));
    QCOMPARE(session().message(), message);
    // The stored role passes the document's own check.
    QVERIFY(fixtures::addClips(*project, {fixtures::textClip(*project, "t", 0, 10)}));
}

QTEST_MAIN(TestMarkers)
#include "tst_markers.moc"
