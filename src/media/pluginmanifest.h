#pragma once

// An effect plugin's record and the rules of its manifest "plugin.json".
// Pure: no QObject, no files.

#include <QByteArray>
#include <QJsonArray>
#include <QString>

namespace Studio {

// One plugin of the registry.
struct EffectPlugin {
    QString id;
    QString name;         // at most 40 characters
    QString description;  // at most 200 characters
    QString folder;
    QString shaderUrl;    // local-file URL of the baked shader; empty when unusable
    QString error;        // why the shader is unusable; empty when usable
    QJsonArray params;    // up to 8 {"key", "label", "min", "max", "default"}
    bool builtin = false;
};

// The largest manifest and shader source a plugin folder may hold, in bytes.
constexpr qint64 kMaxPluginManifestBytes = 65536;
constexpr qint64 kMaxPluginShaderBytes = 262144;

// Reads a manifest into the id, name, description and params of plugin; on the
// first fault writes its message into error and returns false.
bool parsePluginManifest(const QByteArray& json, EffectPlugin* plugin, QString* error);

} // namespace Studio
