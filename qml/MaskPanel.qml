import QtQuick
import QtQuick.Controls

// pending: the mask list of the selected clip; until it is built the panel says
// so, and the on-screen mask editor it shares its state with stays off.
Column {
    // Shared with the monitor's mask editor.
    property bool editing: false
    property bool pen: false
    property int maskIndex: 0

    spacing: 4

    Label {
        text: "MASKS"
        color: "#74859f"
        font.pixelSize: 9
        font.letterSpacing: 1.8
    }
    Label {
        color: "#6d768a"
        font.pixelSize: 11
        text: "この機能はまだ作られていません。"
    }
}
