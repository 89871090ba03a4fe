// Motion tracks, follow bindings and privacy regions through the project: the
// add operations the analysis results use, the track list the dialogs show,
// binding a clip to a track, and the privacy regions evaluated for a frame.

#include "common/sessionfixture.h"
#include "document/params.h"
#include "project/projectfixtures.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace Studio;

namespace {

// Both texts are compared verbatim with editSession().message(), so a change of wording in the
// project has to be made here too.
const QString kTrackError = QStringLiteral("トラッキングデータが不正、または保存上限（合計120000フレーム）を超えています");
const QString kPrivacyError = QStringLiteral("モザイク・ぼかしの設定が不正です（1クリップ8か所まで）");

// A track result of count samples, one every 1/30 s from start, the box
// centred at (x, y) with size w x h, every sample found.
QJsonObject trackResult(int count, double start = 0, double x = 0.5, double y = 0.5, double w = 0.2, double h = 0.1)
{
    // Each sample is an array of time, centre x, centre y, width, height and a found flag. Tests
    // below edit it by position: index 1 moves the box sideways, index 5 marks a sample as lost.
    QJsonArray samples;
    for (int i = 0; i < count; ++i)
        samples.append(QJsonArray{start + i / 30.0, x, y, w, h, true});
    // "sourceEnd" lies one sample interval past the last sample: 30 samples from 0 run to 29/30 s
    // and end at 1.0 s.
    return QJsonObject{{"samples", samples}, {"sourceEnd", start + count / 30.0}, {"lost", 0}, {"method", "csrt"}};
}

QJsonObject clipRecord(const Project& project, const QString& type, const QString& id, int track, int start = 0)
{
    // Starting from the session's own new clip fills in the fields a stored clip needs, and only
    // those that matter to the tests are then overwritten.
    QJsonObject clip = project.editSession().newClip(type);
    clip["id"] = id;
    clip["name"] = id + QStringLiteral(" clip");
    clip["track"] = track;
    clip["start"] = start;
    clip["duration"] = 300;
    // Only video clips get the shared picture asset. The sound clip is given its own asset by
    // init(), and the title refers to none.
    if (type == QLatin1String("video"))
        clip["assetId"] = "src";
    return clip;
}

QVariantMap fixedRegion(double x, double y, double w, double h)
{
    // An empty "trackId" makes the region a fixed box taken from x, y, w and h. Tests that need a
    // followed, disabled or differently styled region change single keys of this map.
    return QVariantMap{{"style", "mosaic"}, {"shape", "rect"}, {"strength", 24}, {"feather", 0.2},
                       {"padding", 3},      {"smoothing", 2},  {"hold", true},   {"trackId", ""},
                       {"x", x},            {"y", y},          {"w", w},         {"h", h}};
}

} // namespace

// Qt Test runs init() before each test function and before each data row, so every case starts
// from a newly built project with no tracks, bindings or regions.
class TestMotionTracks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void trackNames_data();
    void trackNames();
    void facesWithMosaics();
    void refusedCandidateChangesNothing();
    void followerGetsNoTracks();
    void tracksOfTheCurrentCompositionOnly();
    void followRefusals_data();
    void followRefusals();
    void followKeepsItsReferences();
    void followedClipMovesWithTheTrack();
    void detachWithoutBindingTakesNoStep();
    void setPrivacyNormalises();
    void setPrivacyRefusals();
    void privacyRegions();
    void privacyOfAnUnknownClip();

private:
    // Adds a track through the add operation; its id.
    QString addTrack(const QString& clipId, const QJsonObject& result);
    // Returns a copy taken from the current document, so it has to be fetched again after an edit
    // or an undo.
    QJsonObject clip(const QString& id) const { return fixtures::clipById(project->editSession(), id); }
    // The clip as the compositor receives it: the entry of "clips".
    QVariantMap clipEntry(const QString& id) const;

    std::unique_ptr<Project> project;
};

void TestMotionTracks::initTestCase()
{
    fixtures::setIdentity();
}

