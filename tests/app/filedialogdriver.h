#pragma once

// Qt's widget file dialog, the one the editor's file and folder dialogs show
// where the desktop offers none (as under the tests' X display), driven as the
// user drives it: its name field, its file list and its buttons.

#include <QAbstractItemModel>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

namespace windowtest {

// The widget file dialog on screen, or null when none shows within five seconds.
inline QFileDialog* shownFileDialog(int timeout = 5000)
{
    QFileDialog* found = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
            const QList<QWidget*> windows = QApplication::topLevelWidgets();
            for (QWidget* window : windows) {
                auto* dialog = qobject_cast<QFileDialog*>(window);
                if (dialog && dialog->isVisible())
                    found = dialog;
            }
            return found != nullptr;
        },
        timeout);
    if (!shown || !QTest::qWaitForWindowExposed(found))
        return nullptr;
    return found;
}

// The button of the dialog's own button box with this role: the accept button
// (open, save or choose) or the cancel button.
inline QPushButton* fileDialogButton(QFileDialog* dialog, QDialogButtonBox::ButtonRole role)
{
    auto* box = dialog ? dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")) : nullptr;
    if (!box)
        return nullptr;
    const QList<QAbstractButton*> buttons = box->buttons();
    for (QAbstractButton* button : buttons) {
        if (box->buttonRole(button) == role)
            return qobject_cast<QPushButton*>(button);
    }
    return nullptr;
}

// One click on a button of the dialog; false when it is missing or disabled.
[[nodiscard]] inline bool clickFileDialogButton(QFileDialog* dialog, QDialogButtonBox::ButtonRole role)
{
    QPushButton* button = fileDialogButton(dialog, role);
    if (!button || !button->isEnabled())
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

// One click on the dialog's cancel button, and the dialog gone within five
// seconds; false when the button is missing or the dialog stays.
[[nodiscard]] inline bool cancelFileDialog(QFileDialog* dialog)
{
    return clickFileDialogButton(dialog, QDialogButtonBox::RejectRole)
           && QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, 5000);
}

// Types into the dialog's name field what the user types there: a name, or a
// path (then Return enters a typed folder).
[[nodiscard]] inline bool typeFileName(QFileDialog* dialog, const QString& text)
{
    auto* field = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    if (!field)
        return false;
    // As a person types: into the focused field of the active dialog. Qt's
    // dialog deselects a folder its completion chose on the way only while
    // the field has the focus; without it the accept button stays "open".
    dialog->activateWindow();
    if (!QTest::qWaitForWindowActive(dialog))
        return false;
    field->setFocus();
    if (!QTest::qWaitFor([field] { return field->hasFocus(); }))
        return false;
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    return field->text() == text;
}

// Clicks the entries with these names in the dialog's file list, the first
// plainly and the others with Ctrl held, as several files are chosen together.
[[nodiscard]] inline bool chooseInFileList(QFileDialog* dialog, const QStringList& names)
{
    auto* list = dialog ? dialog->findChild<QListView*>(QStringLiteral("listView")) : nullptr;
    if (!list)
        return false;
    auto indexOf = [list](const QString& name) {
        QAbstractItemModel* model = list->model();
        for (int row = 0; row < model->rowCount(list->rootIndex()); ++row) {
            const QModelIndex index = model->index(row, 0, list->rootIndex());
            if (index.data().toString() == name)
                return index;
        }
        return QModelIndex();
    };
    for (int i = 0; i < names.size(); ++i) {
        QModelIndex index;
        if (!QTest::qWaitFor([&] { return (index = indexOf(names.at(i))).isValid(); }, 5000))
            return false;
        list->scrollTo(index);
        const QPoint at = list->visualRect(index).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, i == 0 ? Qt::NoModifier : Qt::ControlModifier, at);
    }
    return true;
}

} // namespace windowtest
