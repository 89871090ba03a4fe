#include "media/pluginregistry.h"

#include <QMutexLocker>
#include <QStandardPaths>

namespace Studio {

PluginRegistry& PluginRegistry::instance()
{
    // Never destroyed before exit: the compositor may ask while shutting down.
    static PluginRegistry* registry = new PluginRegistry;
    return *registry;
}

QVariantList PluginRegistry::plugins()
{
    QMutexLocker lock(&mutex);
    if (!loaded)
        scan();
    // pending: one map per loaded plugin; none are loaded yet
    return {};
}

QString PluginRegistry::shaderUrl(const QString& id)
{
    QMutexLocker lock(&mutex);
    if (!loaded)
        scan();
    // pending: the compiled shader of a loaded plugin; none are loaded yet
    Q_UNUSED(id);
    return {};
}

void PluginRegistry::reload()
{
    QMutexLocker lock(&mutex);
    scan();
}

void PluginRegistry::scan()
{
    // pending: listing ":/plugins" and the user plugin folder, reading and
    // checking each manifest and baking its shader into the cache
    order.clear();
    loaded = true;
}

QString userPluginFolder()
{
    const QString folder = qEnvironmentVariable("STUDIO_PLUGIN_DIR");
    if (!folder.isEmpty())
        return folder;
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/plugins");
}

} // namespace Studio
