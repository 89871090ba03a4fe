#pragma once

// Detection models trained elsewhere and registered in the user's model
// library: one folder per model, named by its id, holding "model.json" and
// "model.onnx". Reads files only.

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace Studio {

// VORNHELM_MODEL_LIBRARY when set and not empty, else the generic data
// folder followed by "/Vornhelm/Models".
QString modelLibraryDir();

// The manifest of "custom:" + id with "path" set to its "model.onnx", or an
// empty object when the reference, the folder, the manifest or the network
// file is refused; with verifyDigest the file's SHA-256 must equal the
// manifest's "sha256" as lower-case hexadecimal.
QJsonObject loadCustomModel(const QString& model, bool verifyDigest);

// The loadable models of the library, by folder name:
// {value "custom:" + id, label, text, architecture}. Never reads a network file.
QVariantList customModelList();

// The class labels of a loadable model, in class order; empty when refused.
QStringList customModelLabels(const QString& model);

} // namespace Studio
