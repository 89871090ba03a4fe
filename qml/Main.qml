import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: window
    width: 1280
    height: 800
    visible: true
    title: "Tavimor Studio"
    color: "#090c12"

    Label {
        anchors.centerIn: parent
        color: "#c8ccd6"
        text: studio ? studio.message : ""
    }
}