// A video clip "v" (track 0, asset "src" 640 x 360), a second video clip "w"
// and a title "t" on the caption track, and a sound clip "a".
void TestMotionTracks::init()
{
    // The project has to exist before the clips are built, because clipRecord() asks its edit
    // session for the defaults.
    project = fixtures::newProject();
    QJsonObject document = defaultDocument();
    document["assets"] = QJsonArray{
        QJsonObject{{"id", "src"}, {"type", "video"}, {"name", "src"}, {"path", "/nowhere/src.mp4"}, {"width", 640},
                    {"height", 360}, {"duration", 20}, {"fps", 30}, {"hasAudio", false}},
        QJsonObject{{"id", "snd"}, {"type", "audio"}, {"name", "snd"}, {"path", "/nowhere/s.wav"}, {"duration", 20},
                    {"hasAudio", true}}};
    // The JSON objects are values: changes to "main" reach the document only once it is put back
    // into "compositions", and that back into the document.
    QJsonObject compositions = document.value("compositions").toObject();
    QJsonObject main = compositions.value("main").toObject();
    QJsonObject sound = clipRecord(*project, "audio", "a", 3);
    sound["assetId"] = "snd";
    QJsonObject title = clipRecord(*project, "text", "t", 1);
    title["text"] = "t";
    // "w" starts at frame 300, exactly where the 300 frames of "v" end, so the two clips share
    // track 0 without overlapping.
    main["clips"] = QJsonArray{clipRecord(*project, "video", "v", 0), clipRecord(*project, "video", "w", 0, 300), title,
                               sound};
    compositions["main"] = main;
    // The second composition keeps the settings of "main" but has no clips. It serves the test
    // that switches compositions.
    QJsonObject other = main;
    other["clips"] = QJsonArray();
    compositions["other"] = other;
    document["compositions"] = compositions;
    QString error;
    QVERIFY2(project->projectFiles().adoptDocument(document, QString(), &error), qPrintable(error));
}

QVariantMap TestMotionTracks::clipEntry(const QString& id) const
{
    for (const QVariant& entry : project->clips()) {
        if (entry.toMap().value("id").toString() == id)
            return entry.toMap();
    }
    return {};
}

QString TestMotionTracks::addTrack(const QString& clipId, const QJsonObject& result)
{
    // A refused track gives an empty id, which callers test with isEmpty(). After a success the
    // new track is the last entry, since tracks are appended.
    if (!project->addMotionTrack(clipId, result))
        return {};
    return clip(clipId).value("motionTracks").toArray().last().toObject().value("id").toString();
}

void TestMotionTracks::trackNames_data()
{
    QTest::addColumn<int>("existing");
    QTest::addColumn<QJsonObject>("keys");
    QTest::addColumn<QString>("name");
    // The number is the count of tracks already on the clip plus one, so two existing tracks give
    // #3. A model name is used as it stands and wins over the method.
    QTest::newRow("model") << 2 << QJsonObject{{"model", "yolo26"}, {"method", "yolo"}} << "yolo26 #3";
    QTest::newRow("method in capitals") << 0 << QJsonObject{{"method", "csrt"}} << "CSRT #1";
    // A model that is not text is passed over, and the name falls back to the method in capitals.
    QTest::newRow("model not a string") << 0 << QJsonObject{{"model", 5}, {"method", "face"}} << "FACE #1";
    // With neither a model nor a method as text the label part is empty, which leaves the space in
    // front of the number.
    QTest::newRow("neither") << 1 << QJsonObject{{"method", QJsonValue()}} << " #2";
}

void TestMotionTracks::trackNames()
{
    QFETCH(int, existing);
    QFETCH(QJsonObject, keys);
    QFETCH(QString, name);
    for (int i = 0; i < existing; ++i)
        QVERIFY(!addTrack("v", trackResult(5)).isEmpty());
    QJsonObject result = trackResult(4);
    // The default method is taken out first, so that the keys of the data row alone decide the
    // name.
    result.remove("method");
    for (auto it = keys.begin(); it != keys.end(); ++it)
        result[it.key()] = it.value();
    // A key the project has no use for in naming, added to show that the stored track carries
    // unknown data along.
    result["extra"] = QJsonObject{{"kept", true}};

    const int steps = int(project->editSession().undoStack().size());
    QVERIFY(project->addMotionTrack("v", result));
    QCOMPARE(int(project->editSession().undoStack().size()), steps + 1);
    const QJsonArray tracks = clip("v").value("motionTracks").toArray();
    QCOMPARE(tracks.size(), existing + 1);
    const QJsonObject track = tracks.last().toObject();
    QCOMPARE(track.value("name").toString(), name);
    // 36 characters is the length of a UUID written with hyphens and without braces.
    QCOMPARE(track.value("id").toString().size(), 36);
    // the result is kept whole: only "id" and "name" are added
    QJsonObject stored = track;
    stored.remove("id");
    stored.remove("name");
    QCOMPARE(stored, result);
}

