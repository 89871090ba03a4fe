import QtQuick
import QtQuick.Controls

// pending: the expression editor of a clip's parameters; until it is built the
// dialog opens, says so and changes nothing.
PendingDialog {
    title: "数式でアニメーション"

    // Opens for the selected clip.
    function showForSelection() {
        open()
    }
}
