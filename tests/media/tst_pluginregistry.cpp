// The effect plugin registry over real folders: the manifest rules and where
// each refusal is reported, the first folder with an id winning, shader
// baking into the cache and reloads that bake only what changed, and the 25
// built-in plugins with their manifests and shaders.

#include "common/testfiles.h"
#include "media/pluginfixtures.h"

#include "media/pluginregistry.h"
#include "media/shaderbaker.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <vector>

namespace {

// The registry's own warnings (the shader baker has some of its own).
QStringList warnings;

// Once installed by initTestCase this stands in for the handler before it and forwards nothing, so
// messages that fail its test, the shader baker's among them, are dropped without being printed.
void collect(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("plugin ")))
        warnings.append(message);
}

// The registry's record of a plugin id, or an empty map.
QVariantMap pluginById(const QString& id)
{
    // Stops at the first record with the id, so a duplicate stays unseen here; builtinIdIsKept
    // counts the records itself for that reason.
    for (const QVariant& plugin : Studio::PluginRegistry::instance().plugins()) {
        if (plugin.toMap().value("id").toString() == id)
            return plugin.toMap();
    }
    // A missing plugin then reads as id "", error "" and builtin false, so a caller has to check
    // the id, or another value that cannot be empty, before it relies on the rest.
    return {};
}

// Builds one manifest parameter. QJsonValue::Undefined leaves its key out altogether, which is not
// the same as a JSON null: param(Undefined, -1, Undefined) gives {"max": -1}.
QJsonObject param(const QJsonValue& min, const QJsonValue& max, const QJsonValue& fallback)
{
    QJsonObject object;
    if (!min.isUndefined())
        object.insert("min", min);
    if (!max.isUndefined())
        object.insert("max", max);
    if (!fallback.isUndefined())
        object.insert("default", fallback);
    return object;
}

// Compared in full with what the registry logs, so a change of wording there has to be made here
// too.
const QString idMessage = QStringLiteral("プラグインのIDは英小文字・数字・-・_ の2〜40文字にしてください");
const QString rangeMessage = QStringLiteral("パラメーターの範囲が不正です");

// One expected parameter. The manifest's "default" is held as fallback, since default is a C++
// keyword.
struct BuiltinParam {
    const char* label;
    double min;
    double max;
    double fallback;
};

// One expected plugin. The position in params matters: builtinManifests expects entry i under the
// key "p" + i, so the radius of bulge, the second entry, is p1.
struct Builtin {
    const char* id;
    const char* name;
    const char* description;
    std::vector<BuiltinParam> params;
};

