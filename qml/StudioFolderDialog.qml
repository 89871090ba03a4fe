import QtQuick
import Qt.labs.platform as Platform

// Every folder dialog of the editor, as StudioFileDialog does for files: the
// desktop's own dialog or Qt's widget dialog, opening in the folder last used
// for its kind and remembering the chosen folder. The choice is `folder`.
Platform.FolderDialog {
    id: picker

    // "media", "project", "export" ... as for StudioFileDialog.
    property string kind: "export"
    // What answers for the folders: the project, unless the dialog's owner hands another.
    property var folders: studio
    // A folder to open in before the remembered one, when the dialog's owner
    // knows a better one (the current value of the setting it changes).
    property url startFolder

    // Qt's widget dialog ignores a folder set before it is first made: the
    // folder is set again once it shows.
    function open() {
        const start = folders.dialogFolder(kind, startFolder)
        currentFolder = start
        visible = true
        currentFolder = start
    }

    onAccepted: folders.rememberDialogFolder(kind, folder, true)
}
