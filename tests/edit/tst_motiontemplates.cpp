// Motion templates: the file check, names and files, listing, export and
// import, saving the selected titles and inserting a template at the playhead
// with its times, positions and tracks fitted to the project.

#include "edit/motiontemplatefiles.h"
#include "edit/timelinefixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>

#include <memory>

using namespace Studio;
using namespace timelinefixtures;

namespace {

// The number after the slash belongs to the identifier, so a file marked with another number is
// refused as a different format.
const QString kFormat = QStringLiteral("vornhelm-motion-template/1");
const QString kTime = QStringLiteral("テンプレートのクリップの時間が不正です");
const QString kType = QStringLiteral("テンプレートに使えるのはテロップ・図形・調整レイヤー・制御レイヤーです");

// Builds one clip of a template file. Here the track is a trackOffset, counted from the template's
// lowest layer, and not the track index of a project clip. The extra keys are written last and can
// replace the ones set before.
QJsonObject layer(const QString& id, const QString& type, int start, int duration, int trackOffset,
                  const QJsonObject& extra = {})
{
    QJsonObject c{{"type", type}, {"name", type}, {"start", start}, {"duration", duration},
                  {"trackOffset", trackOffset}};
    // The id is optional in a template unless a clip is bound to a parent, so an empty one leaves
    // the key out.
    if (!id.isEmpty())
        c["id"] = id;
    for (auto it = extra.begin(); it != extra.end(); ++it)
        c[it.key()] = it.value();
    return c;
}

// The defaults match the bench's project of 1920 by 1080 at 30 fps, so nothing is rescaled on
// insertion unless a test passes another rate in extra or configures another project.
QJsonObject templateOf(const QString& name, const QJsonArray& clips, const QJsonObject& extra = {})
{
    QJsonObject file{{"format", kFormat}, {"name", name}, {"fps", 30}, {"width", 1920}, {"height", 1080},
                     {"clips", clips}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        file[it.key()] = it.value();
    return file;
}

// Returns a whole object with a parentBinding key, ready to be passed as the extra keys of a layer
// or clip. Scale 1 and rotation 0 leave x and y as the values worth tracing.
QJsonObject binding(const QString& parent, double x = 0, double y = 0)
{
    return QJsonObject{{"parentBinding", QJsonObject{{"clipId", parent},
                                                     {"reference", QJsonObject{{"x", x}, {"y", y}, {"scale", 1},
                                                                               {"rotation", 0}}}}}};
}

// Replaces the file if it exists, and reports a short write as a failure.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray jsonBytes(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

// A file that is missing or is not a JSON object gives an empty object, so a comparison with the
// expected template fails on its own.
QJsonObject readJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The mask is a triangle with each corner given three times over, as six numbers. All keys share
// the same points, so the frames are the only thing that differs between them.
QJsonArray maskWithKeys(const QList<int>& frames)
{
    QJsonArray points;
    for (const auto& [x, y] : QList<QPair<double, double>>{{0, 0}, {1, 0}, {1, 1}})
        points.append(QJsonArray{x, y, x, y, x, y});
    QJsonArray keys;
    for (const int frame : frames)
        keys.append(QJsonObject{{"frame", frame}, {"points", points}});
    return QJsonArray{QJsonObject{{"points", points}, {"mode", "add"}, {"keys", keys}}};
}

// The list comes wrapped in an object under "frame", so callers take value("frame") to get the
// bare array that belongs under a parameter's name.
QJsonObject keysOf(const QList<QPair<int, double>>& keys)
{
    QJsonArray list;
    for (const auto& [frame, value] : keys)
        list.append(QJsonObject{{"frame", frame}, {"value", value}, {"easing", "linear"}});
    return QJsonObject{{"frame", list}};
}

QList<QPair<int, double>> keyList(const QJsonObject& clip, const QString& name)
{
    QList<QPair<int, double>> list;
    const QJsonArray keys = clip.value("keyframes").toObject().value(name).toArray();
    for (const QJsonValue& key : keys)
        list.append({key.toObject().value("frame").toInt(), key.toObject().value("value").toDouble()});
    return list;
}

} // namespace

// Each test gets an empty template folder through the STUDIO_MOTION_TEMPLATES variable. Templates
// arrive there by install(), which writes files without any check, or by the timeline's own save
// and import. The results are read from the files, the bench's document and the session's message.
// Two more rules are followed through the tests: file operations leave the document and its
// history alone, and templatesChanged fires when the set of installed templates has changed and
// not when an operation was refused.
class TestMotionTemplates : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> folder;
    // Stays for the whole run, so export targets in it need names that differ from test to test.
    QTemporaryDir outside;
    int changes = 0;

    // A folder below the temporary one that does not exist until something creates it, so the
    // tests also cover a first start without any templates.
    QString templates() const { return folder->path() + "/templates"; }

    // Puts a file in the folder as it is, valid or not. By default the file name follows from the
    // template's name, and a given one allows the two to differ. A failing QVERIFY leaves this
    // helper and not the test that called it, though the test is still marked as failed.
    void install(const QJsonObject& file, const QString& fileName = {})
    {
        QDir().mkpath(templates());
        const QString name = fileName.isEmpty() ? motionTemplateFile(file.value("name").toString())
                                                : templates() + "/" + fileName;
        QVERIFY(writeFile(name, jsonBytes(file)));
    }