// The built-in plugins as the plugin panel lists them.
const std::vector<Builtin>& builtins()
{
    // The rows stand in the order the registry must return them, which is by id; builtinManifests
    // compares the two lists place by place, so a new built-in goes in at its sorted position.
    static const std::vector<Builtin> table{
        {"bulge", "膨張・魚眼", "中心をふくらませる（マイナスでへこませる）", {{"強さ", -1, 1, 0.5}, {"半径", 0.05, 1, 0.45}, {"中心の横位置", 0, 1, 0.5}, {"中心の縦位置", 0, 1, 0.5}}},
        {"chromatic", "色収差", "赤と青をずらして、レンズのにじみのような効果を出します", {{"ずれ（px）", 0, 40, 6}, {"中心からの強さ", 0, 1, 0.6}}},
        {"color-pop", "カラーポップ", "選んだ色だけを残して、ほかを白黒にします", {{"残す色相（°）", 0, 360, 0}, {"幅（°）", 5, 120, 30}, {"なめらかさ", 0, 1, 0.5}}},
        {"duotone", "ダブルトーン", "暗い所と明るい所を2色で表します", {{"暗い色の色相", 0, 360, 250}, {"明るい色の色相", 0, 360, 40}, {"色の濃さ", 0, 1, 0.8}, {"元の色を残す", 0, 1, 0}}},
        {"edges", "輪郭検出", "輪郭だけを線にします（スケッチ風・ネオン風）", {{"強さ", 0.5, 6, 2}, {"反転（白地に黒線）", 0, 1, 1}, {"元の色を残す", 0, 1, 0}}},
        {"emboss", "エンボス", "浮き彫りのような立体感を出します", {{"強さ", 0.5, 6, 2}, {"光の角度", 0, 360, 135}, {"元の色を残す", 0, 1, 0}}},
        {"film-grain", "フィルムグレイン", "フィルムの粒子を加えます（毎フレーム変わる）", {{"量", 0, 1, 0.25}, {"粒の大きさ", 1, 6, 1.5}, {"色付き", 0, 1, 0}}},
        {"glitch", "グリッチ", "横方向のずれと色の分離が時間とともに変わります", {{"強さ", 0, 1, 0.5}, {"速さ", 0, 10, 3}}},
        {"halftone", "ハーフトーン", "印刷の網点のような模様にします", {{"網点の大きさ（px）", 3, 40, 8}, {"角度", 0, 90, 45}, {"カラー", 0, 1, 1}}},
        {"kaleidoscope", "万華鏡", "画面を鏡のように折り返して模様を作ります", {{"分割数", 2, 16, 6}, {"回転", 0, 360, 0}, {"拡大", 0.3, 3, 1}}},
        {"lens-distortion", "レンズ歪み", "樽型（＋）・糸巻き型（－）のゆがみを加える・直す", {{"ゆがみ", -1, 1, 0.3}, {"拡大", 0.5, 2, 1}}},
        {"lens-flare", "レンズフレア", "光源から放射する光とゴーストを重ねます", {{"光源の横位置", 0, 1, 0.25}, {"光源の縦位置", 0, 1, 0.25}, {"明るさ", 0, 2, 0.8}, {"色み（暖色↔寒色）", -1, 1, 0.3}}},
        {"light-leak", "光漏れ", "フィルムの光漏れのような暖かい光を重ねます（ゆっくり動く）", {{"強さ", 0, 1.5, 0.6}, {"速さ", 0, 2, 0.4}, {"色（赤↔黄）", 0, 1, 0.4}}},
        {"mirror", "ミラー", "左右・上下を鏡のように反転してつなげます", {{"向き（0 左右・1 上下・2 両方）", 0, 2, 0}}},
        {"motion-blur", "方向ぼかし", "決めた向きに流れるぼかし", {{"長さ（px）", 0, 120, 30}, {"角度", 0, 360, 0}}},
        {"old-film", "古いフィルム", "セピア・傷・ちらつきで古い映画のようにします", {{"セピア", 0, 1, 0.8}, {"傷", 0, 1, 0.5}, {"ちらつき", 0, 1, 0.4}, {"周辺の暗さ", 0, 1, 0.6}}},
        {"pixelate", "ピクセル化", "画面全体をモザイク状のドットにします", {{"ドットの大きさ（px）", 1, 120, 16}}},
        {"posterize", "ポスタリゼーション", "色の段階を減らして、イラスト風にします", {{"段階", 2, 32, 6}}},
        {"radial-blur", "放射状ぼかし", "中心から外へ流れるぼかし（ズームの勢い）", {{"強さ", 0, 0.5, 0.15}, {"中心の横位置", 0, 1, 0.5}, {"中心の縦位置", 0, 1, 0.5}}},
        {"rgb-split", "RGB 分離", "赤・緑・青を別々の向きにずらします（グリッチ風）", {{"ずれ（px）", 0, 60, 10}, {"角度", 0, 360, 0}, {"揺れ", 0, 1, 0.3}}},
        {"ripple", "波紋", "中心から広がる水の波紋", {{"強さ", 0, 0.05, 0.012}, {"波の数", 2, 60, 20}, {"速さ", 0, 10, 3}, {"中心の横位置", 0, 1, 0.5}}},
        {"sharpen", "シャープ", "輪郭をくっきりさせます", {{"量", 0, 3, 0.8}, {"半径（px）", 0.5, 4, 1}}},
        {"tilt-shift", "ティルトシフト", "ミニチュア風：帯の外をぼかし、色を鮮やかに", {{"ピントの帯の位置", 0, 1, 0.55}, {"帯の幅", 0.02, 0.6, 0.15}, {"ぼかし（px）", 0, 30, 10}, {"鮮やかさ", 0, 1, 0.3}}},
        {"twirl", "渦巻き", "中心のまわりを渦のようにねじります", {{"角度", -720, 720, 180}, {"半径", 0.05, 1, 0.5}, {"中心の横位置", 0, 1, 0.5}, {"中心の縦位置", 0, 1, 0.5}}},
        {"vhs", "VHS", "ビデオテープのにじみ・走査線・揺れ", {{"にじみ", 0, 1, 0.5}, {"走査線", 0, 1, 0.4}, {"揺れ", 0, 1, 0.3}, {"ノイズ", 0, 1, 0.3}}},
    };
    // The table is static, so the reference stays valid for the whole run and callers can loop
    // over it without a copy.
    return table;
}

} // namespace