void TestMotionTracks::facesWithMosaics()
{
    QVariantList regions;
    // Three regions and one track are in place beforehand, so that the numbering and the limit of
    // eight regions are both tested from a clip already in use.
    for (int i = 0; i < 3; ++i)
        regions.append(fixedRegion(0.1 * i, 0.1, 0.1, 0.1));
    QVERIFY(project->setPrivacy("v", regions));
    QVERIFY(!addTrack("v", trackResult(3)).isEmpty());

    QJsonArray faces;
    for (int i = 0; i < 10; ++i)
        faces.append(trackResult(10, 0, 0.05 + i * 0.09));
    const int steps = int(project->editSession().undoStack().size());
    // The flag at the end asks for a mosaic on each face. All ten tracks are added, although the
    // eight allowed regions leave room for only five more mosaics.
    const QStringList ids = project->addMotionTracks("v", faces, "顔", true);
    QCOMPARE(ids.size(), 10);
    // Ten tracks and five regions make a single undo step.
    QCOMPARE(int(project->editSession().undoStack().size()), steps + 1);

    const QJsonObject stored = clip("v");
    const QJsonArray tracks = stored.value("motionTracks").toArray();
    QCOMPARE(tracks.size(), 11);
    for (int i = 0; i < 10; ++i) {
        // Index 0 is the track added earlier, so face i sits at i + 1 and is numbered i + 2: the
        // first face is "顔 #2", the tenth "顔 #11".
        const QJsonObject track = tracks.at(i + 1).toObject();
        QCOMPARE(track.value("id").toString(), ids.at(i));
        QCOMPARE(track.value("name").toString(), QStringLiteral("顔 #%1").arg(i + 2));
    }
    const QJsonArray privacy = stored.value("privacy").toArray();
    QCOMPARE(privacy.size(), 8);
    // Entries 0 to 2 are the earlier fixed regions. The five free places go to the first five
    // faces in order, and the remaining faces keep their tracks without a mosaic.
    for (int i = 0; i < 5; ++i) {
        QJsonObject region = privacy.at(3 + i).toObject();
        QCOMPARE(region.value("trackId").toString(), ids.at(i));
        // take() checks the generated id and removes it as well, so the remaining keys can be
        // compared as one object with the defaults of a face mosaic.
        QCOMPARE(region.take("id").toString().size(), 36);
        region.remove("trackId");
        QCOMPARE(region, (QJsonObject{{"style", "mosaic"}, {"shape", "ellipse"}, {"strength", 24}, {"feather", 0.3},
                                      {"padding", 0.3}, {"smoothing", 2}, {"hold", true}, {"x", 0.4}, {"y", 0.4},
                                      {"w", 0.2}, {"h", 0.2}}));
    }

    // without privacy: tracks only, numbered on
    const QStringList more = project->addMotionTracks("v", QJsonArray{trackResult(4)}, "顔", false);
    QCOMPARE(more.size(), 1);
    QCOMPARE(clip("v").value("motionTracks").toArray().last().toObject().value("name").toString(), QString("顔 #12"));
    QCOMPARE(clip("v").value("privacy").toArray().size(), 8);

    // undo takes the whole faces step back
    project->editSession().undo();
    // The first undo removes the single track "顔 #12". This second one removes the ten faces
    // together with their five mosaics, leaving one track and three regions.
    project->editSession().undo();
    QCOMPARE(clip("v").value("motionTracks").toArray().size(), 1);
    QCOMPARE(clip("v").value("privacy").toArray().size(), 3);
}

