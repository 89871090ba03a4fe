import QtQuick
import Qt.labs.platform as Platform

// Every file dialog of the editor: the desktop's own dialog where the desktop
// offers one, Qt's widget dialog otherwise. It opens in the folder last used
// for its kind of file (else the open project's folder, else the user's videos
// folder) and remembers the folder of what the user accepts, for that kind.
// The choice is `file` (or `files` when several may be chosen).
Platform.FileDialog {
    id: picker

    // "media", "project", "lut", "subtitles", "interchange", "export" or "templates".
    property string kind: "media"
    // What answers for the folders: the project, unless the dialog's owner hands another.
    property var folders: studio

    // Opens in the start folder of its kind. Set again once shown: Qt's widget
    // dialog reads the folder only as it is first made.
    function open() {
        const start = folders.dialogFolder(kind)
        folder = start
        visible = true
        folder = start
    }

    onAccepted: folders.rememberDialogFolder(kind, file, false)
}