// The tests share the one registry instance, the process environment and the warnings list. Each
// scanning test follows the same path: write folders under userRoot(), call reload(), then read
// the records. Emptying the folder does not change the records by itself, so until that reload the
// registry still holds what the test before it scanned.
class TestPluginRegistry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls this before each test function and again before each data row of userFolder,
    // so no row sees the folder of the row before.
    void init();
    void cleanupTestCase();

    void userFolder_data();
    void userFolder();
    void nameAndDescriptionAreCut();
    void builtinIdIsKept();
    void firstUserFolderWins();
    void brokenShaderIsListed();
    void bakedPackageHoldsEveryTarget();
    void reloadBakesOnlyWhatChanged();
    void builtinsNeverLog();
    void builtinManifests();
    void builtinShadersBake();
    void rampCopiesMatchTheHelper();
    void userPluginFolderFromEnvironment();

private:
    QTemporaryDir cache;
    QTemporaryDir user;
    // The same path goes into STUDIO_PLUGIN_DIR, so what a test writes here is what the registry
    // scans.
    QString userRoot() const { return user.path() + QStringLiteral("/plugins"); }
};

void TestPluginRegistry::initTestCase()
{
    // A QTemporaryDir that could not be made has an empty path, and userRoot() would then be
    // "/plugins" at the root of the file system. A failure here keeps the tests, and the clearing
    // in init(), from running.
    QVERIFY(cache.isValid() && user.isValid());
    // a fresh cache: one kept across runs would hide baking faults
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    // Both variables are set before anything in this class touches the registry, so its first scan
    // already works on the temporary folders.
    qputenv("STUDIO_PLUGIN_DIR", userRoot().toUtf8());
    // Confirms that the cache variable is obeyed on this platform; otherwise baked shaders would
    // land in the cache of whoever runs the tests.
    QVERIFY(Studio::pluginShaderCacheFolder().startsWith(cache.path()));
    qInstallMessageHandler(collect);
}

void TestPluginRegistry::init()
{
    PluginFixtures::clear(userRoot());
    // userFolder compares the whole list, so a warning left from an earlier row would fail the
    // next one.
    warnings.clear();
}

void TestPluginRegistry::cleanupTestCase()
{
    // Passing null brings back Qt's default handler.
    qInstallMessageHandler(nullptr);
}

