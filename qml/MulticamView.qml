import QtQuick
import QtQuick.Controls

// pending: the angle view of a multicam clip; until it is built there are no
// angles to show.
Rectangle {
    // The angles of the selected multicam clip; empty when there are none.
    property var angles: []

    color: "#0d1119"

    Label {
        anchors.centerIn: parent
        color: "#6d768a"
        text: "この機能はまだ作られていません。"
    }
}
