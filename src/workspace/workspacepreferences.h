#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <map>

namespace Vornhelm {
class WorkspacePreferences;
}

namespace Studio {

// Fills the table of the editor's 53 default shortcut keys with their labels.
void registerDefaultShortcuts(Vornhelm::WorkspacePreferences& preferences);

} // namespace Studio

namespace Vornhelm {

// Keyboard shortcuts the user reassigned and named window layouts, kept in the
// settings store under "pro/". A shortcut is known by its default key sequence
// (portable text); a layout is an opaque map the window fills and applies.
// Nothing is cached: every call opens the settings store anew. A refused
// change leaves the store and the revision as they were, says why in
// lastError and still emits changed.
class WorkspacePreferences : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int revision READ revisionValue NOTIFY changed)
    Q_PROPERTY(QVariantList shortcuts READ shortcutList NOTIFY changed)
    Q_PROPERTY(QStringList layouts READ layoutNames NOTIFY changed)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY changed)

public:
    using QObject::QObject;
    ~WorkspacePreferences() override;

    // The user's key sequence for a default key, or the default itself when
    // nothing is stored; an empty text when the user removed the key.
    Q_INVOKABLE QString shortcut(QString original) const;
    Q_INVOKABLE bool setShortcut(QString original, QString replacement);
    Q_INVOKABLE void resetShortcuts();
    Q_INVOKABLE bool saveLayout(QString name, QVariantMap state);
    Q_INVOKABLE QVariantMap loadLayout(QString name) const;
    Q_INVOKABLE void deleteLayout(QString name);

    // 1 to 60 code units, not blank, without "/", "\" or NUL; kept untrimmed.
    static bool isValidLayoutName(const QString& name);

    int revisionValue() const { return revision; }
    QVariantList shortcutList() const;
    QStringList layoutNames() const;
    QString lastErrorText() const { return lastError; }
    // Default key to label, in the order of the default keys.
    const std::map<QString, QString>& labels() const { return shortcutLabels; }

Q_SIGNALS:
    void changed();

private:
    friend void Studio::registerDefaultShortcuts(WorkspacePreferences& preferences);

    bool refuse(const QString& message);
    void succeed();

    std::map<QString, QString> shortcutLabels;
    int revision = 0;
    QString lastError;
};

} // namespace Vornhelm
