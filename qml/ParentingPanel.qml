import QtQuick
import QtQuick.Controls

// pending: the parent layer of the selected clip; until it is built the panel
// says so and changes nothing.
Column {
    spacing: 6

    Label {
        text: "親レイヤー（2D）"
        color: "#aeb5c7"
        font.pixelSize: 11
    }
    Label {
        color: "#6d768a"
        font.pixelSize: 11
        text: "この機能はまだ作られていません。"
    }
}
