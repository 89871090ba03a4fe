// The custom detection model library: which folders and manifests are loaded,
// the list the tracking dialog offers, the labels, and the digest that is
// checked only when an analysis is about to use a model.

#include "common/testfiles.h"
#include "tracking/custommodels.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Studio;

namespace {

// Thirty-two lower-case hexadecimal digits, the form of id that references() shows to be accepted.
// The tests derive their malformed ids from it by changing case, cutting a digit or adding one.
const QString kId = QStringLiteral("0123456789abcdef0123456789abcdef");
// The bytes need not be a usable network: these tests only load manifests, list them and compare
// digests, and never run a model.
const QByteArray kNetwork("not really a network");

// A manifest that loads as it stands, so a test that changes one key knows what caused a refusal.
// The digest is computed from kNetwork, and toHex() writes it in lower case, which digest() relies
// on. "trainedOn" is an extra key: references() compares the whole loaded object, so it has to
// survive loading.
QJsonObject manifest(const QString& name = QStringLiteral("ロゴ"))
{
    return QJsonObject{
        {"format", "vornhelm-model/1"},
        {"architecture", "yolo26"},
        {"file", "model.onnx"},
        {"labels", QJsonArray{"logo", "sign"}},
        {"input_size", 640},
        {"sha256", QString::fromLatin1(QCryptographicHash::hash(kNetwork, QCryptographicHash::Sha256).toHex())},
        {"name", name},
        {"trainedOn", "elsewhere"},
    };
}

} // namespace

// Qt Test calls init() before and cleanup() after every test function, and again for each row of a
// _data function, so no test sees another's models.
class TestCustomModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void libraryFolder();
    void references_data();
    void references();
    void manifests_data();
    void manifests();
    void manifestSize();
    void links();
    void digest();
    void list();
    void labels();

private:
    // A model folder named id with this manifest text and a network file.
    void addModel(const QString& id, const QByteArray& manifestText, bool network = true);
    // Goes through QJsonDocument, so it can only write well-formed JSON; tests of broken or padded
    // text call the byte overload instead.
    void addModel(const QString& id, const QJsonObject& object) { addModel(id, QJsonDocument(object).toJson()); }

    // Held by pointer so that init() can replace it; destroying the old QTemporaryDir also deletes
    // its folder from disk.
    std::unique_ptr<QTemporaryDir> library;
};

void TestCustomModels::init()
{
    library = std::make_unique<QTemporaryDir>();
    QVERIFY(library->isValid());
    qputenv("VORNHELM_MODEL_LIBRARY", library->path().toUtf8());
}

void TestCustomModels::cleanup()
{
    qunsetenv("VORNHELM_MODEL_LIBRARY");
}

// Calling this again for the same id rewrites the manifest in place. With network false no network
// file is written, but one already there stays. A failed QVERIFY returns from this helper only;
// the calling test is marked as failed yet runs on.
void TestCustomModels::addModel(const QString& id, const QByteArray& manifestText, bool network)
{
    const QString folder = library->filePath(id);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(fixtures::writeAll(folder + "/model.json", manifestText));
    if (network)
        QVERIFY(fixtures::writeAll(folder + "/model.onnx", kNetwork));
}

// The variable replaces the default folder; the default is under the
// generic data folder, which is never consulted while the variable is set.
void TestCustomModels::libraryFolder()
{
    QCOMPARE(modelLibraryDir(), library->path());
    const QString standard =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Vornhelm/Models");
    // A complete model goes into the default folder, so the empty results below come from where
    // the library looks and not from a faulty model. The same model is found once the variable is
    // empty.
    QVERIFY(QDir().mkpath(standard + "/" + kId));
    QVERIFY(fixtures::writeAll(standard + "/" + kId + "/model.json", QJsonDocument(manifest()).toJson()));
    QVERIFY(fixtures::writeAll(standard + "/" + kId + "/model.onnx", kNetwork));
    QVERIFY(customModelList().isEmpty());
    QVERIFY(loadCustomModel("custom:" + kId, false).isEmpty());

    // The variable is now set but empty, which has to count the same as not being set.
    qputenv("VORNHELM_MODEL_LIBRARY", QByteArray());
    QCOMPARE(modelLibraryDir(), standard);
    QCOMPARE(customModelList().size(), 1);
    QVERIFY(QDir(standard).removeRecursively());
}

void TestCustomModels::references_data()
{
    // Each refused row departs from the valid reference in one respect: digit case, length, prefix
    // or a path inside the id.
    QTest::addColumn<QString>("reference");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("valid") << "custom:" + kId << true;
    QTest::newRow("upper-case digits") << "custom:" + kId.toUpper() << false;
    QTest::newRow("31 digits") << "custom:" + kId.left(31) << false;
    QTest::newRow("33 digits") << "custom:" + kId + "0" << false;
    QTest::newRow("capital prefix") << "Custom:" + kId << false;
    QTest::newRow("no prefix") << kId << false;
    QTest::newRow("path in the id") << "custom:../" + kId << false;
}