    // Counts the notifications in a member of the test, which outlives the bench and so stays
    // valid for the captured pointer.
    void watch(Bench& b)
    {
        Timeline::Services needs;
        needs.templatesChanged = [this] { ++changes; };
        b.timeline.setServices(needs);
    }

    // A project whose document and history a template file operation must leave alone.
    struct Untouched {
        // The bench comes first because members are initialised in this order and the two
        // snapshots read from it. They are taken when the object is made, so it has to be made
        // after the setup and before the calls under test.
        const Bench& bench;
        QString document = bench.compact();
        qsizetype undo = bench.session.undoStack().size();
        bool holds() const { return bench.compact() == document && bench.session.undoStack().size() == undo; }
    };

private Q_SLOTS:
    // Qt Test runs this before each test and also before each row of a data-driven one, so no row
    // sees the templates or the count of another.
    void init()
    {
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        qputenv("STUDIO_MOTION_TEMPLATES", templates().toUtf8());
        changes = 0;
    }

    void check_data()
    {
        QTest::addColumn<QJsonObject>("file");
        QTest::addColumn<QString>("message");
        const QJsonArray one{layer("", "text", 0, 30, 0)};
        // An empty message marks a file that must pass.
        QTest::newRow("valid") << templateOf("見出し", one) << "";
        QJsonObject v2 = templateOf("見出し", one);
        v2["format"] = "vornhelm-motion-template/2";
        QTest::newRow("version 2") << v2 << "モーションテンプレートの形式が違います";
        QTest::newRow("name of 41") << templateOf(QString(41, 'n'), one) << "テンプレート名は1〜40文字にしてください";
        QTest::newRow("name of spaces") << templateOf("   ", one) << "テンプレート名は1〜40文字にしてください";
        // The length is counted without the surrounding spaces, so these 44 characters pass as 40.
        QTest::newRow("40 between spaces") << templateOf("  " + QString(40, 'n') + "  ", one) << "";
        QTest::newRow("no clips") << templateOf("x", {}) << "テンプレートのクリップは1〜50個にしてください";
        QJsonArray many;
        for (int i = 0; i < 51; ++i)
            many.append(layer("", "shape", 0, 30, 0));
        QTest::newRow("51 clips") << templateOf("x", many) << "テンプレートのクリップは1〜50個にしてください";
        // The clip has a wrong type and a duration of 0, and the type is what gets reported, so it
        // is looked at first.
        QTest::newRow("a video with bad times too") << templateOf("x", {layer("", "video", 0, 0, 0)}) << kType;
        QTest::newRow("Text in capitals") << templateOf("x", {layer("", "Text", 0, 30, 0)}) << kType;
        QJsonObject fractional = layer("", "text", 0, 30, 0);
        fractional["start"] = 1.5;
        // Times are whole frames. A fraction is refused and not rounded.
        QTest::newRow("start 1.5") << templateOf("x", {fractional}) << kTime;
        QTest::newRow("duration 0") << templateOf("x", {layer("", "text", 0, 0, 0)}) << kTime;
        // The largest offset that can be of use is 63, since a project holds at most 64 tracks.
        QTest::newRow("track offset 64") << templateOf("x", {layer("", "text", 0, 30, 64)}) << kTime;
        QJsonObject missing = layer("", "text", 0, 30, 0);
        missing.remove("trackOffset");
        QTest::newRow("no track offset") << templateOf("x", {missing}) << kTime;
        // The first clip has bad times and the second a bad type. The times win, so the clips are
        // checked completely one after the other and not all types first.
        QTest::newRow("times before a later type")
            << templateOf("x", {layer("", "text", 0, 0, 0), layer("", "video", 0, 30, 0)}) << kTime;
        QTest::newRow("one id twice") << templateOf("x", {layer("a", "text", 0, 30, 0), layer("a", "shape", 0, 30, 0)})
                                      << "テンプレートのIDが重複しています";
        // Clips without ids do not count as sharing one.
        QTest::newRow("two without ids") << templateOf("x", {layer("", "text", 0, 30, 0), layer("", "shape", 0, 30, 0)})
                                         << "";
        // As soon as one clip is bound to a parent, all of them need an id. The clip without one
        // is not the bound clip here, and the file is still refused.
        QTest::newRow("a binding without ids")
            << templateOf("x", {layer("", "text", 0, 30, 0), layer("p", "shape", 0, 30, 0, binding("q"))})
            << "親子付けテンプレートのIDが不足しています";
        QTest::newRow("a binding outside")
            << templateOf("x", {layer("c", "text", 0, 30, 0, binding("nobody")), layer("p", "shape", 0, 30, 0)})
            << "親レイヤーの参照が不正です。親だけを削除・別の合成へ移す前に、子の親子付けを解除してください。";
        // The child stands before its parent in the list, so a reference has to be looked up among
        // all the clips and not only among those already read.
        QTest::newRow("a binding inside")
            << templateOf("x", {layer("c", "text", 0, 30, 0, binding("p")), layer("p", "shape", 0, 30, 0)}) << "";
    }
    void check()
    {
        QFETCH(QJsonObject, file);
        QFETCH(QString, message);
        QString error;
        // The return value and the message must agree: true comes with an error text left empty.
        QCOMPARE(validateMotionTemplate(file, &error), message.isEmpty());
        QCOMPARE(error, message);
    }

