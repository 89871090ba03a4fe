import QtQuick

// pending: privacy regions; until they are built the dialog opens and says so.
PendingDialog {
    title: "モザイク・ぼかし"

    function showFor(clipId) {
        open()
    }
}
