import QtQuick
import Qt.labs.platform as Platform

// The media-task dialogs of the main window: the recovery of autosaves, missing
// media and the new place of an asset's file, the source monitor, and the
// retiming, stabilisation and scene detection of the selected clip.
Item {
    id: workflow

    // While any of them shows, the main window's single-key shortcuts are off.
    readonly property bool showing: recovery.visible || missing.visible || replacement.visible
                                    || source.visible || retime.visible || stabilize.visible || scenes.visible

    function openRecoveries() {
        recovery.open()
    }
    function openMissing() {
        missing.open()
    }
    // Each clip dialog keeps the clip it was opened for.
    function openRetime() {
        if (studio.selectedId === "")
            return
        retime.clipId = studio.selectedId
        retime.open()
    }
    function openStabilize() {
        if (studio.selectedId === "")
            return
        stabilize.clipId = studio.selectedId
        stabilize.open()
    }
    function openScenes() {
        if (studio.selectedId === "")
            return
        scenes.clipId = studio.selectedId
        scenes.open()
    }
    function openSource(assetId) {
        source.show(assetId)
    }
    function replaceAsset(assetId) {
        replacement.assetId = assetId
        replacement.open()
    }
    // What the replacement file dialog does with the file the user chose.
    function relinkChosen(url) {
        return studio.replaceAssetFile(replacement.assetId, url.toString())
    }

    RecoveryDialog {
        id: recovery
    }

    MissingMediaDialog {
        id: missing
        onRelinkRequested: (assetId) => workflow.replaceAsset(assetId)
    }

    StudioFileDialog {
        id: replacement
        objectName: "replacementDialog"
        kind: "media"
        property string assetId: ""
        title: "素材の新しい場所を選択"
        fileMode: Platform.FileDialog.OpenFile
        onAccepted: workflow.relinkChosen(file)
    }

    SourceMonitor {
        id: source
    }

    RetimeDialog {
        id: retime
    }

    StabilizeDialog {
        id: stabilize
    }

    ScenesDialog {
        id: scenes
    }
}
