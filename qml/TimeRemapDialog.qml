import QtQuick
import QtQuick.Controls

// pending: the time curve editor of a video or audio clip; until it is built
// the dialog opens, says so and changes nothing.
PendingDialog {
    title: "時間カーブ"

    // Opens for the selected clip.
    function showForSelection() {
        open()
    }
}