    // The name in the file system is derived from the template's name by replacing characters, so
    // different names can lead to one file.
    void names()
    {
        QCOMPARE(motionTemplateFile("a/b"), templates() + "/a_b.vmotion");
        // Spaces are kept, also at the ends, so this name and the trimmed one belong to different
        // files.
        QCOMPARE(motionTemplateFile(" 見出し "), templates() + "/ 見出し .vmotion");
        QCOMPARE(motionTemplateFile("a\\b:c*d?e\"f<g>h|i"), templates() + "/a_b_c_d_e_f_g_h_i.vmotion");
        // Control characters are replaced too: the null, the line feed, 0x7f and 0x85 each become
        // one underscore.
        QCOMPARE(motionTemplateFile(QString("a") + QChar(0) + "b\nc\x7f" + QChar(0x85)), templates() + "/a_b_c__.vmotion");
        // None of these may lead out of the folder. With the slashes replaced, ".." is only part
        // of a file name, and even an empty name gives a file with the extension.
        for (const QString& name : {QString(".."), QString("../x"), QString("/"), QString(), QString("a/../../b"),
                                    QString("\t")}) {
            const QFileInfo file(motionTemplateFile(name));
            QCOMPARE(file.absolutePath(), QFileInfo(templates()).absoluteFilePath());
            QVERIFY(file.fileName().endsWith(".vmotion"));
        }
        // Without a folder in the variable a default one is used. init() sets the variable again
        // before the next test.
        qputenv("STUDIO_MOTION_TEMPLATES", "");
        QVERIFY(motionTemplateFolder().endsWith("/motion-templates"));
    }

    void listing()
    {
        Bench b;
        // The folder does not exist yet, which gives an empty list and no error.
        QVERIFY(b.timeline.motionTemplates().isEmpty());
        // The length is where the last clip ends: 30 + 60 = 90 frames, or 3 s at 30 fps. The
        // shorter second clip must not decide it.
        install(templateOf("三秒", {layer("", "text", 30, 60, 0), layer("", "shape", 0, 10, 1)}));
        // Rates below 1 count as 1, so the 90 frames are listed as 90 s and not as 180.
        install(templateOf("遅い", {layer("", "text", 0, 90, 0)}, {{"fps", 0.5}}));
        QJsonObject v2 = templateOf("新しい", {layer("", "text", 0, 90, 0)});
        v2["format"] = "vornhelm-motion-template/2";
        install(v2);
        install(templateOf("別名", {layer("", "text", 0, 30, 0)}), "other-file.vmotion");
        QVERIFY(writeFile(templates() + "/broken.vmotion", "{"));
        QVERIFY(writeFile(templates() + "/not-a-template.json", jsonBytes(templateOf("x", {layer("", "text", 0, 1, 0)}))));
        // Trailing spaces keep the JSON valid, so its size, one byte over the limit, is the one
        // reason to leave it out.
        QByteArray huge = jsonBytes(templateOf("大きい", {layer("", "text", 0, 30, 0)}));
        huge.append(QByteArray(kMaxMotionTemplateBytes + 1 - huge.size(), ' '));
        QVERIFY(writeFile(templates() + "/huge.vmotion", huge));
        // Opening a pipe for reading normally blocks until someone writes to it. The listing has
        // to pass over anything that is not a regular file, or it would hang here.
        QCOMPARE(::mkfifo(QFile::encodeName(templates() + "/pipe.vmotion").constData(), 0600), 0);

        QElapsedTimer clock;
        clock.start();
        const QVariantList list = b.timeline.motionTemplates();
        // Generous for a handful of small files, but short enough to turn a blocked read that does
        // come back into a failure.
        QVERIFY(clock.elapsed() < 5000);
        QCOMPARE(list.size(), 3);
        // Entries are looked up by name, so the test does not depend on the order of the list.
        QVariantMap byName;
        for (const QVariant& entry : list)
            byName.insert(entry.toMap().value("name").toString(), entry);
        const QVariantMap three = byName.value("三秒").toMap();
        QCOMPARE(three.value("clips").toInt(), 2);
        QCOMPARE(three.value("seconds").toDouble(), 3.0);
        QCOMPARE(three.value("file").toString(), QFileInfo(motionTemplateFile("三秒")).absoluteFilePath());
        QCOMPARE(byName.value("遅い").toMap().value("seconds").toDouble(), 90.0);
        QCOMPARE(byName.value("別名").toMap().value("file").toString(),
                 QFileInfo(templates() + "/other-file.vmotion").absoluteFilePath());

        // Listed under its name, but the name addresses another file.
        watch(b);
        const Untouched untouched{b};
        // Removing, exporting and inserting derive the path from the name, and no file exists at
        // that path. All three must fail and not fall back on the entry found by the listing.
        QVERIFY(!b.timeline.removeMotionTemplate("別名"));
        QVERIFY(!b.timeline.exportMotionTemplate("別名", outside.filePath("x.vmotion")));
        QCOMPARE(b.session.message(), QString("テンプレートを書き出せません"));
        QVERIFY(!b.timeline.insertMotionTemplate("別名"));
        QCOMPARE(b.session.message(), QString("テンプレートが見つかりません"));
        QCOMPARE(changes, 0);
        QVERIFY(untouched.holds());
    }

