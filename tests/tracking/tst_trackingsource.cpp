// The tracking source snapshot: which clips can be analysed, and which changes
// between two snapshots discard a running analysis and which do not.

#include "common/sessionfixture.h"
#include "common/testfiles.h"
#include "document/params.h"
#include "project/projectfixtures.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using namespace Studio;

namespace {

// Builds a minimal clip starting at frame 0 and lasting 120 frames, with its id doubling as its
// name. Callers adjust the result for clips that differ, as init() does for the title.
QJsonObject clipRecord(const QString& type, const QString& id, int track, const QString& asset)
{
    return QJsonObject{{"id", id},       {"type", type},      {"name", id}, {"track", track},
                       {"start", 0},     {"duration", 120},   {"assetId", asset}};
}

// Replaces one key of the clip with that id in a composition of the document.
void setClipKey(QJsonObject& document, const QString& composition, const QString& id, const QString& key,
                const QJsonValue& value)
{
    // Qt's JSON types are values, so each level read here is a copy. The edit reaches the document
    // only because clips, composition and compositions are written back in that order below.
    QJsonObject compositions = document.value("compositions").toObject();
    QJsonObject comp = compositions.value(composition).toObject();
    QJsonArray clips = comp.value("clips").toArray();
    for (qsizetype i = 0; i < clips.size(); ++i) {
        QJsonObject clip = clips.at(i).toObject();
        if (clip.value("id").toString() != id)
            continue;
        // Only an undefined value removes the key. A default QJsonValue() is null, not undefined,
        // and would be stored as null.
        if (value.isUndefined())
            clip.remove(key);
        else
            clip[key] = value;
        clips[i] = clip;
    }
    comp["clips"] = clips;
    compositions[composition] = comp;
    document["compositions"] = compositions;
}

// Edits the first asset only, so the document must have one. init() puts "src" there, the asset
// that clip "v" uses.
void setAssetKey(QJsonObject& document, const QString& key, const QJsonValue& value)
{
    QJsonArray assets = document.value("assets").toArray();
    QJsonObject asset = assets.at(0).toObject();
    asset[key] = value;
    assets[0] = asset;
    document["assets"] = assets;
}

} // namespace

// Each test starts from the project that init() builds, edits a copy of its document, stores that
// copy back in the session and asks for the tracking source again. An empty map means the clip
// cannot be analysed; two unequal maps mean that something relevant to the analysis has changed.
class TestTrackingSource : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Qt Test runs this before every test function and every data row, so an edit made by one row
    // cannot reach the next.
    void init();

    void notAnalysable_data();
    void notAnalysable();
    void snapshotContents();
    void changes_data();
    void changes();
    void missingFile();
    void sameFileLoadedAgain();

private:
    std::unique_ptr<Project> project;
    // Shared by all tests, unlike the project. The file time moved by the "touch" row therefore
    // stays moved, which is harmless because expected times are read from disk.
    QTemporaryDir dir;
    QString source;
};

void TestTrackingSource::initTestCase()
{
    fixtures::setIdentity();
    QVERIFY(dir.isValid());
    source = dir.filePath("source.mp4");
    // The content is filler, not a decodable video, yet snapshots of it are expected to succeed.
    // The size matters: snapshotContents() expects 1000 bytes.
    QVERIFY(fixtures::writeAll(source, QByteArray(1000, 'x')));
}

// A video clip "v" of asset "src" on track 0, an image "i", a title "t", a
// sound "a", and a composition "other" holding a video clip "o".
void TestTrackingSource::init()
{
    project = fixtures::newProject();
    QJsonObject document = defaultDocument();
    // "src" has to stay at index 0, since setAssetKey() and snapshotContents() address it by
    // position.
    document["assets"] = QJsonArray{
        QJsonObject{{"id", "src"}, {"type", "video"}, {"name", "src"}, {"path", source}, {"width", 64},
                    {"height", 36}, {"duration", 10}, {"fps", 30}, {"hasAudio", false}},
        QJsonObject{{"id", "pic"}, {"type", "image"}, {"name", "pic"}, {"path", "/nowhere/p.png"}, {"width", 64},
                    {"height", 64}},
        QJsonObject{{"id", "snd"}, {"type", "audio"}, {"name", "snd"}, {"path", "/nowhere/s.wav"}, {"duration", 4},
                    {"hasAudio", true}}};
    QJsonObject title = clipRecord("text", "t", 1, QString());
    // A title has no asset, so the key is removed rather than left holding an empty string.
    title.remove("assetId");
    title["text"] = "t";
    QJsonObject compositions = document.value("compositions").toObject();
    QJsonObject main = compositions.value("main").toObject();
    main["clips"] = QJsonArray{clipRecord("video", "v", 0, "src"), clipRecord("image", "i", 1, "pic"), title,
                               clipRecord("audio", "a", 3, "snd")};
    // Copying "main" gives the second composition the same tracks and settings; only its clips are
    // then replaced.
    QJsonObject other = main;
    other["clips"] = QJsonArray{clipRecord("video", "o", 0, "src")};
    compositions["main"] = main;
    compositions["other"] = other;
    document["compositions"] = compositions;
    QString error;
    QVERIFY2(project->projectFiles().adoptDocument(document, QString(), &error), qPrintable(error));
    // Guards the tests that expect an empty result: without a usable "v" to begin with, they would
    // pass for the wrong reason.
    QVERIFY(!project->trackingSource("v").isEmpty());
}

