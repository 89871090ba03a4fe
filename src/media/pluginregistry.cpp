/*
 * Builds the table of effect plugins from two folder trees and turns each new or changed shader
 * source into a cache file on the way. The public calls take the mutex and run scan when needed;
 * scan empties the table and passes every sub-folder to loadFolder. The order list keeps the
 * sequence and the table the records, and both hold the same ids.
 */
#include "media/pluginregistry.h"

#include "media/shaderbaker.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QMutexLocker>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

namespace Studio {

namespace {

// The sub-folders of a folder by name, case-sensitive; none when it does not exist.
QStringList subFolders(const QString& path)
{
    QStringList names = QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // The order matters beyond display: of two folders with the same id, the first one loaded
    // wins.
    std::sort(names.begin(), names.end());
    return names;
}

// The whole file when it opens and holds at most limit bytes; false otherwise.
bool readLimited(const QString& path, qint64 limit, QByteArray* bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *bytes = file.read(limit + 1);
    // Asking for one byte more than the limit tells a full file from one too long without reading
    // the rest: at 65536, a file of 65536 bytes passes and one of 65537 fails.
    return bytes->size() <= limit;
}

// QSaveFile puts the file in place only on commit, so a failed write leaves no partial package
// under path. loadFolder relies on this, as it takes an existing file for a finished one.
bool writeAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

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
    QVariantList list;
    for (const QString& id : std::as_const(order)) {
        // Each id in the order list has its record, so this lookup never inserts an empty one.
        const EffectPlugin& plugin = table[id];
        list.append(QVariantMap{{"id", plugin.id},
                                {"name", plugin.name},
                                {"description", plugin.description},
                                {"builtin", plugin.builtin},
                                {"params", plugin.params.toVariantList()},
                                {"error", plugin.error}});
    }
    return list;
}

QString PluginRegistry::shaderUrl(const QString& id)
{
    QMutexLocker lock(&mutex);
    if (!loaded)
        scan();
    const auto found = table.constFind(id);
    return found == table.constEnd() ? QString() : found->shaderUrl;
}

void PluginRegistry::reload()
{
    QMutexLocker lock(&mutex);
    scan();
}

// The caller holds the mutex. It is not recursive, so calling plugins or shaderUrl from here would
// deadlock.
void PluginRegistry::scan()
{
    table.clear();
    order.clear();
    const QString builtins = QStringLiteral(":/plugins");
    // Built-in plugins load first, so a user plugin cannot take over one of their ids.
    for (const QString& name : subFolders(builtins))
        loadFolder(builtins + QLatin1Char('/') + name, true);
    const QString user = userPluginFolder();
    for (const QString& name : subFolders(user))
        loadFolder(user + QLatin1Char('/') + name, false);
    // Set even when no plugin was found, so an empty result is not scanned for again on every
    // call.
    loaded = true;
}

void PluginRegistry::loadFolder(const QString& folder, bool builtin)
{
    EffectPlugin plugin;
    QByteArray manifest;
    QString message;
    // Without a valid manifest there is no id to list, so the folder is left out. A file that
    // cannot be read leaves the message empty, and the warning then names just the folder.
    if (!readLimited(folder + QStringLiteral("/plugin.json"), kMaxPluginManifestBytes, &manifest)
        || !parsePluginManifest(manifest, &plugin, &message)) {
        if (!builtin)
            qWarning("plugin %s: %s", qUtf8Printable(folder), qUtf8Printable(message));
        return;
    }
    if (table.contains(plugin.id))
        return;
    plugin.folder = folder;
    plugin.builtin = builtin;

    QByteArray source;
    if (!readLimited(folder + QStringLiteral("/effect.frag"), kMaxPluginShaderBytes, &source)) {
        plugin.error = QStringLiteral("effect.frag を読み込めません");
    } else {
        // Sixteen hex digits, the first 64 bits of the hash, go into the file name.
        const QString digest =
            QString::fromLatin1(QCryptographicHash::hash(source, QCryptographicHash::Sha256).toHex().left(16));
        const QString cache = pluginShaderCacheFolder();
        const QString path = cache + QLatin1Char('/') + plugin.id + QLatin1Char('-') + digest + QStringLiteral(".qsb");
        // A cached package skips baking, which keeps later scans short.
        if (!QFileInfo::exists(path)) {
            QByteArray package;
            QString bakeError;
            if (!bakeShader(source, &package, &bakeError))
                plugin.error = QStringLiteral("シェーダーを変換できません：") + bakeError;
            else if (!QDir().mkpath(cache) || !writeAtomically(path, package))
                plugin.error = QStringLiteral("変換したシェーダーを保存できません");
        }
        if (plugin.error.isEmpty())
            plugin.shaderUrl = QUrl::fromLocalFile(path).toString();
    }
    // Also reached when the shader failed: the plugin stays listed with its error and an empty
    // URL.
    order.append(plugin.id);
    table.insert(plugin.id, plugin);
}

QString userPluginFolder()
{
    // Read on every scan, so a changed value takes effect at the next reload.
    const QString folder = qEnvironmentVariable("STUDIO_PLUGIN_DIR");
    if (!folder.isEmpty())
        return folder;
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/plugins");
}

QString pluginShaderCacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/plugin-shaders");
}

} // namespace Studio