    void removing()
    {
        Bench b;
        watch(b);
        install(templateOf("a/b", {layer("", "text", 0, 30, 0)}));
        QVERIFY(QFile::exists(templates() + "/a_b.vmotion"));
        // "a/b" and "a_b" address the same file, so the template can be removed under either name.
        QVERIFY(b.timeline.removeMotionTemplate("a_b"));
        QCOMPARE(changes, 1);
        install(templateOf("a/b", {layer("", "text", 0, 30, 0)}));
        const Untouched untouched{b};
        QVERIFY(b.timeline.removeMotionTemplate("a/b"));
        // The second removal finds no file, returns false and sends no notification, so the count
        // stays at 2.
        QVERIFY(!b.timeline.removeMotionTemplate("a/b"));
        QCOMPARE(changes, 2);
        QVERIFY(untouched.holds());
    }

    void exporting()
    {
        Bench b;
        install(templateOf("見出し", {layer("", "text", 0, 30, 0)}));
        const QString target = outside.filePath("exported.vmotion");
        // The target already exists with other contents, and exporting must refuse it and leave
        // those bytes as they are.
        QVERIFY(writeFile(target, "keep"));
        const Untouched untouched{b};
        QVERIFY(!b.timeline.exportMotionTemplate("見出し", target));
        QCOMPARE(b.session.message(), QString("同じ名前のファイルがあります"));
        QFile kept(target);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("keep"));

        const QString fresh = outside.filePath("fresh.vmotion");
        // The target may be a file URL, as a file dialog gives it, as well as a plain path.
        QVERIFY(b.timeline.exportMotionTemplate("見出し", QUrl::fromLocalFile(fresh).toString()));
        QCOMPARE(b.session.message(), QString("テンプレートを書き出しました"));
        QFile copy(fresh);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QFile original(motionTemplateFile("見出し"));
        QVERIFY(original.open(QIODevice::ReadOnly));
        // The export is a copy byte for byte, not the template written out anew.
        QCOMPARE(copy.readAll(), original.readAll());

