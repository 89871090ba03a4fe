import QtQuick
import QtQuick.Controls

// What a panel whose feature is not built yet shows: its heading and one line
// saying so. It fills its parent.
Item {
    property string heading: ""

    anchors.fill: parent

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
