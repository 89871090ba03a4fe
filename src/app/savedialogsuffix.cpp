#include "app/savedialogsuffix.h"

#include <QEvent>
#include <QFileDialog>
#include <QRegularExpression>

namespace Studio {
namespace {

// The first extension of a name filter such as "EDL（CMX3600） (*.edl)"; empty
// for "*" or a filter without one.
QString firstExtension(const QString& filter)
{
    static const QRegularExpression pattern(QStringLiteral("\\(\\s*\\*\\.([^\\s)*]+)"));
    return pattern.match(filter).captured(1);
}

const char* const kFollowing = "studioSuffixFollowsFilter";

} // namespace

SaveDialogSuffix::SaveDialogSuffix(QObject* parent)
    : QObject(parent)
{
}

bool SaveDialogSuffix::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Show)
        return false;
    auto* dialog = qobject_cast<QFileDialog*>(watched);
    if (!dialog || dialog->property(kFollowing).toBool())
        return false;
    dialog->setProperty(kFollowing, true);
    // The dialog sends the signal, so it is alive in the handler and its end
    // drops the connection.
    connect(dialog, &QFileDialog::filterSelected, this, [dialog](const QString& filter) {
        if (dialog->acceptMode() != QFileDialog::AcceptSave || dialog->defaultSuffix().isEmpty())
            return;
        const QString extension = firstExtension(filter);
        if (!extension.isEmpty())
            dialog->setDefaultSuffix(extension);
    });
    return false;
}

} // namespace Studio