void TestTrackingSource::notAnalysable_data()
{
    // An empty key leaves the document untouched, for clips that are unsuitable as they stand.
    // Otherwise the key and value are applied to the clip before asking.
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::newRow("image") << "i" << QString() << QJsonValue();
    QTest::newRow("sound") << "a" << QString() << QJsonValue();
    QTest::newRow("title") << "t" << QString() << QJsonValue();
    QTest::newRow("no such clip") << "nothing" << QString() << QJsonValue();
    // "o" is a video clip of the same asset as "v", so the only thing that rules it out is that
    // its composition is not the open one.
    QTest::newRow("another composition") << "o" << QString() << QJsonValue();
    QTest::newRow("asset missing") << "v" << "assetId" << QJsonValue("none");
    // Even an empty array must rule the clip out.
    QTest::newRow("time remap") << "v" << "timeRemap" << QJsonValue(QJsonArray());
    QTest::newRow("follows a track") << "v" << "follow" << QJsonValue(QJsonObject{{"sourceId", "x"}});
    QTest::newRow("locked track") << "v" << "locked" << QJsonValue(true);
}

void TestTrackingSource::notAnalysable()
{
    QFETCH(QString, id);
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QJsonObject document = project->editSession().document();
    // "locked" is not a clip key here: the lock sits on the track, so it is set on track 0, where
    // "v" lies.
    if (key == QLatin1String("locked")) {
        QJsonObject comp = project->editSession().composition();
        QJsonArray tracks = comp.value("tracks").toArray();
        QJsonObject track = tracks.at(0).toObject();
        track["locked"] = true;
        tracks[0] = track;
        comp["tracks"] = tracks;
        fixtures::storeComposition(project->editSession(), comp);
    } else if (!key.isEmpty()) {
        setClipKey(document, "main", id, key, value);
        fixtures::setDocument(project->editSession(), document);
    }
    QVERIFY(project->trackingSource(id).isEmpty());
}

void TestTrackingSource::snapshotContents()
{
    const QVariantMap snapshot = project->trackingSource("v");
    QVariantMap expected = clipRecord("video", "v", 0, "src").toVariantMap();
    // Overlaying the stored clip picks up keys that the project added when adopting the document.
    // Keyframes and parameters are skipped because the snapshot must leave them out.
    const QJsonObject stored = fixtures::clipById(project->editSession(), "v");
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        if (it.key() != QLatin1String("keyframes") && it.key() != QLatin1String("params"))
            expected.insert(it.key(), it.value().toVariant());
    }
    expected.insert("asset", project->editSession().document().value("assets").toArray().at(0).toObject().toVariantMap());
    expected.insert("composition", "main");
    expected.insert("fps", project->fps());
    expected.insert("epoch", project->editSession().documentGeneration());
    expected.insert("fileSize", qint64(1000));
    expected.insert("fileModified", QFileInfo(source).lastModified().toMSecsSinceEpoch());
    QCOMPARE(snapshot, expected);
    // Checked separately because QVariant compares numbers by value across types, so the map
    // comparison alone would accept a plain int.
    QCOMPARE(snapshot.value("fileSize").typeId(), QMetaType::LongLong);
    // Asking twice without an edit must give equal maps, so nothing in the snapshot may vary from
    // call to call.
    QCOMPARE(project->trackingSource("v"), snapshot);
}

// Each change between two snapshots, and whether they stay equal.
void TestTrackingSource::changes_data()
{
    // Each name selects a branch in changes(), and the flag is the expected result of comparing
    // the snapshots before and after it.
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("equal");
    QTest::newRow("nothing") << "nothing" << true;
    QTest::newRow("x keyframes") << "keyframes" << true;
    QTest::newRow("parameters") << "params" << true;
    // The key is absent beforehand and added as an empty array, so equality holds only if the
    // snapshot omits the key altogether.
    QTest::newRow("privacy regions") << "privacy" << true;
    QTest::newRow("a stored track") << "motionTracks" << true;
    QTest::newRow("tags written") << "tags" << true;
    QTest::newRow("transcript written") << "transcript" << true;
    QTest::newRow("renamed") << "name" << false;
    QTest::newRow("moved by one frame") << "start" << false;
    QTest::newRow("another key") << "speed" << false;
    QTest::newRow("asset path") << "path" << false;
    QTest::newRow("proxy added") << "proxy" << false;
    QTest::newRow("frame rate") << "fps" << false;
    QTest::newRow("file saved anew") << "touch" << false;
    QTest::newRow("composition switched") << "composition" << false;
}

