#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace Studio {

// The process-wide table of effect plugins: the ones built into the program and
// the ones in the user's plugin folder. One mutex guards the table and every
// scan.
class PluginRegistry
{
public:
    static PluginRegistry& instance();

    PluginRegistry(const PluginRegistry&) = delete;
    PluginRegistry& operator=(const PluginRegistry&) = delete;

    // One map per plugin in scan order; scans first when nothing is loaded yet.
    QVariantList plugins();
    // The compiled shader's local-file URL; empty for an unknown or unusable plugin.
    QString shaderUrl(const QString& id);
    // A full scan.
    void reload();

private:
    PluginRegistry() = default;
    void scan();

    QMutex mutex;
    bool loaded = false;
    QStringList order;
    // pending: the plugin records (manifest, folder, shader URL, error)
};

// STUDIO_PLUGIN_DIR when set and not empty, else "plugins" in the
// application's local data folder.
QString userPluginFolder();

} // namespace Studio