// Each row is one folder content and its expected outcome: refused with a log message, or listed,
// perhaps with an error in its record. An empty byte array is how the rows "no manifest" and
// "missing effect.frag" ask for a folder without that file.
void TestPluginRegistry::userFolder_data()
{
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<QByteArray>("shader");
    QTest::addColumn<QString>("id");       // empty: the folder is skipped
    QTest::addColumn<QString>("message");  // logged for a skipped folder
    QTest::addColumn<QString>("error");    // of a listed plugin
    QTest::addColumn<QStringList>("labels");

    using PluginFixtures::manifest;
    const QByteArray shader = PluginFixtures::passThrough();
    // These rows carry a shader that works, so only the manifest can be the cause of the refusal.
    const auto skipped = [&](const char* tag, const QByteArray& json, const QString& message) {
        QTest::newRow(tag) << json << shader << QString() << message << QString() << QStringList();
    };
    const auto listed = [](const char* tag, const QByteArray& json, const QByteArray& source, const QString& id,
                           const QString& error, const QStringList& labels) {
        QTest::newRow(tag) << json << source << id << QString() << error << labels;
    };

    // One 'a' and 39 'b' make 40 characters, the longest id accepted; the row that appends "c" has
    // 41 and is refused.
    const QString id40 = QStringLiteral("a") + QString(39, QLatin1Char('b'));
    skipped("id of one character", manifest("a"), idMessage);
    skipped("id with a capital", manifest("Ab"), idMessage);
    skipped("id of 41 characters", manifest(id40 + "c"), idMessage);
    skipped("id starting with a dash", manifest("-ab"), idMessage);
    // In a regular expression a plain $ also matches just before a final line feed, so a pattern
    // anchored that way would let this id through.
    skipped("id with a final line feed", manifest("blur-2\n"), idMessage);
    // Written as raw JSON because the id has to be a number here.
    skipped("id not a string", QByteArray(R"({"id": 12, "name": "x"})"), idMessage);
    listed("id of two", manifest("ab"), shader, "ab", {}, {});
    listed("id of 40", manifest(id40), shader, id40, {}, {});
    listed("id with digits, dash and underscore", manifest("9a_b-c"), shader, "9a_b-c", {}, {});
    // A name made only of spaces counts as no name.
    skipped("blank name", manifest("blank", {}, "   "), QStringLiteral("プラグインの名前がありません"));
    skipped("not JSON", QByteArray("{ nope"), QStringLiteral("plugin.json を読み込めません"));
    skipped("no manifest", QByteArray(), QString());
    // Valid JSON with a valid id and name, so size alone can refuse it: the padding by itself is
    // 65536 bytes, and the text around it takes the file past 64 KiB.
    skipped("oversized manifest",
            QByteArray(R"({"id": "big", "name": "x", "pad": ")") + QByteArray(65536, 'x') + QByteArray(R"("})"),
            QString());
    // The maximum belongs to the range: a default of 1 in 0..1 is accepted, while 1.5 in the next
    // row is not. With no label given, the first parameter is called 値1.
    listed("default 1 at the top", manifest("top", {param(0, 1, 1)}), shader, "top", {}, {"値1"});
    skipped("default 1.5 above", manifest("above", {param(0, 1, 1.5)}), rangeMessage);
    // The default lies on both bounds here, so it is the empty width of the range that is refused.
    skipped("min equal to max", manifest("flat", {param(1, 1, 1)}), rangeMessage);
    listed("absent range is 0..1 from 0", manifest("bare", {QJsonObject{}}), shader, "bare", {}, {"値1"});
    // The absent minimum counts as 0, which is above the given maximum of -1.
    skipped("absent minimum above the maximum",
            manifest("under", {param(QJsonValue::Undefined, -1, QJsonValue::Undefined)}), rangeMessage);
    QJsonArray nine;
    for (int i = 0; i < 9; ++i)
        nine.append(QJsonObject{});
    skipped("nine parameters", manifest("nine", nine), QStringLiteral("パラメーターは8個までです"));
    // A copy, so removing its last entry leaves nine as it was. The two rows sit on either side of
    // the limit of eight.
    QJsonArray eight = nine;
    eight.removeLast();
    listed("eight parameters", manifest("eight", eight), shader, "eight", {},
           {"値1", "値2", "値3", "値4", "値5", "値6", "値7", "値8"});
    listed("no params", manifest("plain"), shader, "plain", {}, {});
    // The fallback label is numbered from 1 by position, not by how many labels are missing:
    // entries two, three and five become 値2, 値3 and 値5. A label that is a number is ignored, a
    // bare 7 still counts as a parameter, and 30 letters are cut to 20.
    listed("labels given, absent, of another type and long",
           manifest("labels", {QJsonObject{{"label", "明るさ"}}, QJsonObject{}, QJsonObject{{"label", 5}},
                               QJsonObject{{"label", QString(30, QLatin1Char('l'))}}, 7}),
           shader, "labels", {}, {"明るさ", "値2", "値3", QString(20, QLatin1Char('l')), "値5"});
    // Trouble with the shader, unlike trouble with the manifest, leaves the plugin listed and puts
    // the message in its record instead of the log.
    listed("missing effect.frag", manifest("noshader"), QByteArray(), "noshader",
           QStringLiteral("effect.frag を読み込めません"), {});
    // 262145 bytes is one more than 256 KiB, and the result is the same message as for a file that
    // is not there.
    listed("oversized effect.frag", manifest("hugeshader"), QByteArray(262145, ' '), "hugeshader",
           QStringLiteral("effect.frag を読み込めません"), {});
}