        // A failed export must not leave an empty file behind.
        QVERIFY(!b.timeline.exportMotionTemplate("ない", outside.filePath("none.vmotion")));
        QCOMPARE(b.session.message(), QString("テンプレートを書き出せません"));
        QVERIFY(!QFile::exists(outside.filePath("none.vmotion")));
        QVERIFY(untouched.holds());
    }

    void importing()
    {
        Bench b;
        watch(b);
        const Untouched untouched{b};
        QTemporaryDir source;
        QByteArray exact = jsonBytes(templateOf("丁度", {layer("", "text", 0, 30, 0)}));
        // Padded to exactly the limit, which is still accepted. One more space below takes it
        // over.
        exact.append(QByteArray(kMaxMotionTemplateBytes - exact.size(), ' '));
        QVERIFY(writeFile(source.filePath("exact.vmotion"), exact));
        QVERIFY(b.timeline.importMotionTemplate(source.filePath("exact.vmotion")));
        QCOMPARE(b.session.message(), QString("テンプレート「丁度」を読み込みました"));
        QCOMPARE(changes, 1);

        exact.append(' ');
        QVERIFY(writeFile(source.filePath("over.vmotion"), exact));
        QVERIFY(!b.timeline.importMotionTemplate(source.filePath("over.vmotion")));
        QCOMPARE(b.session.message(), QString("テンプレートを開けません"));

        // As in the listing, a pipe must be refused without waiting for a writer.
        QCOMPARE(::mkfifo(QFile::encodeName(source.filePath("pipe.vmotion")).constData(), 0600), 0);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!b.timeline.importMotionTemplate(source.filePath("pipe.vmotion")));
        QVERIFY(clock.elapsed() < 5000);
        QCOMPARE(b.session.message(), QString("テンプレートを開けません"));
        QVERIFY(!b.timeline.importMotionTemplate(source.filePath("missing.vmotion")));
        QCOMPARE(b.session.message(), QString("テンプレートを開けません"));

        // This is valid JSON but not an object, so the file opens and is then refused for its
        // format.
        QVERIFY(writeFile(source.filePath("bad.vmotion"), "[1, 2]"));
        QVERIFY(!b.timeline.importMotionTemplate(source.filePath("bad.vmotion")));
        QCOMPARE(b.session.message(), QString("モーションテンプレートの形式が違います"));

        // Each clip must be a valid clip of a project.
        QVERIFY(writeFile(source.filePath("probe.vmotion"),
                          jsonBytes(templateOf("不正", {layer("", "text", 0, 30, 0,
                                                             {{"params", QJsonObject{{"opacity", 5}}}})}))));
        QVERIFY(!b.timeline.importMotionTemplate(source.filePath("probe.vmotion")));
        QCOMPARE(b.session.message(), QString("テンプレートの内容が不正です：パラメーターの範囲外: opacity"));
        // The file is refused before anything is written, so no template of that name appears in
        // the folder.
        QVERIFY(!QFile::exists(motionTemplateFile("不正")));

        // A template of an installed name replaces it, spaces and all.
        const QJsonObject second = templateOf(" 丁度 ", {layer("", "shape", 0, 60, 0), layer("", "text", 0, 1, 1)});
        QVERIFY(writeFile(source.filePath("second.vmotion"), jsonBytes(second)));
        QVERIFY(b.timeline.importMotionTemplate(QUrl::fromLocalFile(source.filePath("second.vmotion")).toString()));
        QCOMPARE(b.session.message(), QString("テンプレート「 丁度 」を読み込みました"));
        // The name is kept with its spaces in the stored file and in the file's name.
        QCOMPARE(readJson(motionTemplateFile(" 丁度 ")), second);
        // Because the spaces are part of the file name, this template lies beside the one without
        // them, and both are listed.
        QCOMPARE(b.timeline.motionTemplates().size(), 2);
        QVERIFY(untouched.holds());
    }

    // Here both names are the same to the letter, so the import writes over the installed file and
    // the list still has one entry.
    void importReplacesTheSameName()
    {
        Bench b;
        QTemporaryDir source;
        install(templateOf("同名", {layer("", "text", 0, 30, 0)}));
        const QJsonObject newer = templateOf("同名", {layer("", "shape", 0, 45, 0)});
        QVERIFY(writeFile(source.filePath("n.vmotion"), jsonBytes(newer)));
        QVERIFY(b.timeline.importMotionTemplate(source.filePath("n.vmotion")));
        QCOMPARE(readJson(motionTemplateFile("同名")), newer);
        QCOMPARE(b.timeline.motionTemplates().size(), 1);
    }

    void savingTheSelectedTitles()
    {
        Bench b;
        b.setTracks(tracksOf({"video", "video", "video", "video"}));
        // The link, the follow source and the mask source point at things outside the template, so
        // they must not be saved with the clip.
        b.setClips({clip("a", "text", 2, 120, 30, {{"linkId", "l"}, {"follow", QJsonObject{{"sourceId", "x"}}},
                                                   {"maskTrack", QJsonObject{{"sourceId", "x"}}}}),
                    clip("v", "video", 0, 0, 30), clip("c", "shape", 3, 300, 30), clip("b", "text", 2, 150, 60)});
        watch(b);
        // "c" is selected first, though "a" comes before it in the document. The saved order has
        // to follow the document, not the selection.
        b.select("c", {"a", "b"});
        const Untouched untouched{b};
        QVERIFY(b.timeline.saveMotionTemplate("  見出し  "));
        QCOMPARE(b.session.message(), QString("モーションテンプレート「見出し」を保存しました"));
        QCOMPARE(changes, 1);
        QVERIFY(untouched.holds());

        const QJsonObject file = readJson(motionTemplateFile("見出し"));
        QCOMPARE(file.value("format").toString(), kFormat);
        QCOMPARE(file.value("name").toString(), QString("見出し"));
        QCOMPARE(file.value("fps").toDouble(), 30.0);
        QCOMPARE(file.value("width").toInt(), 1920);
        QCOMPARE(file.value("height").toInt(), 1080);
        const QJsonArray clips = file.value("clips").toArray();
        QCOMPARE(clips.size(), 3);
        // In document order a, c, b. Starts count from the earliest selected clip at 120, giving
        // 0, 180 and 30, and offsets count from the lowest selected track 2, giving 0, 1 and 0.
        const QList<QList<int>> expected{{0, 0}, {180, 1}, {30, 0}};
        for (int i = 0; i < 3; ++i) {
            const QJsonObject c = clips.at(i).toObject();
            QCOMPARE(c.value("id").toString(), QString("layer-%1").arg(i + 1));
            QCOMPARE(c.value("start").toInt(), expected.at(i).at(0));
            QCOMPARE(c.value("trackOffset").toInt(), expected.at(i).at(1));
            for (const char* gone : {"linkId", "follow", "maskTrack", "track"})
                QVERIFY(!c.contains(gone));
        }
        QCOMPARE(clips.at(1).toObject().value("type").toString(), QString("shape"));
        QCOMPARE(b.timeline.motionTemplates().size(), 1);
    }

    void savingCountsPictureTracks()
    {
        Bench b;
        b.setTracks(tracksOf({"video", "audio", "video"}));
        b.setClips({clip("a", "text", 0, 0, 30), clip("b", "text", 2, 0, 30)});
        b.select("a", {"b"});
        QVERIFY(b.timeline.saveMotionTemplate("二段"));
        const QJsonArray clips = readJson(motionTemplateFile("二段")).value("clips").toArray();
        // Two tracks apart in the project, but the audio track between them is not counted, so the
        // offset is 1.
        QCOMPARE(clips.at(1).toObject().value("trackOffset").toInt(), 1);

        // Inserted into the same layout, the layers land on tracks 0 and 2 again.
        b.select("");
        b.setFrame(100);
        QVERIFY(b.timeline.insertMotionTemplate("二段"));
        QCOMPARE(b.tracks().size(), 3);
        // The first two clips are the ones that were saved, and the inserted ones follow them.
        QCOMPARE(b.clips().at(2).toObject().value("track").toInt(), 0);
        QCOMPARE(b.clips().at(3).toObject().value("track").toInt(), 2);
    }

    void savingRefusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty name") << "  " << QStringList{"t"} << "テンプレート名は1〜40文字にしてください";
        QTest::newRow("41 characters") << QString(41, 'x') << QStringList{"t"} << "テンプレート名は1〜40文字にしてください";
        QTest::newRow("a video among titles") << "x" << QStringList{"t", "v"}
                                              << "テンプレートに保存できるのはテロップ・図形・調整レイヤー・制御レイヤーです（動画・画像・音声は含められません）";
        QTest::newRow("nothing") << "x" << QStringList{}
                                 << "テンプレートにするテロップ・図形・調整レイヤー・制御レイヤーを選択してください";
        // The name and type are in order here; what is refused is a binding whose parent would be
        // missing from the file.
        QTest::newRow("a child without its parent") << "x" << QStringList{"child"}
                                                    << "親レイヤーも一緒に選択してテンプレートに保存してください。";
        QStringList many;
        for (int i = 0; i < 51; ++i)
            many.append(QString("m%1").arg(i));
        QTest::newRow("51 titles") << "x" << many << "テンプレートのクリップは50個までです";
    }
    void savingRefusals()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, selected);
        QFETCH(QString, message);
        QList<QJsonObject> clips{clip("t", "text", 2, 0, 30), clip("v", "video", 0, 0, 30),
                                 clip("parent", "shape", 1, 0, 30), clip("child", "text", 2, 40, 30, binding("parent"))};
        // The clips are one frame long and follow each other from frame 100, so 51 of them fit on
        // the track without overlapping one another or the clips before them.
        for (int i = 0; i < 51; ++i)
            clips.append(clip(QString("m%1").arg(i), "text", 2, 100 + i, 1));
        Bench b(clips);
        watch(b);
        // For the row without a selection, value(0) gives an empty string and mid(1) an empty list
        // instead of reading past the end.
        b.select(selected.value(0), selected.mid(1));
        QVERIFY(!b.timeline.saveMotionTemplate(name));
        QCOMPARE(b.session.message(), message);
        // A refused save may leave the folder uncreated or empty, but must not leave a file in it.
        QVERIFY(!QDir(templates()).exists() || QDir(templates()).isEmpty());
        QCOMPARE(changes, 0);
    }

    void savingAParentWithItsChild()
    {
        Bench b({clip("parent", "shape", 1, 10, 30), clip("child", "text", 2, 40, 30, binding("parent", 5, 7))});
        b.select("child", {"parent"});
        QVERIFY(b.timeline.saveMotionTemplate("親子"));
        const QJsonArray clips = readJson(motionTemplateFile("親子")).value("clips").toArray();
        QCOMPARE(clips.at(0).toObject().value("id").toString(), QString("layer-1"));
        // The parent gets the new id "layer-1", so the binding has to be rewritten to match, while
        // its reference position stays 5, 7.
        QCOMPARE(clips.at(1).toObject().value("parentBinding").toObject(),
                 binding("layer-1", 5, 7).value("parentBinding").toObject());
    }

    // Everything counted in frames has to grow by 60 / 30 = 2: the start, the length, the
    // animation offset, the keys of parameters and masks, the transitions with their overlap, and
    // the text animation.
    void insertingRescalesTime()
    {
        // A 30 fps template into a 60 fps project.
        QJsonObject title = layer("t", "text", 15, 30, 0,
                                  {{"animationOffset", 5},
                                   {"keyframes", QJsonObject{{"opacity", keysOf({{0, 0}, {10, 1}}).value("frame")}}},
                                   {"masks", maskWithKeys({0, 7})},
                                   {"transitionIn", QJsonObject{{"type", "wipe"}, {"frames", 400}}},
                                   {"transitionOut", QJsonObject{{"type", "dissolve"}, {"frames", 7}, {"video", false},
                                                                 {"overlap", 7}}},
                                   {"textAnimation", QJsonObject{{"in", "fade"}, {"out", "pop"}, {"frames", 15}}}});
        install(templateOf("時間", {title}));
        Bench b;
        b.session.configure(1920, 1080, 60, 1);
        // The start is the playhead plus the rescaled start within the template: 100 + 15 * 2 =
        // 130.
        b.setFrame(100);
        watch(b);
        QVERIFY(b.timeline.insertMotionTemplate("時間"));
        QCOMPARE(b.session.message(), QString("モーションテンプレート「時間」を挿入しました"));
        // Inserting reads the template folder without changing it.
        QCOMPARE(changes, 0);
        const QJsonObject placed = b.session.selectedClip();
        QCOMPARE(placed.value("start").toInt(), 130);
        QCOMPARE(placed.value("duration").toInt(), 60);
        QCOMPARE(placed.value("animationOffset").toInt(), 10);
        QCOMPARE(keyList(placed, "opacity"), (QList<QPair<int, double>>{{0, 0}, {20, 1}}));
        const QJsonArray keys = placed.value("masks").toArray().at(0).toObject().value("keys").toArray();
        QCOMPARE(keys.at(0).toObject().value("frame").toInt(), 0);
        QCOMPARE(keys.at(1).toObject().value("frame").toInt(), 14);
        // Doubling gives 800, which is held to 600, the longest transition.
        QCOMPARE(placed.value("transitionIn").toObject().value("frames").toInt(), 600);
        QCOMPARE(placed.value("transitionOut").toObject().value("frames").toInt(), 14);
        QCOMPARE(placed.value("transitionOut").toObject().value("overlap").toInt(), 14);
        QCOMPARE(placed.value("textAnimation").toObject().value("frames").toInt(), 30);
        // The offset has been turned into a real track and must not stay in the project's clip.
        QVERIFY(!placed.contains("trackOffset"));
        // The clip gets a new id, a UUID of 36 characters without braces, in place of the
        // template's "t".
        QCOMPARE(placed.value("id").toString().size(), 36);
    }

    void insertingAOneFrameClipAtALowerRate()
    {
        install(templateOf("短い", {layer("", "text", 1, 1, 0, {{"keyframes", QJsonObject{
            {"opacity", keysOf({{0, 0}, {1, 0.5}, {2, 1}}).value("frame")}}}})}, {{"fps", 60}}));
        Bench b;
        b.session.configure(1920, 1080, 24, 1);
        QVERIFY(b.timeline.insertMotionTemplate("短い"));
        const QJsonObject placed = b.session.selectedClip();
        // From 60 to 24 fps one frame becomes 0.4, which would round to 0. A clip keeps at least
        // one frame.
        QCOMPARE(placed.value("duration").toInt(), 1);
        QCOMPARE(placed.value("start").toInt(), 0);
        // 0, 0.4 and 0.8 land on 0, 0 and 1: the later key of frame 0 stays.
        QCOMPARE(keyList(placed, "opacity"), (QList<QPair<int, double>>{{0, 0.5}, {1, 1}}));
    }

    // Positions are in pixels of the template's picture, so they are scaled to the project's size,
    // in the plain parameters, in the keys and in the reference of a binding. Scale is a factor
    // and is left alone.
    void insertingRescalesPositions()
    {
        const QJsonObject keyed{{"x", keysOf({{0, 100}, {10, -50}}).value("frame")},
                                {"y", keysOf({{0, 20}}).value("frame")}};
        install(templateOf("位置", {layer("p", "shape", 0, 30, 0, {{"params", QJsonObject{{"x", 100}, {"y", 50},
                                                                                        {"scale", 1.5}}},
                                                                     {"keyframes", keyed}}),
                                     layer("c", "text", 0, 30, 1, binding("p", 10, -20))}));
        install(templateOf("平ら", {layer("", "shape", 0, 30, 0, {{"params", QJsonObject{{"x", 100}, {"y", 50}}}})}));

        Bench wide;
        // Twice the template's width and height, so positions double and the shape of the picture
        // stays the same.
        wide.session.configure(3840, 2160, 30, 1);
        QVERIFY2(wide.timeline.insertMotionTemplate("位置"), qPrintable(wide.session.message()));
        const QJsonObject parent = wide.clips().at(0).toObject();
        const QJsonObject child = wide.clips().at(1).toObject();
        QCOMPARE(parent.value("params").toObject().value("x").toDouble(), 200.0);
        QCOMPARE(parent.value("params").toObject().value("y").toDouble(), 100.0);
        QCOMPARE(parent.value("params").toObject().value("scale").toDouble(), 1.5);
        QCOMPARE(keyList(parent, "x"), (QList<QPair<int, double>>{{0, 200}, {10, -100}}));
        QCOMPARE(keyList(parent, "y"), (QList<QPair<int, double>>{{0, 40}}));
        const QJsonObject reference = child.value("parentBinding").toObject().value("reference").toObject();
        QCOMPARE(reference.value("x").toDouble(), 20.0);
        QCOMPARE(reference.value("y").toDouble(), -40.0);
        QCOMPARE(reference.value("scale").toDouble(), 1.0);
        QCOMPARE(child.value("params").toObject().value("x").toDouble(), 0.0);
        // The binding points at the id the parent received on insertion, not at the "p" of the
        // file.
        QCOMPARE(child.value("parentBinding").toObject().value("clipId"), parent.value("id"));

        Bench tall;
        tall.session.configure(1080, 1920, 30, 1);
        // The axes would be scaled by different factors here, which a binding's reference cannot
        // follow, so templates with a binding are refused for another aspect ratio and nothing is
        // inserted.
        QVERIFY(!tall.timeline.insertMotionTemplate("位置"));
        QCOMPARE(tall.session.message(), QString("親子付けテンプレートは元と同じ縦横比のプロジェクトへ配置してください。"));
        QVERIFY(tall.clips().isEmpty());
        QVERIFY(tall.timeline.insertMotionTemplate("平ら"));
        const QJsonObject flat = tall.session.selectedClip().value("params").toObject();
        // Without a binding each axis is scaled by itself: 100 * 1080 / 1920 = 56.25 across, and
        // 50 * 1920 / 1080, about 88.9, down.
        QCOMPARE(flat.value("x").toDouble(), 56.25);
        QCOMPARE(flat.value("y").toDouble(), 50.0 * 1920 / 1080);
    }

    // Offsets count picture tracks upwards from the track of the selected clip. The picture tracks
    // here are 0, 1 and 3, and the selection is on 1. Offset 0 gives track 1, offset 1 skips the
    // audio track and gives 3, and offset 3 needs two more picture tracks, which become 4 and 5.
    void insertingMapsTracks()
    {
        install(templateOf("三段", {layer("", "text", 0, 30, 0), layer("", "text", 0, 30, 1),
                                    layer("", "shape", 0, 30, 3)}));
        Bench b;
        b.setTracks(tracksOf({"video", "video", "audio", "video"}));
        b.setClips({clip("sel", "text", 1, 0, 30)});
        b.select("sel", {"sel"});
        QVERIFY(b.timeline.insertMotionTemplate("三段"));
        const QJsonArray tracks = b.tracks();
        QCOMPARE(tracks.size(), 6);
        // New tracks are numbered among the picture tracks, so the fourth one is named 4 although
        // five tracks come before it with the audio track and itself counted.
        QCOMPARE(tracks.at(4).toObject(), (QJsonObject{{"name", "映像 4"}, {"type", "video"}, {"visible", true},
                                                       {"muted", false}, {"locked", false}}));
        QCOMPARE(tracks.at(5).toObject().value("name").toString(), QString("映像 5"));
        const QJsonArray clips = b.clips();
        QCOMPARE(clips.at(1).toObject().value("track").toInt(), 1);
        QCOMPARE(clips.at(2).toObject().value("track").toInt(), 3);
        QCOMPARE(clips.at(3).toObject().value("track").toInt(), 5);
        // The first inserted clip becomes the selection, and nothing else stays selected beside
        // it.
        QCOMPARE(b.session.selectedId(), clips.at(1).toObject().value("id").toString());
        QVERIFY(b.session.furtherSelectedIds().isEmpty());

        // One undo takes the clips and the tracks.
        b.session.undo();
        QCOMPARE(b.tracks().size(), 4);
        QCOMPARE(b.ids(), QStringList{"sel"});
        QCOMPARE(b.session.selectedId(), QString("sel"));
    }

    void insertingWithoutASelectionCountsFromTheFirstPictureTrack()
    {
        install(templateOf("一段", {layer("", "text", 0, 30, 0)}));
        Bench b;
        b.setTracks(tracksOf({"audio", "video"}));
        b.setClips({clip("s", "audio", 0, 0, 30)});
        // The selected clip lies on an audio track, which cannot hold a title, so counting starts
        // at the first picture track, here track 1.
        b.select("s");
        QVERIFY(b.timeline.insertMotionTemplate("一段"));
        QCOMPARE(b.session.selectedClip().value("track").toInt(), 1);
    }

    void insertingRefusals()
    {
        // The bench has an audio track among its four, so 64 picture tracks would make 65 in all,
        // one more than a project may have.
        install(templateOf("高い", {layer("", "text", 0, 30, 0), layer("", "text", 0, 30, 63)}));
        Bench b;
        const Untouched untouched{b};
        QVERIFY(!b.timeline.insertMotionTemplate("高い"));
        QCOMPARE(b.session.message(), QString("トラック数の上限（64）に達しています"));
        QVERIFY(untouched.holds());

        install(templateOf("二段", {layer("", "text", 0, 30, 0), layer("", "text", 0, 30, 1)}));
        // The template needs tracks 0 and 1. One locked track refuses the whole template, and the
        // clip for the free track is not inserted alone.
        b.lock(1);
        // A new snapshot is needed because locking has changed the document.
        const Untouched locked{b};
        QVERIFY(!b.timeline.insertMotionTemplate("二段"));
        QCOMPARE(b.session.message(), QString("配置先のトラックがロックされています"));
        QVERIFY(locked.holds());
        QCOMPARE(b.tracks().size(), 4);

        QVERIFY(!b.timeline.insertMotionTemplate("ない"));
        QCOMPARE(b.session.message(), QString("テンプレートが見つかりません"));
        // This file exists and can be read, so the format is reported and not a missing template.
        QVERIFY(writeFile(motionTemplateFile("v2"), jsonBytes(QJsonObject{{"format", "x"}})));
        QVERIFY(!b.timeline.insertMotionTemplate("v2"));
        QCOMPARE(b.session.message(), QString("モーションテンプレートの形式が違います"));

        // Too large a file is treated like one that is not there, and so is the pipe below, which
        // must not block the call.
        QByteArray huge = jsonBytes(templateOf("大", {layer("", "text", 0, 30, 0)}));
        huge.append(QByteArray(kMaxMotionTemplateBytes + 1 - huge.size(), ' '));
        QVERIFY(writeFile(motionTemplateFile("大"), huge));
        QVERIFY(!b.timeline.insertMotionTemplate("大"));
        QCOMPARE(b.session.message(), QString("テンプレートが見つかりません"));
        QCOMPARE(::mkfifo(QFile::encodeName(motionTemplateFile("管")).constData(), 0600), 0);
        QVERIFY(!b.timeline.insertMotionTemplate("管"));
        QCOMPARE(b.session.message(), QString("テンプレートが見つかりません"));
        QVERIFY(locked.holds());
    }

    void insertingUpTo64Tracks()
    {
        // One offset less than the refused one: 63 picture tracks and the audio track make exactly
        // 64, and the upper layer lands on the last index, 63.
        install(templateOf("最後", {layer("", "text", 0, 30, 0), layer("", "text", 0, 30, 62)}));
        Bench b;
        QVERIFY(b.timeline.insertMotionTemplate("最後"));
        QCOMPARE(b.tracks().size(), 64);
        QCOMPARE(b.session.selectedClip().value("track").toInt(), 0);
        QCOMPARE(b.clips().at(1).toObject().value("track").toInt(), 63);
    }

    // The ids are made anew on each insertion. If the template's own were used, the second copy
    // would repeat them and its child could be bound to the parent of the first.
    void insertingTwiceGivesIndependentCopies()
    {
        install(templateOf("親子", {layer("c", "text", 0, 30, 0, binding("p")), layer("p", "shape", 0, 30, 1)}));
        Bench b;
        QVERIFY(b.timeline.insertMotionTemplate("親子"));
        QVERIFY(b.timeline.insertMotionTemplate("親子"));
        const QJsonArray clips = b.clips();
        QCOMPARE(clips.size(), 4);
        QSet<QString> ids;
        for (int i = 0; i < 4; ++i)
            ids.insert(clips.at(i).toObject().value("id").toString());
        QCOMPARE(ids.size(), 4);
        for (int copy = 0; copy < 2; ++copy) {
            // Each copy keeps the template's order, with the child before its parent, so clips 0
            // and 1 belong to the first copy and 2 and 3 to the second.
            const QJsonObject child = clips.at(2 * copy).toObject();
            const QJsonObject parent = clips.at(2 * copy + 1).toObject();
            QCOMPARE(child.value("parentBinding").toObject().value("clipId"), parent.value("id"));
        }
        QCOMPARE(int(b.session.undoStack().size()), 2);
    }
};

QTEST_GUILESS_MAIN(TestMotionTemplates)
#include "tst_motiontemplates.moc"