void TestMotionTracks::refusedCandidateChangesNothing()
{
    // Sixteen tracks fill the clip. They hold only 32 samples in all, so the refusal that follows
    // comes from the number of tracks and not from the total of frames.
    for (int i = 0; i < 16; ++i)
        QVERIFY(!addTrack("v", trackResult(2)).isEmpty());
    const QJsonObject before = project->editSession().document();
    // The revision is compared as well as the document, because a refusal must not count as an
    // edit even when the content ends up the same.
    const int revision = project->editSession().revision();
    QSignalSpy messages(project.get(), &Project::messageChanged);

    QVERIFY(!project->addMotionTrack("v", trackResult(2)));
    QCOMPARE(project->editSession().message(), kTrackError);
    QVERIFY(project->addMotionTracks("v", QJsonArray{trackResult(2)}, "顔", true).isEmpty());
    // Each refused call signals once, the single form and the list form alike.
    QCOMPARE(messages.size(), 2);

    // a malformed result on another clip: the same message, nothing stored
    QJsonObject broken = trackResult(3);
    // The last of the three samples is at 2/30 s, about 0.067, so an end at 0.01 s would lie
    // before samples that exist.
    broken["sourceEnd"] = 0.01;
    QVERIFY(!project->addMotionTrack("w", broken));
    // One sample is too few, while the two-sample results above were accepted.
    QVERIFY(project->addMotionTracks("w", QJsonArray{trackResult(1)}, "顔", false).isEmpty());
    QCOMPARE(project->editSession().message(), kTrackError);
    QCOMPARE(project->editSession().document(), before);
    QCOMPARE(project->editSession().revision(), revision);

    // not analysable: no message, nothing changed
    messages.clear();
    // A title, a sound clip and an id that does not exist are turned down silently, unlike a bad
    // result on a video clip, which sets a message.
    for (const char* id : {"t", "a", "missing"}) {
        QVERIFY(!project->addMotionTrack(id, trackResult(3)));
        QVERIFY(project->addMotionTracks(id, QJsonArray{trackResult(3)}, "顔", true).isEmpty());
    }
    // An empty list of results is no error either: no ids come back and no message is set, though
    // "w" could take tracks.
    QVERIFY(project->addMotionTracks("w", QJsonArray(), "顔", true).isEmpty());
    QCOMPARE(messages.size(), 0);
    QCOMPARE(project->editSession().document(), before);
}

void TestMotionTracks::followerGetsNoTracks()
{
    const QString track = addTrack("v", trackResult(30));
    // The arguments are the follower, the source clip, its track, offset x and y, the anchor, the
    // smoothing and the hold flag.
    QVERIFY(project->followMotion("w", "v", track, 0, 0, 0, 2, false));
    const QJsonObject before = project->editSession().document();
    // A clip that follows another takes no tracks of its own. The row "clip with tracks" in
    // followRefusals_data() checks the reverse, and together the two rules keep bindings from
    // forming chains.
    QVERIFY(project->addMotionTracks("w", QJsonArray{trackResult(3)}, "顔", true).isEmpty());
    QVERIFY(!project->addMotionTrack("w", trackResult(3)));
    QCOMPARE(project->editSession().document(), before);
}

void TestMotionTracks::tracksOfTheCurrentCompositionOnly()
{
    QVERIFY(project->motionTracks().isEmpty());
    const QString first = addTrack("v", trackResult(3));
    QJsonObject lostOnce = trackResult(3);
    // Every sample of this result is marked as found, so the 4 expected in the list can only come
    // from the stored "lost" value and not from a count of the samples.
    lostOnce["lost"] = 4;
    lostOnce["model"] = "yolo26";
    const QString second = addTrack("v", lostOnce);
    const QString third = addTrack("w", trackResult(3));

    // The entries follow the order of the clips and, within a clip, that of its tracks. The label
    // joins the clip name and the track name, and the numbering starts again at #1 for "w".
    const QVariantList expected{
        QVariantMap{{"sourceId", "v"}, {"trackId", first}, {"label", "v clip / CSRT #1"}, {"lost", 0}},
        QVariantMap{{"sourceId", "v"}, {"trackId", second}, {"label", "v clip / yolo26 #2"}, {"lost", 4}},
        QVariantMap{{"sourceId", "w"}, {"trackId", third}, {"label", "w clip / CSRT #1"}, {"lost", 0}}};
    QCOMPARE(project->motionTracks(), expected);

    // another composition shown: its clips have no tracks
    project->openComposition("other");
    QCOMPARE(project->editSession().currentComposition(), QString("other"));
    QVERIFY(project->motionTracks().isEmpty());
}

