#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

namespace Vornhelm {

// Colours, text styles and logos shared across projects (and with the image
// editor) in one folder outside every project.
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

    QVariantList colors() const { return {}; }
    QVariantList textStyles() const { return {}; }
    QVariantList logos() const { return {}; }
    // VORNHELM_LIBRARY_DIR when set, else the generic data folder + "/Vornhelm/library".
    QString folder() const { return libraryFolder; }

Q_SIGNALS:
    void changed();

private:
    QString libraryFolder;
    // pending: reading and validating "library.json", the folder watcher, adding, removing and renaming entries
};

} // namespace Vornhelm
