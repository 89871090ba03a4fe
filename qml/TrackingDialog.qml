import QtQuick

// pending: motion tracking and object removal; until they are built the
// dialog opens and says so.
PendingDialog {
    title: "トラッキング"

    // Tracking of a clip, or the removal of an object from it.
    function showFor(clipId) {
        open()
    }
    function showRemoval(clipId) {
        open()
    }
}