void TestMotionTracks::followRefusals_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("knownTrack");
    QTest::addColumn<double>("offsetX");
    QTest::addColumn<double>("anchor");
    QTest::addColumn<int>("smoothing");
    QTest::addColumn<bool>("stored");
    QTest::newRow("valid") << "t" << "v" << true << 0.0 << 0.0 << 2 << true;
    // The limits themselves are accepted: an offset of 100000, an anchor of 0.5 and a smoothing of
    // 15. The rows after this one step just past them.
    QTest::newRow("offset at the limit") << "t" << "v" << true << 100000.0 << 0.5 << 15 << true;
    QTest::newRow("offset beyond") << "t" << "v" << true << 100000.5 << 0.0 << 2 << false;
    // NaN is neither below nor above a limit, so a check that only looks for values outside the
    // range would let it through.
    QTest::newRow("offset not finite") << "t" << "v" << true << qQNaN() << 0.0 << 2 << false;
    QTest::newRow("anchor 0.6") << "t" << "v" << true << 0.0 << 0.6 << 2 << false;
    QTest::newRow("smoothing 16") << "t" << "v" << true << 0.0 << 0.0 << 16 << false;
    QTest::newRow("smoothing -1") << "t" << "v" << true << 0.0 << 0.0 << -1 << false;
    QTest::newRow("itself") << "v" << "v" << true << 0.0 << 0.0 << 2 << false;
    QTest::newRow("sound clip") << "a" << "v" << true << 0.0 << 0.0 << 2 << false;
    // "w" gets a track of its own in the test body, which bars it from becoming a follower.
    QTest::newRow("clip with tracks") << "w" << "v" << true << 0.0 << 0.0 << 2 << false;
    QTest::newRow("unknown track") << "t" << "v" << false << 0.0 << 0.0 << 2 << false;
    QTest::newRow("unknown source") << "t" << "x" << true << 0.0 << 0.0 << 2 << false;
    QTest::newRow("unknown target") << "nothing" << "v" << true << 0.0 << 0.0 << 2 << false;
}

void TestMotionTracks::followRefusals()
{
    QFETCH(QString, target);
    QFETCH(QString, source);
    QFETCH(bool, knownTrack);
    QFETCH(double, offsetX);
    QFETCH(double, anchor);
    QFETCH(int, smoothing);
    QFETCH(bool, stored);
    const QString track = addTrack("v", trackResult(30));
    QVERIFY(!addTrack("w", trackResult(30)).isEmpty());
    // Taken after both tracks are added, so that a refused binding is compared with the state it
    // started from.
    const QJsonObject before = project->editSession().document();
    QSignalSpy messages(project.get(), &Project::messageChanged);

    // For the row with an unknown track the text "other" is passed, which is the id of no track on
    // the source clip.
    QCOMPARE(project->followMotion(target, source, knownTrack ? track : QString("other"), offsetX, -3, anchor,
                                   smoothing, true),
             stored);
    // A binding sets no message, whether it is stored or refused; the return value is the only
    // answer.
    QCOMPARE(messages.size(), 0);
    if (!stored) {
        QCOMPARE(project->editSession().document(), before);
        return;
    }
    const QJsonObject follow = clip(target).value("follow").toObject();
    // The references are 0 because the title still stands at its default position when it is
    // bound.
    QCOMPARE(follow, (QJsonObject{{"sourceId", "v"}, {"trackId", track}, {"offsetX", offsetX}, {"offsetY", -3},
                                  {"anchor", anchor}, {"smoothing", smoothing}, {"hold", true},
                                  {"referenceX", 0}, {"referenceY", 0}}));
}

