#pragma once

#include <QObject>
#include <QString>

#include <map>

namespace Vornhelm {

// Keyboard shortcuts the user reassigned and named window layouts, kept in the
// settings store under "pro/".
class WorkspacePreferences : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int revision READ revisionValue NOTIFY changed)

public:
    using QObject::QObject;

    int revisionValue() const { return revision; }

    // Default key (portable text) to the label shown to the user.
    std::map<QString, QString> shortcutLabels;
    int revision = 0;
    QString lastError;
    // pending: shortcut lookups and changes, layouts

Q_SIGNALS:
    void changed();
};

} // namespace Vornhelm

namespace Studio {

// Fills the table of the editor's 53 default shortcut keys with their labels.
void registerDefaultShortcuts(Vornhelm::WorkspacePreferences& preferences);

} // namespace Studio
