import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "Helpers.js" as Helpers

// Lift, gamma and gain of the selected clip as colour balance and level: a
// wheel for the colour cast and a slider for the level of each. The Rec. 709
// conversion between the red, green and blue parameters and balance is the
// view's own; every commit writes a group's three parameters at once.
Column {
    id: wheels

    readonly property bool active: studio.selectedId !== ""
    readonly property var groups: [
        { name: "lift", label: "リフト（暗部）", span: 0.5, low: -1, high: 1 },
        { name: "gamma", label: "ガンマ（中間）", span: 1, low: -2, high: 2 },
        { name: "gain", label: "ゲイン（明部）", span: 1, low: -1, high: 2 }]

    spacing: 8

    // Red, green and blue as colour differences u, v and level l.
    function toBalance(r, g, b) {
        const l = 0.2126 * r + 0.7152 * g + 0.0722 * b
        return { u: (b - l) / 1.8556, v: (r - l) / 1.5748, l: l }
    }

    function toRgb(u, v, l) {
        return { r: l + 1.5748 * v, g: l - 0.1873 * u - 0.4681 * v, b: l + 1.8556 * u }
    }

    // The parameters a commit writes for a group's balance and level.
    function groupValues(group, u, v, l) {
        const c = toRgb(u, v, l)
        const limit = (x) => Helpers.clamp(x, group.low, group.high)
        const values = {}
        values[group.name + "R"] = limit(c.r)
        values[group.name + "G"] = limit(c.g)
        values[group.name + "B"] = limit(c.b)
        return values
    }

    function commit(group, u, v, l) {
        if (active)
            studio.setParams(groupValues(group, u, v, l))
    }

    Label {
        text: "COLOR WHEELS"
        color: "#74859f"
        font.pixelSize: 9
        font.letterSpacing: 1.8
    }

    Row {
        spacing: 8

        Repeater {
            model: wheels.groups
            delegate: Column {
                id: group
                required property var modelData
                readonly property var info: modelData
                readonly property real reach: wheel.width / 2 - 8
                readonly property var present: {
                    void studio.revision
                    void studio.frame
                    void studio.selectedId
                    return wheels.toBalance(studio.evaluated(info.name + "R"), studio.evaluated(info.name + "G"),
                                            studio.evaluated(info.name + "B"))
                }
                property bool dragging: false
                property real dragU: 0
                property real dragV: 0
                property bool doubled: false
                readonly property real shownU: dragging ? dragU : present.u
                readonly property real shownV: dragging ? dragV : present.v

                objectName: "wheelGroup_" + info.name
                spacing: 4

                Label {
                    width: wheel.width
                    horizontalAlignment: Text.AlignHCenter
                    color: "#aeb5c7"
                    font.pixelSize: 10
                    text: group.info.label
                }

                Item {
                    id: wheel
                    objectName: "wheel"
                    width: 84
                    height: 84

                    Rectangle {
                        anchors.fill: parent
                        radius: width / 2
                        color: "#151a24"
                        border.color: "#3a4254"
                    }
                    Rectangle {
                        x: wheel.width / 2
                        y: 8
                        width: 1
                        height: wheel.height - 16
                        color: "#2c3445"
                    }
                    Rectangle {
                        x: 8
                        y: wheel.height / 2
                        width: wheel.width - 16
                        height: 1
                        color: "#2c3445"
                    }
                    // Hue marks, clockwise from the right: red at the top, blue to the right.
                    Repeater {
                        model: [[-90, "#d05050"], [-30, "#c050c0"], [30, "#5070d8"], [90, "#40b0c0"], [150, "#50c050"],
                                [210, "#d0c040"]]
                        delegate: Rectangle {
                            required property var modelData
                            readonly property real angle: modelData[0] * Math.PI / 180
                            x: wheel.width / 2 + (wheel.width / 2 - 3) * Math.cos(angle) - 3
                            y: wheel.height / 2 + (wheel.height / 2 - 3) * Math.sin(angle) - 3
                            width: 6
                            height: 6
                            radius: 3
                            color: modelData[1]
                        }
                    }
                    Rectangle {
                        objectName: "wheelKnob"
                        readonly property real scale: group.reach / (0.25 * group.info.span)
                        x: Math.max(0, Math.min(wheel.width, wheel.width / 2 + group.shownU * scale)) - width / 2
                        y: Math.max(0, Math.min(wheel.height, wheel.height / 2 - group.shownV * scale)) - height / 2
                        width: 10
                        height: 10
                        radius: 5
                        color: "#eef3fb"
                        border.color: "#10141d"
                    }
                    MouseArea {
                        anchors.fill: parent
                        enabled: wheels.active
                        preventStealing: true

                        // The pointer as balance, pulled back onto the rim from outside.
                        function follow(mouse) {
                            let dx = mouse.x - wheel.width / 2
                            let dy = mouse.y - wheel.height / 2
                            const distance = Math.hypot(dx, dy)
                            if (distance > group.reach) {
                                dx *= group.reach / distance
                                dy *= group.reach / distance
                            }
                            group.dragU = dx / group.reach * 0.25 * group.info.span
                            group.dragV = -dy / group.reach * 0.25 * group.info.span
                        }
                        onPressed: (mouse) => {
                            group.doubled = false
                            follow(mouse)
                            group.dragging = true
                        }
                        onPositionChanged: (mouse) => {
                            if (group.dragging)
                                follow(mouse)
                        }
                        onReleased: {
                            const wasDragging = group.dragging
                            group.dragging = false
                            if (wasDragging && !group.doubled)
                                wheels.commit(group.info, group.dragU, group.dragV, group.present.l)
                        }
                        onCanceled: group.dragging = false
                        onDoubleClicked: {
                            group.doubled = true
                            group.dragging = false
                            wheels.commit(group.info, 0, 0, group.present.l)
                        }
                    }
                }

                Slider {
                    id: level
                    objectName: "wheelLevel"
                    width: wheel.width
                    enabled: wheels.active
                    from: -0.5 * group.info.span
                    to: 0.5 * group.info.span
                    stepSize: 0.005
                    value: group.present.l
                    onPressedChanged: {
                        if (pressed)
                            return
                        const number = value
                        value = Qt.binding(() => group.present.l)
                        if (number !== group.present.l)
                            wheels.commit(group.info, group.present.u, group.present.v, number)
                    }
                    onMoved: {
                        if (!pressed)
                            wheels.commit(group.info, group.present.u, group.present.v, value)
                    }
                }
            }
        }
    }

    Label {
        width: parent.width
        wrapMode: Text.Wrap
        color: "#8797b1"
        font.pixelSize: 10
        text: "円をドラッグして色の偏りを、スライダーで明るさを調整します。円のダブルクリックで色の偏りを戻します。"
    }
}