void TestMotionTracks::followKeepsItsReferences()
{
    const QString track = addTrack("v", trackResult(300));
    // setParams() works on the selected clip, so the title has to be selected before its position
    // is changed.
    project->select("t");
    project->setParams(QVariantMap{{"x", 120.0}, {"y", -40.0}});
    // The first binding records the position the title has at that moment, 120 and -40, as its
    // references. The anchor of -0.5 is accepted too.
    QVERIFY(project->followMotion("t", "v", track, 5, 6, -0.5, 0, false));
    QCOMPARE(clip("t").value("follow").toObject().value("referenceX").toDouble(), 120.0);
    QCOMPARE(clip("t").value("follow").toObject().value("referenceY").toDouble(), -40.0);

    project->setParams(QVariantMap{{"x", 300.0}});
    // Binding again replaces the offsets, anchor, smoothing and hold flag but keeps the
    // references. Reading the position anew would give 300 here instead of 120.
    QVERIFY(project->followMotion("t", "v", track, 1, 2, 0.5, 4, true));
    const QJsonObject follow = clip("t").value("follow").toObject();
    QCOMPARE(follow.value("referenceX").toDouble(), 120.0);
    QCOMPARE(follow.value("referenceY").toDouble(), -40.0);
    QCOMPARE(follow.value("offsetX").toDouble(), 1.0);
    QCOMPARE(follow.value("smoothing").toInt(), 4);
}

// The follower sits at the tracked point as the canvas shows it.
void TestMotionTracks::followedClipMovesWithTheTrack()
{
    // the box centre moves from (0.5, 0.5) to the right by 0.01 a frame
    QJsonObject result = trackResult(60);
    QJsonArray samples = result.value("samples").toArray();
    for (int i = 0; i < samples.size(); ++i) {
        QJsonArray sample = samples.at(i).toArray();
        // Only the centre x changes: sample 20 gets 0.5 + 0.01 * 20 = 0.7, which is 0.2 of the
        // picture width right of the middle.
        sample[1] = 0.5 + 0.01 * i;
        samples[i] = sample;
    }
    result["samples"] = samples;
    const QString track = addTrack("v", result);
    QVERIFY(project->followMotion("t", "v", track, 10, 0, 0, 0, false));
    // The 640 x 360 picture is scaled to fit inside the canvas with its proportions kept, so the
    // smaller of the two ratios applies to both directions.
    const double fit = std::min(project->canvasWidth() / 640.0, project->canvasHeight() / 360.0);
    const QVariantMap at20 = project->sample(clipEntry("t"), 20);
    // The shift of 0.2 is 128 source pixels, scaled by fit, plus the offset of 10. With smoothing
    // 0 the neighbouring samples do not blur the value, and both clips start at frame 0, so frame
    // 20 meets sample 20.
    QVERIFY(std::abs(at20.value("x").toDouble() - (10 + 0.2 * 640 * fit)) < 1e-6);
    QVERIFY(std::abs(at20.value("y").toDouble()) < 1e-6);
    // past the analysed stretch the follower is hidden
    const QVariantMap at70 = project->sample(clipEntry("t"), 70);
    // The 60 samples end before frame 70 and hold is off. The clip is still sampled, but with an
    // opacity of 0.
    QCOMPARE(at70.value("opacity").toDouble(), 0.0);
}

void TestMotionTracks::detachWithoutBindingTakesNoStep()
{
    const QString track = addTrack("v", trackResult(30));
    const int steps = int(project->editSession().undoStack().size());
    const int revision = project->editSession().revision();
    // Nothing is bound yet, so the call must leave both the undo stack and the revision alone. An
    // empty step would make the user's next undo appear to do nothing.
    project->detachMotion("t");
    QCOMPARE(int(project->editSession().undoStack().size()), steps);
    QCOMPARE(project->editSession().revision(), revision);

    QVERIFY(project->followMotion("t", "v", track, 0, 0, 0, 2, false));
    project->detachMotion("t");
    QVERIFY(!clip("t").contains("follow"));
    // Binding and detaching count as one step each, and the first detach added none.
    QCOMPARE(int(project->editSession().undoStack().size()), steps + 2);
    project->editSession().undo();
    QVERIFY(clip("t").contains("follow"));
}