void TestPluginRegistry::userFolder()
{
    QFETCH(QByteArray, manifest);
    QFETCH(QByteArray, shader);
    QFETCH(QString, id);
    QFETCH(QString, message);
    QFETCH(QString, error);
    QFETCH(QStringList, labels);

    // The folder is called "folder" in each row and no row uses that as its id, so a listed id can
    // only have come from the manifest.
    QVERIFY(PluginFixtures::write(userRoot(), "folder", manifest, shader));
    Studio::PluginRegistry::instance().reload();
    const QString folder = userRoot() + QStringLiteral("/folder");

    if (id.isEmpty()) {
        QCOMPARE(warnings, QStringList{QStringLiteral("plugin %1: %2").arg(folder, message)});
        // The only user folder was refused, so what remains must be built-in.
        for (const QVariant& plugin : Studio::PluginRegistry::instance().plugins())
            QVERIFY(plugin.toMap().value("builtin").toBool());
        return;
    }
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    const QVariantMap plugin = pluginById(id);
    // This has to come first: for a missing plugin pluginById gives an empty map, and the checks
    // for builtin false and an empty error would pass on it.
    QCOMPARE(plugin.value("id").toString(), id);
    QCOMPARE(plugin.value("builtin").toBool(), false);
    QCOMPARE(plugin.value("error").toString(), error);
    // A shader URL exists exactly when the record has no error.
    QCOMPARE(Studio::PluginRegistry::instance().shaderUrl(id).isEmpty(), !error.isEmpty());
    const QVariantList params = plugin.value("params").toList();
    // QCOMPARE leaves the function when it fails, so labels.at(i) below stays within the list.
    QCOMPARE(params.size(), labels.size());
    for (int i = 0; i < params.size(); ++i) {
        const QVariantMap p = params.at(i).toMap();
        QCOMPARE(p.value("label").toString(), labels.at(i));
        // Keys count from 0 while fallback labels count from 1, so the first unnamed parameter is
        // p0 with the label 値1.
        QCOMPARE(p.value("key").toString(), QStringLiteral("p%1").arg(i));
        QVERIFY(p.contains("min") && p.contains("max") && p.contains("default"));
    }
}

void TestPluginRegistry::nameAndDescriptionAreCut()
{
    // 43 characters, of which the first 40 are kept; the description likewise goes from 203 to
    // 200. The tail "cut" must vanish from both.
    const QString name = QString(40, QLatin1Char('n')) + QStringLiteral("cut");
    const QString description = QString(200, QLatin1Char('d')) + QStringLiteral("cut");
    QJsonObject manifest{{"id", "long"}, {"name", name}, {"description", description}};
    QVERIFY(PluginFixtures::write(userRoot(), "long", QJsonDocument(manifest).toJson(), PluginFixtures::passThrough()));
    // A description that is not a string reads as empty and does not get the plugin refused.
    QJsonObject plain{{"id", "short"}, {"name", "名前"}, {"description", 3}};
    QVERIFY(PluginFixtures::write(userRoot(), "short", QJsonDocument(plain).toJson(), PluginFixtures::passThrough()));
    Studio::PluginRegistry::instance().reload();
    QCOMPARE(pluginById("long").value("name").toString(), name.left(40));
    QCOMPARE(pluginById("long").value("description").toString(), description.left(200));
    QCOMPARE(pluginById("short").value("name").toString(), QStringLiteral("名前"));
    QCOMPARE(pluginById("short").value("description").toString(), QString());
}

