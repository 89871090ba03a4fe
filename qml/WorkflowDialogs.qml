import QtQuick

// The media-task dialogs of the main window: the recovery of autosaves, and the
// places of the missing-media, retiming, stabilisation, scene detection, source
// monitor and relink dialogs.
Item {
    id: workflow

    readonly property bool showing: recovery.visible || notBuilt.visible

    function openRecoveries() {
        recovery.open()
    }
    // pending: the media-task dialogs below; until they are built each opens a
    // dialog that says so.
    function openMissing() {
        notBuilt.title = "見つからない素材を再指定"
        notBuilt.open()
    }
    function openRetime() {
        notBuilt.title = "速度と時間の変更"
        notBuilt.open()
    }
    function openStabilize() {
        notBuilt.title = "手ぶれ補正"
        notBuilt.open()
    }
    function openScenes() {
        notBuilt.title = "シーンの切り替わりを検出"
        notBuilt.open()
    }
    function openSource(assetId) {
        notBuilt.title = "ソースモニター"
        notBuilt.open()
    }
    function replaceAsset(assetId) {
        notBuilt.title = "素材の場所を再指定"
        notBuilt.open()
    }

    RecoveryDialog {
        id: recovery
    }

    PendingDialog {
        id: notBuilt
        objectName: "workflowPending"
    }
}