void TestTrackingSource::changes()
{
    QFETCH(QString, change);
    QFETCH(bool, equal);
    // Taken before any edit; the document below is a copy, so the session stays unchanged until
    // setDocument().
    const QVariantMap before = project->trackingSource("v");
    QJsonObject document = project->editSession().document();
    if (change == QLatin1String("keyframes")) {
        setClipKey(document, "main", "v", "keyframes",
                   QJsonObject{{"x", QJsonArray{QJsonObject{{"frame", 0}, {"value", 10}}}}});
    } else if (change == QLatin1String("params")) {
        setClipKey(document, "main", "v", "params", QJsonObject{{"x", 40}});
    } else if (change == QLatin1String("privacy")) {
        setClipKey(document, "main", "v", "privacy", QJsonArray());
    } else if (change == QLatin1String("motionTracks")) {
        setClipKey(document, "main", "v", "motionTracks", QJsonArray());
    } else if (change == QLatin1String("tags")) {
        setAssetKey(document, "tags", QJsonArray{QJsonObject{{"label", "person"}}});
    } else if (change == QLatin1String("transcript")) {
        setAssetKey(document, "transcript", QJsonArray{QJsonObject{{"start", 0}, {"text", "はい"}}});
    } else if (change == QLatin1String("name")) {
        setClipKey(document, "main", "v", "name", "renamed");
    } else if (change == QLatin1String("start")) {
        setClipKey(document, "main", "v", "start", 1);
    } else if (change == QLatin1String("speed")) {
        setClipKey(document, "main", "v", "speed", 2);
    } else if (change == QLatin1String("path")) {
        setAssetKey(document, "path", dir.filePath("elsewhere.mp4"));
    } else if (change == QLatin1String("proxy")) {
        setAssetKey(document, "proxyPath", dir.filePath("proxy.mp4"));
    } else if (change == QLatin1String("fps")) {
        document["fpsNumerator"] = 25;
    }
    // The rows that expect equality also pass through setDocument(), so storing a document must
    // not by itself alter the snapshot, its epoch included.
    if (change != QLatin1String("nothing"))
        fixtures::setDocument(project->editSession(), document);
    if (change == QLatin1String("touch")) {
        QFile file(source);
        // ReadWrite opens the file for setFileTime() without truncating it. The size stays at 1000
        // bytes, so the modification time, five seconds later, is the only difference.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QFileInfo(source).lastModified().addSecs(5), QFileDevice::FileModificationTime));
    } else if (change == QLatin1String("composition")) {
        project->openComposition("other");
    }
    const QVariantMap after = project->trackingSource("v");
    // Compares the outcome with the flag instead of comparing the maps directly, since some rows
    // need them to differ.
    QCOMPARE(after == before, equal);
    // "v" is not in "other", so the snapshots differ because the second is empty.
    if (change == QLatin1String("composition"))
        QVERIFY(after.isEmpty());
}

void TestTrackingSource::missingFile()
{
    QJsonObject document = project->editSession().document();
    setAssetKey(document, "path", dir.filePath("never-made.mp4"));
    fixtures::setDocument(project->editSession(), document);
    const QVariantMap snapshot = project->trackingSource("v");
    // A missing media file does not make the clip unanalysable at this stage; it is reported as
    // zero size and zero time.
    QVERIFY(!snapshot.isEmpty());
    QCOMPARE(snapshot.value("fileSize").toLongLong(), 0);
    QCOMPARE(snapshot.value("fileModified").toLongLong(), 0);
}

void TestTrackingSource::sameFileLoadedAgain()
{
    const QString file = dir.filePath("again.vstudio");
    QVERIFY(project->save(file));
    // The first snapshot is also taken after a load, so both sides come from the same saved file
    // and differ only by the second load.
    QVERIFY(project->load(file));
    const QVariantMap first = project->trackingSource("v");
    QVERIFY(!first.isEmpty());
    QVERIFY(project->load(file));
    const QVariantMap second = project->trackingSource("v");
    QVERIFY(!second.isEmpty());
    QVERIFY(first != second);
    // Each load advances the epoch by exactly one, say from 3 to 4. That keeps a snapshot from
    // before a reload from matching the identical content after it.
    QCOMPARE(second.value("epoch").toInt(), first.value("epoch").toInt() + 1);
}

// The test class is declared in this source file, so moc's output has to be included after it for
// the Q_OBJECT definitions to be compiled in.
QTEST_MAIN(TestTrackingSource)
#include "tst_trackingsource.moc"
