#pragma once

#include <QColor>
#include <QFileSystemWatcher>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

namespace Vornhelm {

// Colours, text styles and logos shared across projects, and with the image
// editor, in one folder outside every project: "library.json" and "logos/".
// Every entry is checked when it is read or added; the file is written whole
// and atomically, and changes the other program makes are followed on disk.
//
// The other program writes the same file without a lock, so every change here
// first reads the file again and applies itself to what is there: an entry
// written outside and not yet reloaded is never lost, and a removal or rename
// whose entry has moved meanwhile is refused. Invokables report only through
// their result.
class SharedLibrary : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList colors READ colors NOTIFY changed)
    Q_PROPERTY(QVariantList textStyles READ textStyles NOTIFY changed)
    Q_PROPERTY(QVariantList logos READ logos NOTIFY changed)
    Q_PROPERTY(QString folder READ folder CONSTANT)
public:
    explicit SharedLibrary(QObject* parent = nullptr);
    ~SharedLibrary() override;

    Q_INVOKABLE bool addColor(QString name, QColor color);
    Q_INVOKABLE bool addTextStyle(QVariantMap style);
    Q_INVOKABLE bool addLogoFile(QString name, QString file);
    Q_INVOKABLE bool addLogo(QString name, QImage image);
    // kind is "colors", "textStyles" or "logos".
    Q_INVOKABLE bool remove(QString kind, int index);
    Q_INVOKABLE bool rename(QString kind, int index, QString name);

    QVariantList colors() const;
    QVariantList textStyles() const;
    // Each logo with "path" and "url" of its picture added.
    QVariantList logos() const;
    // VORNHELM_LIBRARY_DIR when set, else the generic data folder + "/Vornhelm/library".
    QString folder() const { return libraryFolder; }

    // Reads the file again, keeping the entries that pass their rules; emits
    // changed when that differs from what was held.
    void load();
    // Follows the file and the folder (again, after the file was replaced).
    void watch();

Q_SIGNALS:
    void changed();

private:
    // Writes content with list under kind; on failure reloads from disk.
    bool store(const QString& kind, const QJsonArray& list);
    // The list of kind as the file holds it now, into list, when the entry at
    // index is still the one shown; false when the other program has changed it.
    bool currentList(const QString& kind, int index, QJsonArray* list);
    QString libraryFile() const;
    QString logoFolder() const;

    QString libraryFolder;
    QJsonObject content;
    QFileSystemWatcher watcher;
    QTimer reloadTimer;
};

} // namespace Vornhelm
