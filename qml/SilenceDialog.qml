import QtQuick

// pending: silence removal; until it is built the dialog opens and says so.
PendingDialog {
    title: "無音部分をカット"

    // The clip to cut silence from.
    function showFor(clipId) {
        open()
    }
}
