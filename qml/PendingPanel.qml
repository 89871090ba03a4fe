import QtQuick
import QtQuick.Controls

// The place of a panel whose feature is not built yet: its heading and one
// line saying so.
Rectangle {
    property string heading: ""

    color: "#131823"

    Label {
        x: 14
        y: 12
        text: parent.heading
        color: "#8b94a8"
        font.pixelSize: 12
        font.bold: true
    }

    Label {
        anchors.centerIn: parent
        width: parent.width - 28
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: "#6d768a"
        text: "この機能はまだ作られていません。"
    }
}