void TestPluginRegistry::builtinIdIsKept()
{
    // A user folder claiming the id of a built-in, under another name so that the record shows
    // which of the two was kept.
    QVERIFY(PluginFixtures::write(userRoot(), "mine", PluginFixtures::manifest("bulge", {}, "Mine"),
                                  PluginFixtures::passThrough()));
    Studio::PluginRegistry::instance().reload();
    int count = 0;
    // The comparison adds 1 for each match, so a second bulge further down the list would show as
    // 2.
    for (const QVariant& plugin : Studio::PluginRegistry::instance().plugins())
        count += plugin.toMap().value("id").toString() == QLatin1String("bulge");
    QCOMPARE(count, 1);
    const QVariantMap bulge = pluginById("bulge");
    QCOMPARE(bulge.value("builtin").toBool(), true);
    QCOMPARE(bulge.value("name").toString(), QStringLiteral("膨張・魚眼"));
    // The user's folder gives way without a log message, unlike one with a faulty manifest.
    QVERIFY(warnings.isEmpty());
}

void TestPluginRegistry::firstUserFolderWins()
{
    // Written before a-first on purpose: the folder that wins is the first by name, not the first
    // created.
    QVERIFY(PluginFixtures::write(userRoot(), "b-second", PluginFixtures::manifest("twice", {}, "Second"),
                                  PluginFixtures::passThrough()));
    QVERIFY(PluginFixtures::write(userRoot(), "a-first", PluginFixtures::manifest("twice", {}, "First"),
                                  PluginFixtures::broken()));
    Studio::PluginRegistry::instance().reload();
    const QVariantMap twice = pluginById("twice");
    QCOMPARE(twice.value("name").toString(), QStringLiteral("First"));
    // the winner's shader, broken as it is: the second folder is not tried
    QVERIFY(twice.value("error").toString().startsWith(QStringLiteral("シェーダーを変換できません：")));
    // The losing folder is passed over silently.
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

void TestPluginRegistry::brokenShaderIsListed()
{
    // a fault named by a long identifier, so that the baker has more to say than is kept
    const QByteArray body = "    fragColor = undefined" + QByteArray(700, 'x') + " * qt_Opacity;";
    QVERIFY(PluginFixtures::write(userRoot(), "broken", PluginFixtures::manifest("broken"), PluginFixtures::shader(body)));
    QVERIFY(PluginFixtures::write(userRoot(), "little", PluginFixtures::manifest("little"), PluginFixtures::broken()));
    Studio::PluginRegistry::instance().reload();

    const QString prefix = QStringLiteral("シェーダーを変換できません：");
    const QString error = pluginById("broken").value("error").toString();
    QVERIFY2(error.startsWith(prefix), qPrintable(error));
    // The faulty identifier alone is 709 characters long, so the baker's text is cut to exactly
    // 600, counted after the prefix.
    QCOMPARE(error.size(), prefix.size() + 600);
    const QString little = pluginById("little").value("error").toString();
    // The identifier at fault has to survive into the record, since the error is what tells a
    // plugin's author where to look.
    QVERIFY2(little.startsWith(prefix) && little.contains("undefinedThing"), qPrintable(little));
    // A short message stays below the limit, so it was neither cut nor padded.
    QVERIFY(little.size() < prefix.size() + 600);
    QVERIFY(Studio::PluginRegistry::instance().shaderUrl("broken").isEmpty());
    QVERIFY(Studio::PluginRegistry::instance().shaderUrl("little").isEmpty());
    // An unknown id gives an empty URL, just as a plugin with a broken shader does.
    QVERIFY(Studio::PluginRegistry::instance().shaderUrl("nothing-here").isEmpty());
}

void TestPluginRegistry::bakedPackageHoldsEveryTarget()
{
    QVERIFY(PluginFixtures::write(userRoot(), "probe", PluginFixtures::manifest("probe"), PluginFixtures::passThrough()));
    Studio::PluginRegistry::instance().reload();
    const QString url = Studio::PluginRegistry::instance().shaderUrl("probe");
    QVERIFY(!url.isEmpty());
    const QString path = QUrl(url).toLocalFile();
    QCOMPARE(QFileInfo(path).absolutePath(), Studio::pluginShaderCacheFolder());
    const QByteArray source = PluginFixtures::passThrough();
    // The first 16 hex digits, or 8 bytes, of the SHA-256 of the shader source. The manifest plays
    // no part in the name, so only an edit to the shader leads to a new file.
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(source, QCryptographicHash::Sha256).toHex().left(16));
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("probe-%1.qsb").arg(digest));
    // One package carries the shader for OpenGL and OpenGL ES, Direct3D, Metal and Vulkan, so the
    // same cached file serves whichever of them draws. The order of the list is compared as well.
    QCOMPARE(Studio::shaderPackageTargets(fixtures::readAll(path)),
             (QStringList{"glsl 100es", "glsl 120", "glsl 150", "hlsl 50", "msl 12", "spirv 100"}));
}

