#pragma once

#include <QObject>

namespace Studio {

// Makes the default suffix of Qt's widget save dialogs follow the file type
// the user chooses, as desktop dialogs do: a dialog that opened with "xml" for
// its first type adds "edl" to a typed name once the EDL type is chosen. The
// dialog copies its suffix when it opens, so a later change on the QML side
// would not reach it. Watches the application's dialogs as they show.
class SaveDialogSuffix : public QObject
{
public:
    explicit SaveDialogSuffix(QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace Studio