void TestMotionTracks::setPrivacyNormalises()
{
    const QString track = addTrack("v", trackResult(30));
    QVariantList regions{
        QVariantMap{{"style", "blur"}, {"shape", "ellipse"}, {"strength", "12"}, {"feather", 0.5}, {"padding", 0.2},
                    {"smoothing", 2.5}, {"x", 0.1}, {"y", 0.1}, {"w", 0.3}, {"h", 0.3}, {"trackId", track},
                    {"hold", "yes"}, {"note", "kept"}},
        QVariantMap{{"id", "fixed"}, {"style", "fill"}, {"shape", "rect"}, {"strength", 5}, {"feather", 0},
                    {"padding", 0}, {"x", 0.5}, {"y", 0.5}, {"w", 0.2}, {"h", 0.2}, {"hold", false},
                    {"color", "#00ff00"}}};
    // a strength given as text counts as no number: 0, below the range
    QVERIFY(!project->setPrivacy("v", regions));
    QCOMPARE(project->editSession().message(), kPrivacyError);

    QVariantMap first = regions.at(0).toMap();
    // The map is a copy, so it is changed and then written back into the list. The strength is now
    // a number, and the same regions are accepted.
    first["strength"] = 12;
    regions[0] = first;
    QVERIFY(project->setPrivacy("v", regions));
    const QJsonArray stored = clip("v").value("privacy").toArray();
    QCOMPARE(stored.size(), 2);
    const QJsonObject tracked = stored.at(0).toObject();
    // The first region came without an id and is given one, while the second keeps its own id
    // "fixed".
    QCOMPARE(tracked.value("id").toString().size(), 36);
    // The smoothing of 2.5 is stored as the whole number 2, and the text "yes" for hold as a true
    // boolean. Keys without a meaning here, such as "note", stay.
    QCOMPARE(tracked.value("smoothing"), QJsonValue(2));
    QCOMPARE(tracked.value("hold"), QJsonValue(true));
    QCOMPARE(tracked.value("note"), QJsonValue("kept"));
    const QJsonObject fixed = stored.at(1).toObject();
    QCOMPARE(fixed.value("id"), QJsonValue("fixed"));
    // Missing keys are filled in: smoothing becomes 2, and an empty track id marks the region as a
    // fixed box.
    QCOMPARE(fixed.value("smoothing"), QJsonValue(2));
    QCOMPARE(fixed.value("trackId"), QJsonValue(""));
    QCOMPARE(fixed.value("hold"), QJsonValue(false));

    // an empty list removes the key, in its own undo step
    QVERIFY(project->setPrivacy("v", {}));
    QVERIFY(!clip("v").contains("privacy"));
    project->editSession().undo();
    QCOMPARE(clip("v").value("privacy").toArray().size(), 2);
}

void TestMotionTracks::setPrivacyRefusals()
{
    const QString other = addTrack("w", trackResult(30));
    const QJsonObject before = project->editSession().document();

    QVariantMap tracked = fixedRegion(0.1, 0.1, 0.2, 0.2);
    // The track exists, but on clip "w". A region can only follow a track of the clip it belongs
    // to.
    tracked["trackId"] = other;
    QVERIFY(!project->setPrivacy("v", {tracked}));
    QCOMPARE(project->editSession().message(), kPrivacyError);
    // One more than the eight regions a clip may hold. Each is valid by itself, so only the number
    // can be the cause of the refusal.
    QVariantList nine;
    for (int i = 0; i < 9; ++i)
        nine.append(fixedRegion(0.1, 0.1, 0.1, 0.1));
    QVERIFY(!project->setPrivacy("v", nine));
    QVERIFY(!project->setPrivacy("t", {fixedRegion(0.1, 0.1, 0.1, 0.1)}));
    QCOMPARE(project->editSession().document(), before);

    // The refusals above left their message behind. It is cleared first, so that the check below
    // shows that an unknown clip sets none.
    project->clearMessage();
    QVERIFY(!project->setPrivacy("nothing", {fixedRegion(0.1, 0.1, 0.1, 0.1)}));
    QVERIFY(project->editSession().message().isEmpty());
}