void TestCustomModels::references()
{
    QFETCH(QString, reference);
    QFETCH(bool, loaded);
    addModel(kId, manifest());
    // The same model is also stored under the upper-case id, so that row is refused for the form
    // of its reference and not because its folder is absent.
    QDir().mkpath(library->filePath(kId.toUpper()));
    QFile::copy(library->filePath(kId + "/model.json"), library->filePath(kId.toUpper() + "/model.json"));
    QFile::copy(library->filePath(kId + "/model.onnx"), library->filePath(kId.toUpper() + "/model.onnx"));
    const QJsonObject model = loadCustomModel(reference, true);
    QCOMPARE(!model.isEmpty(), loaded);
    if (loaded) {
        // The loaded object is the manifest unchanged plus "path", the full path of the network
        // file inside the library.
        QJsonObject expected = manifest();
        expected["path"] = library->filePath(kId + "/model.onnx");
        QCOMPARE(model, expected);
    }
}

void TestCustomModels::manifests_data()
{
    // Each row replaces one key of the valid manifest, so the outcome depends on that value alone.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("loaded");
    // Rows with 1000 and 1001 entries sit on either side of the upper limit on labels; the empty
    // array further down tests the lower one.
    QJsonArray thousand;
    for (int i = 0; i < 1000; ++i)
        thousand.append(QStringLiteral("class %1").arg(i));
    QJsonArray thousandOne = thousand;
    thousandOne.append("one more");
    QTest::newRow("yolo26-seg") << "architecture" << QJsonValue("yolo26-seg") << true;
    QTest::newRow("rfdetr-seg") << "architecture" << QJsonValue("rfdetr-seg") << true;
    QTest::newRow("architecture in capitals") << "architecture" << QJsonValue("YOLO26") << false;
    QTest::newRow("other format version") << "format" << QJsonValue("vornhelm-model/2") << false;
    QTest::newRow("other file") << "file" << QJsonValue("other.onnx") << false;
    // The accepted sizes are whole numbers from 128 to 1536 inclusive: 127 and 1537 fall just
    // outside, and 640.5 is in range but not whole.
    QTest::newRow("input 127") << "input_size" << QJsonValue(127) << false;
    QTest::newRow("input 128") << "input_size" << QJsonValue(128) << true;
    QTest::newRow("input 1536") << "input_size" << QJsonValue(1536) << true;
    QTest::newRow("input 1537") << "input_size" << QJsonValue(1537) << false;
    QTest::newRow("input 640.5") << "input_size" << QJsonValue(640.5) << false;
    QTest::newRow("1000 labels") << "labels" << QJsonValue(thousand) << true;
    QTest::newRow("1001 labels") << "labels" << QJsonValue(thousandOne) << false;
    QTest::newRow("no labels") << "labels" << QJsonValue(QJsonArray()) << false;
    QTest::newRow("label of 100") << "labels" << QJsonValue(QJsonArray{QString(100, 'a')}) << true;
    QTest::newRow("label of 101") << "labels" << QJsonValue(QJsonArray{QString(101, 'a')}) << false;
    QTest::newRow("empty label") << "labels" << QJsonValue(QJsonArray{"a", ""}) << false;
    QTest::newRow("number label") << "labels" << QJsonValue(QJsonArray{"a", 3}) << false;
    // "00" cannot match the network, yet the model loads, because manifests() passes false for the
    // digest check.
    QTest::newRow("digest not checked here") << "sha256" << QJsonValue("00") << true;
}

void TestCustomModels::manifests()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(bool, loaded);
    QJsonObject object = manifest();
    object[key] = value;
    addModel(kId, object);
    // Loading by reference and listing must agree on each manifest, so the dialog never offers one
    // that the loader refuses on these grounds.
    QCOMPARE(!loadCustomModel("custom:" + kId, false).isEmpty(), loaded);
    QCOMPARE(customModelList().size(), loaded ? 1 : 0);
}

void TestCustomModels::manifestSize()
{
    QByteArray text = QJsonDocument(manifest()).toJson(QJsonDocument::Compact);
    // Pads the manifest to exactly 1048576 bytes. Spaces after the closing brace are legal JSON,
    // so size is the only thing tested: this text loads, and one more space, 1048577 bytes, is
    // refused.
    text.append(QByteArray(1048576 - text.size(), ' '));
    addModel(kId, text);
    QVERIFY(!loadCustomModel("custom:" + kId, false).isEmpty());
    addModel(kId, text + " ");
    QVERIFY(loadCustomModel("custom:" + kId, false).isEmpty());
    addModel(kId, "{ not json");
    QVERIFY(loadCustomModel("custom:" + kId, false).isEmpty());
}

