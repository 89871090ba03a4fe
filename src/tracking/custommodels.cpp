/*
 * Reads trained detection models from a library folder in which each model has a folder named by
 * its id, holding a manifest and a network file. loadCustomModel is the gate: it checks the id,
 * the folder, the manifest and the network in that order, and answers with an empty object when
 * one of them fails. The list and the label lookup both go through it, so they offer nothing that
 * it refuses. Hashing the network is left to the caller's choice.
 */
#include "tracking/custommodels.h"

#include "document/jsonread.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

namespace Studio {
namespace {

constexpr qint64 kMaxManifestBytes = 1048576;
constexpr int kMaxLabels = 1000;
constexpr int kMaxLabelLength = 100;
const QLatin1String kPrefix("custom:");

bool acceptedManifest(const QJsonObject& manifest)
{
    const QString architecture = json::readText(manifest.value("architecture"));
    const QJsonArray labels = json::readList(manifest.value("labels"));
    // A missing size reads as 0 and so fails the lower bound of 128.
    const int inputSize = json::readInt(manifest.value("input_size"), 0);
    if (manifest.value("format") != QJsonValue(QStringLiteral("vornhelm-model/1"))
        || (architecture != QLatin1String("yolo26") && architecture != QLatin1String("yolo26-seg")
            && architecture != QLatin1String("rfdetr-seg"))
        || manifest.value("file") != QJsonValue(QStringLiteral("model.onnx")) || labels.isEmpty()
        || labels.size() > kMaxLabels || inputSize < 128 || inputSize > 1536)
        return false;
    return std::all_of(labels.begin(), labels.end(), [](const QJsonValue& label) {
        return label.isString() && !label.toString().isEmpty() && label.toString().size() <= kMaxLabelLength;
    });
}

bool digestMatches(const QString& path, const QString& expected)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return false;
    // toHex writes lowercase digits, so a manifest with an uppercase digest doesn't match.
    return QString::fromLatin1(hash.result().toHex()) == expected;
}

} // namespace

// The environment variable, when set and not empty, replaces the default folder entirely.
QString modelLibraryDir()
{
    const QString chosen = qEnvironmentVariable("VORNHELM_MODEL_LIBRARY");
    if (!chosen.isEmpty())
        return chosen;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Vornhelm/Models");
}

QJsonObject loadCustomModel(const QString& model, bool verifyDigest)
{
    static const QRegularExpression idPattern(QStringLiteral("^[a-f0-9]{32}$"));
    if (!model.startsWith(kPrefix))
        return {};
    const QString id = model.mid(kPrefix.size());
    // The id becomes part of a path below, and the pattern leaves no room for slashes or dots that
    // could lead out of the library.
    if (!idPattern.match(id).hasMatch())
        return {};
    // A link could lead the analysis to any file of the machine.
    const QString folder = modelLibraryDir() + QLatin1Char('/') + id;
    if (QFileInfo(folder).isSymLink())
        return {};

    QFile manifestFile(folder + QStringLiteral("/model.json"));
    if (!manifestFile.open(QIODevice::ReadOnly) || manifestFile.size() > kMaxManifestBytes)
        return {};
    // Asks for one byte more than allowed, so a file that has grown since the size test is still
    // noticed.
    const QByteArray content = manifestFile.read(kMaxManifestBytes + 1);
    if (content.size() > kMaxManifestBytes)
        return {};
    // Broken JSON gives an empty object, which acceptedManifest refuses for its missing format.
    QJsonObject manifest = QJsonDocument::fromJson(content).object();
    if (!acceptedManifest(manifest))
        return {};

    const QFileInfo network(folder + QStringLiteral("/model.onnx"));
    // The link test on the folder doesn't cover the files inside it, so the network is tested on
    // its own.
    if (network.isSymLink() || !network.exists())
        return {};
    // Hashing reads the whole network file, which is why listing models and reading labels pass
    // false.
    if (verifyDigest && !digestMatches(network.filePath(), json::readText(manifest.value("sha256"))))
        return {};
    // Replaces a "path" that the manifest may bring along, so callers get the file that was
    // checked here.
    manifest["path"] = network.absoluteFilePath();
    return manifest;
}

QVariantList customModelList()
{
    QStringList names = QDir(modelLibraryDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    // Folder names are ids, so the order is by id and not by the model's displayed name.
    std::sort(names.begin(), names.end());
    QVariantList models;
    for (const QString& name : names) {
        // Folders that are no valid model come back empty and are left out, so other content in
        // the library does no harm to the list.
        const QJsonObject manifest = loadCustomModel(kPrefix + name, false);
        if (manifest.isEmpty())
            continue;
        const QString architecture = json::readText(manifest.value("architecture"));
        const QString text = QStringLiteral("学習済み: ") + json::readText(manifest.value("name"))
                             + QStringLiteral(" · ")
                             + (architecture == QLatin1String("yolo26") ? QStringLiteral("四角") : QStringLiteral("輪郭"));
        models.append(QVariantMap{{QStringLiteral("value"), QString(kPrefix + name)},
                                  {QStringLiteral("label"), text},
                                  {QStringLiteral("text"), text},
                                  {QStringLiteral("architecture"), architecture}});
    }
    return models;
}

// Labels keep the manifest's order, so a position in the result is the position there. A model
// that can't be loaded gives an empty list.
QStringList customModelLabels(const QString& model)
{
    QStringList labels;
    for (const QJsonValue& label : json::readList(loadCustomModel(model, false).value("labels")))
        labels.append(label.toString());
    return labels;
}

} // namespace Studio
