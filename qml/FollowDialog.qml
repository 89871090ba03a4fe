import QtQuick

// pending: following a motion track; until it is built the dialog opens and says so.
PendingDialog {
    title: "トラッキングに追従"

    function showFor(clipId) {
        open()
    }
}