void TestPluginRegistry::reloadBakesOnlyWhatChanged()
{
    QVERIFY(PluginFixtures::write(userRoot(), "edited", PluginFixtures::manifest("edited"), PluginFixtures::passThrough()));
    Studio::PluginRegistry::instance().reload();
    const QString first = QUrl(Studio::PluginRegistry::instance().shaderUrl("edited")).toLocalFile();
    QVERIFY(QFileInfo::exists(first));
    // an old time that a second bake would replace
    const QDateTime old(QDate(2001, 2, 3), QTime(4, 5, 6));
    {
        // setFileTime works only on an open file, and the enclosing block closes it again before
        // the registry scans.
        QFile file(first);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    Studio::PluginRegistry::instance().reload();
    // An unchanged source gives the same digest and so the same file name; the untouched time on
    // the next line shows that the file was reused and not written again under that name.
    QCOMPARE(QUrl(Studio::PluginRegistry::instance().shaderUrl("edited")).toLocalFile(), first);
    QCOMPARE(QFileInfo(first).lastModified(), old);

    // Only the shader is replaced. The lookups below still use the id "edited", so the manifest
    // written earlier has to stay in place.
    QVERIFY(PluginFixtures::write(userRoot(), "edited", QByteArray(),
                                  PluginFixtures::shader("    fragColor = vec4(1.0) * qt_Opacity;")));
    Studio::PluginRegistry::instance().reload();
    const QString second = QUrl(Studio::PluginRegistry::instance().shaderUrl("edited")).toLocalFile();
    QVERIFY(QFileInfo::exists(second));
    QVERIFY(second != first);
    // The package of the former source stays in the cache; a reload does not remove it.
    QVERIFY(QFileInfo::exists(first));
}

void TestPluginRegistry::builtinsNeverLog()
{
    // init() has just emptied the list, so anything in it now comes from this scan.
    Studio::PluginRegistry::instance().reload();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

void TestPluginRegistry::builtinManifests()
{
    Studio::PluginRegistry::instance().reload();
    QStringList ids;
    for (const QVariant& plugin : Studio::PluginRegistry::instance().plugins())
        ids.append(plugin.toMap().value("id").toString());
    QStringList expectedIds;
    for (const Builtin& builtin : builtins())
        expectedIds.append(QString::fromUtf8(builtin.id));
    // Compares number and order together, and a user plugin left over from another test would fail
    // it too.
    QCOMPARE(ids, expectedIds);

    for (const Builtin& builtin : builtins()) {
        const QVariantMap plugin = pluginById(QString::fromUtf8(builtin.id));
        QCOMPARE(plugin.value("builtin").toBool(), true);
        QCOMPARE(plugin.value("name").toString(), QString::fromUtf8(builtin.name));
        QCOMPARE(plugin.value("description").toString(), QString::fromUtf8(builtin.description));
        const QVariantList params = plugin.value("params").toList();
        QCOMPARE(params.size(), int(builtin.params.size()));
        for (int i = 0; i < params.size(); ++i) {
            const QVariantMap p = params.at(i).toMap();
            const BuiltinParam& expected = builtin.params.at(size_t(i));
            QCOMPARE(p.value("key").toString(), QStringLiteral("p%1").arg(i));
            QCOMPARE(p.value("label").toString(), QString::fromUtf8(expected.label));
            // QCOMPARE allows doubles a small relative difference, so values such as 0.45 need not
            // match to the last bit, but an expected 0 matches only 0.
            QCOMPARE(p.value("min").toDouble(), expected.min);
            QCOMPARE(p.value("max").toDouble(), expected.max);
            QCOMPARE(p.value("default").toDouble(), expected.fallback);
        }
    }
}

void TestPluginRegistry::builtinShadersBake()
{
    // a fresh cache folder: every built-in is baked by this scan
    QTemporaryDir fresh;
    // The registry has to scan while the variable points here, so the reload follows at once.
    qputenv("XDG_CACHE_HOME", fresh.path().toUtf8());
    Studio::PluginRegistry::instance().reload();
    for (const Builtin& builtin : builtins()) {
        const QString id = QString::fromUtf8(builtin.id);
        const QVariantMap plugin = pluginById(id);
        QVERIFY2(plugin.value("error").toString().isEmpty(), qPrintable(id + ": " + plugin.value("error").toString()));
        const QString url = Studio::PluginRegistry::instance().shaderUrl(id);
        // Proves that the package was baked into the new folder and not taken from the cache the
        // other tests share. An empty URL fails here as well.
        QVERIFY2(QUrl(url).toLocalFile().startsWith(fresh.path()), qPrintable(id + ": " + url));
        const QByteArray source = fixtures::readAll(QStringLiteral(":/plugins/%1/effect.frag").arg(id));
        // The first line of each built-in shader must be a comment that points to the plugin
        // guide.
        QVERIFY2(source.startsWith("// ") && source.left(source.indexOf('\n')).contains("docs/PLUGIN_SDK.md"),
                 qPrintable(id));
    }
    // The fresh folder is deleted with its files when this function ends, so the registry is
    // scanned again to stop its URLs from pointing into it.
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    Studio::PluginRegistry::instance().reload();
}

// Some plugin shaders carry their own copy of the shared ramp function. This takes the text from
// the helper file and looks for it character by character, so a change to the helper has to be
// repeated in each copy.
void TestPluginRegistry::rampCopiesMatchTheHelper()
{
    const QString helper = QString::fromUtf8(
        fixtures::readAll(qEnvironmentVariable("STUDIO_TEST_SOURCE_DIR") + QStringLiteral("/../shaders/common/ramp.glsl")));
    const qsizetype start = helper.indexOf(QStringLiteral("// Hermite ramp"));
    const qsizetype end = helper.indexOf(QStringLiteral("\n}\n"), start);
    // If either marker were missing, the cut below would take the wrong text and the comparisons
    // would mean nothing.
    QVERIFY(start >= 0 && end > start);
    // The 3 takes in the "\n}\n" that was found. With start 100 and end 300 the cut is 203
    // characters long and ends with the closing brace and its line feed.
    const QString ramp = helper.mid(start, end + 3 - start);
    // These three must hold the copy; the loop further down lets a shader without a ramp function
    // pass.
    for (const char* id : {"lens-flare", "old-film", "ripple"}) {
        const QString source = QString::fromUtf8(fixtures::readAll(QStringLiteral(":/plugins/%1/effect.frag").arg(id)));
        QVERIFY2(source.contains(ramp), id);
    }
    // and no built-in carries a ramp of its own making
    for (const Builtin& builtin : builtins()) {
        const QString source =
            QString::fromUtf8(fixtures::readAll(QStringLiteral(":/plugins/%1/effect.frag").arg(builtin.id)));
        QVERIFY2(!source.contains(QStringLiteral("float ramp(")) || source.contains(ramp), builtin.id);
    }
}

// The second comparison sees a change made just before it, so the folder is worked out from the
// environment at each call and not kept from the first.
void TestPluginRegistry::userPluginFolderFromEnvironment()
{
    QCOMPARE(Studio::userPluginFolder(), userRoot());
    qputenv("STUDIO_PLUGIN_DIR", "");
    QCOMPARE(Studio::userPluginFolder(),
             QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/plugins"));
    // The environment belongs to the whole process, so the folder the other tests rely on is put
    // back.
    qputenv("STUDIO_PLUGIN_DIR", userRoot().toUtf8());
}

// Runs on a QCoreApplication, without a window system: these tests scan folders and bake shaders
// but draw nothing.
QTEST_GUILESS_MAIN(TestPluginRegistry)
#include "tst_pluginregistry.moc"