void TestMotionTracks::privacyRegions()
{
    QJsonObject result = trackResult(30, 0, 0.5, 0.5, 0.2, 0.1);
    QJsonArray samples = result.value("samples").toArray();
    QJsonArray lost = samples.at(20).toArray();
    // Sample 20 is marked as lost while its box stays in place, so only the found flag can make
    // the region disappear at that frame.
    lost[5] = false;
    samples[20] = lost;
    result["samples"] = samples;
    const QString track = addTrack("v", result);

    QVariantMap fixed = fixedRegion(0.1, 0.2, 0.3, 0.4);
    fixed["style"] = "fill";
    fixed["color"] = "#00ff00";
    // The box given here is not used for drawing, because the region takes its place and size from
    // the track.
    QVariantMap followed = fixedRegion(0, 0, 0.1, 0.1);
    followed["trackId"] = track;
    followed["padding"] = 0.3;
    followed["shape"] = "ellipse";
    followed["style"] = "blur";
    followed["hold"] = false;
    followed["smoothing"] = 0;
    QVariantMap disabled = fixedRegion(0.5, 0.5, 0.1, 0.1);
    disabled["enabled"] = false;
    QVERIFY(project->setPrivacy("v", {fixed, disabled, followed}));

    const QVariantMap clipMap = clipEntry("v");
    const QVariantList at5 = project->privacyRegions(clipMap, 5);
    // The disabled region is left out of the result, and the others keep their order.
    QCOMPARE(at5.size(), 2);
    const QVariantMap box = at5.at(0).toMap();
    // Styles and shapes come out as numbers: fill is 3 and rect is 0, and further down blur is 2
    // and ellipse is 1. The fixed box is returned as entered, although its padding is 3.
    QCOMPARE(box, (QVariantMap{{"x", 0.1}, {"y", 0.2}, {"w", 0.3}, {"h", 0.4}, {"style", 3}, {"shape", 0},
                               {"strength", 24.0}, {"feather", 0.2}, {"color", "#00ff00"}}));
    const QVariantMap moving = at5.at(1).toMap();
    // The tracked box is centred at 0.5, 0.5 with size 0.2 x 0.1. A padding of 0.3 on each side
    // makes it 0.2 * 1.6 = 0.32 wide and 0.1 * 1.6 = 0.16 high, so its corner is at 0.5 - 0.16 =
    // 0.34 and 0.5 - 0.08 = 0.42.
    QVERIFY(std::abs(moving.value("x").toDouble() - 0.34) < 1e-12);
    QVERIFY(std::abs(moving.value("y").toDouble() - 0.42) < 1e-12);
    QVERIFY(std::abs(moving.value("w").toDouble() - 0.32) < 1e-12);
    QVERIFY(std::abs(moving.value("h").toDouble() - 0.16) < 1e-12);
    QCOMPARE(moving.value("style").toInt(), 2);
    QCOMPARE(moving.value("shape").toInt(), 1);
    QCOMPARE(moving.value("color").toString(), QString("#000000"));

    // lost without hold, and after the analysed stretch: only the fixed box
    QCOMPARE(project->privacyRegions(clipMap, 20).size(), 1);
    // Frame 30 is at 1.0 s, exactly "sourceEnd" of the 30 samples, so the end itself no longer
    // belongs to the analysed stretch.
    QCOMPARE(project->privacyRegions(clipMap, 30).size(), 1);
}

void TestMotionTracks::privacyOfAnUnknownClip()
{
    const QString track = addTrack("v", trackResult(30));
    QVariantMap followed = fixedRegion(0, 0, 0.1, 0.1);
    followed["trackId"] = track;
    QVERIFY(project->setPrivacy("v", {fixedRegion(0.1, 0.2, 0.3, 0.4), followed}));
    QVariantMap clipMap = clipEntry("v");
    QCOMPARE(project->privacyRegions(clipMap, 3).size(), 2);
    // Tracks are looked up by clip id in the project, while the regions are read from the map
    // passed in. With an id that is not stored, the followed region has no track to take its box
    // from and drops out, and the fixed one stays.
    clipMap["id"] = "stored nowhere";
    const QVariantList regions = project->privacyRegions(clipMap, 3);
    QCOMPARE(regions.size(), 1);
    // The width of 0.3 tells that the remaining region is the fixed one.
    QCOMPARE(regions.at(0).toMap().value("w").toDouble(), 0.3);
    clipMap.remove("privacy");
    QVERIFY(project->privacyRegions(clipMap, 3).isEmpty());
}

// Supplies main() for the test program. The .moc file has to be included below because a Q_OBJECT
// class is declared in this source file itself.
QTEST_MAIN(TestMotionTracks)
#include "tst_motiontracks.moc"
