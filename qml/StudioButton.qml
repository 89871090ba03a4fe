import QtQuick
import QtQuick.Controls

// The editor's button: dark, or filled with the accent colour, with an optional
// hint shown after a pause. It takes no keyboard focus, so the window's
// shortcuts keep working after a click.
Button {
    id: control

    property bool accent: false
    property string hint: ""

    implicitHeight: 32
    implicitWidth: Math.max(32, label.implicitWidth + 20)
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    font.pixelSize: 12

    contentItem: Text {
        id: label
        text: control.text
        font: control.font
        textFormat: Text.PlainText
        color: !control.enabled ? "#515563" : control.accent ? "#10191a" : "#cbd0dc"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        radius: 5
        // A disabled accent button keeps a muted tint of the accent colour, so
        // its dimmed label reads as disabled, not as a dark label on mint.
        color: control.accent ? (!control.enabled ? "#2c4743" : control.pressed ? "#6bc9b8"
                                 : control.hovered ? "#b1f0de" : "#8ee2cb")
                              : (control.pressed ? "#323645" : control.hovered ? "#292d3a" : "#1b1e28")
        border.width: control.accent ? 0 : 1
        border.color: control.checked ? "#8ee2cb" : "#303443"
    }

    ToolTip.visible: hovered && hint !== ""
    ToolTip.delay: 700
    ToolTip.text: hint
}
