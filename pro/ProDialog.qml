import QtQuick
import QtQuick.Controls

// pending: the production dialog (save history and recovery, review, preflight
// and collect, workspace layouts and shortcuts); until it is built it opens,
// says so and changes nothing.
Dialog {
    id: dialog

    required property var safety
    required property var backend
    property var preferences: backend ? backend.preferences : null
    property var captureLayout: function() { return ({}) }
    property var applyLayout: function(layout) {}
    property bool dirty: false
    property bool video: false
    property real position: 0
    property string reviewContext: ""
    property var goToComment: function(comment) {}
    property var differences: []
    property var findings: []
    property var recoveryItems: []
    property string selectedVersion: ""
    property string statusMessage: ""

    title: "制作管理"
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
