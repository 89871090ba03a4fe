#pragma once

#include "media/pluginmanifest.h"

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace Studio {

// The process-wide table of effect plugins: the ones built into the program
// (":/plugins") and the ones in the user's plugin folder. One mutex guards the
// table and every scan, shader baking included; the first call of any
// operation scans, later ones use the table until reload.
class PluginRegistry
{
public:
    static PluginRegistry& instance();

    PluginRegistry(const PluginRegistry&) = delete;
    PluginRegistry& operator=(const PluginRegistry&) = delete;

    // One map per plugin in scan order ("id", "name", "description",
    // "builtin", "params", "error"), also for plugins whose shader failed.
    QVariantList plugins();
    // The baked shader's local-file URL; empty for an unknown or unusable plugin.
    QString shaderUrl(const QString& id);
    // A full scan.
    void reload();

private:
    PluginRegistry() = default;
    void scan();
    void loadFolder(const QString& folder, bool builtin);

    QMutex mutex;
    bool loaded = false;
    QStringList order;
    QHash<QString, EffectPlugin> table;
};

// STUDIO_PLUGIN_DIR when set and not empty, else "plugins" in the
// application's local data folder.
QString userPluginFolder();

// Where baked plugin shaders are kept: "plugin-shaders" in the application's
// cache folder. A source's file is named by its id and the hash of its bytes,
// so an edited source gets a new file and an unchanged one is never baked again.
QString pluginShaderCacheFolder();

} // namespace Studio