// A model folder or network file that is a link is refused: it could name
// any file of the machine.
void TestCustomModels::links()
{
    // The link's target is a complete, valid model outside the library, which leaves the link
    // itself as the only ground for refusal.
    QTemporaryDir elsewhere;
    QVERIFY(fixtures::writeAll(elsewhere.filePath("model.json"), QJsonDocument(manifest()).toJson()));
    QVERIFY(fixtures::writeAll(elsewhere.filePath("model.onnx"), kNetwork));
    QVERIFY(QFile::link(elsewhere.path(), library->filePath(kId)));
    QVERIFY(loadCustomModel("custom:" + kId, false).isEmpty());
    QVERIFY(customModelList().isEmpty());

    const QString other = QStringLiteral("fedcba9876543210fedcba9876543210");
    // Here the folder is real and only the network file is a link. The network is left out first
    // because QFile::link() fails when the name already exists.
    addModel(other, QJsonDocument(manifest()).toJson(), false);
    QVERIFY(QFile::link(elsewhere.filePath("model.onnx"), library->filePath(other + "/model.onnx")));
    QVERIFY(loadCustomModel("custom:" + other, false).isEmpty());

    // a folder without its network file is not listed
    QVERIFY(QFile::remove(library->filePath(other + "/model.onnx")));
    // The linked folder from the first half is still in the library, so the empty list covers both
    // it and the folder that lacks a network.
    QVERIFY(customModelList().isEmpty());
}

void TestCustomModels::digest()
{
    addModel(kId, manifest());
    QVERIFY(!loadCustomModel("custom:" + kId, true).isEmpty());

    // listed and labelled with an upper-case digest, refused for an analysis
    QJsonObject upper = manifest();
    // Only the case of the digits changes, so the digest still names the same bytes; the check
    // nevertheless accepts lower case only.
    upper["sha256"] = upper.value("sha256").toString().toUpper();
    addModel(kId, upper);
    QCOMPARE(customModelList().size(), 1);
    QCOMPARE(customModelLabels("custom:" + kId), QStringList({"logo", "sign"}));
    QVERIFY(loadCustomModel("custom:" + kId, true).isEmpty());

    // a network file changed since registration
    addModel(kId, manifest());
    // The valid manifest is restored first, so the mismatch comes from the network's new bytes
    // alone. Loading without the check still succeeds, since nothing then compares the contents.
    QVERIFY(fixtures::writeAll(library->filePath(kId + "/model.onnx"), "changed"));
    QVERIFY(!loadCustomModel("custom:" + kId, false).isEmpty());
    QVERIFY(loadCustomModel("custom:" + kId, true).isEmpty());
}

void TestCustomModels::list()
{
    QVERIFY(customModelList().isEmpty());
    // The higher id is added first, so the expected order, 00…, 11…, ff…, shows that the list is
    // sorted by id and not by creation.
    const QString second = QStringLiteral("ffffffffffffffffffffffffffffffff");
    const QString first = QStringLiteral("00000000000000000000000000000000");
    QJsonObject outline = manifest(QStringLiteral("看板"));
    outline["architecture"] = "rfdetr-seg";
    addModel(second, manifest());
    addModel(first, outline);
    // This manifest is valid but the folder name is not an id, so four folders give three entries.
    addModel(QStringLiteral("not-a-model-id"), manifest());
    QJsonObject nameless = manifest();
    nameless.remove("name");
    addModel(QStringLiteral("11111111111111111111111111111111"), nameless);

    const QVariantList models = customModelList();
    QCOMPARE(models.size(), 3);
    QCOMPARE(models.at(0).toMap(), (QVariantMap{{"value", "custom:" + first},
                                                {"label", "学習済み: 看板 · 輪郭"},
                                                {"text", "学習済み: 看板 · 輪郭"},
                                                {"architecture", "rfdetr-seg"}}));
    // A model without a name is still listed. Its name is taken as empty, which leaves two spaces
    // between the colon and the dot; the ending differs from the first entry's because the
    // architecture is "yolo26" and not "rfdetr-seg".
    QCOMPARE(models.at(1).toMap().value("label").toString(), QString("学習済み:  · 四角"));
    QCOMPARE(models.at(2).toMap().value("value").toString(), "custom:" + second);
    QCOMPARE(models.at(2).toMap().value("text").toString(), QString("学習済み: ロゴ · 四角"));

    // a missing library is an empty list
    qputenv("VORNHELM_MODEL_LIBRARY", library->filePath("missing").toUtf8());
    QVERIFY(customModelList().isEmpty());
}

// Labels come back in manifest order. A malformed id, or a name without the "custom:" prefix,
// gives an empty list.
void TestCustomModels::labels()
{
    addModel(kId, manifest());
    QCOMPARE(customModelLabels("custom:" + kId), QStringList({"logo", "sign"}));
    QVERIFY(customModelLabels("custom:" + kId.left(31)).isEmpty());
    QVERIFY(customModelLabels("yolo26").isEmpty());
}

// The test class is declared in this source file, so the moc output has to be included after it
// for its slots to be found.
QTEST_MAIN(TestCustomModels)
#include "tst_custommodels.moc"
