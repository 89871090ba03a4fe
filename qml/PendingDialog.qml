import QtQuick
import QtQuick.Controls

// The place of a dialog whose feature is not built yet: it opens, says so in
// one line and changes nothing.
Dialog {
    modal: true
    anchors.centerIn: Overlay.overlay
    width: 420
    standardButtons: Dialog.Close

    Label {
        width: parent.width
        wrapMode: Text.Wrap
        text: "この機能はまだ作られていません。"
    }
}
