import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One clip parameter of the selected clip: its label, a slider, a number field
// and, for animated parameters, a button that keys it at the playhead. Only
// real edits are written: a drag on release, a keyboard step at once, a typed
// number that differs from the shown one.
RowLayout {
    id: row

    property string label: ""
    property string keyName: ""
    property real minimum: 0
    property real maximum: 1
    property real step: 0.01
    property int decimals: 2
    property bool animated: true
    property int labelWidth: 65

    // The parameter's value at the playhead.
    readonly property real value: {
        void studio.frame
        void studio.revision
        void studio.selectedId
        return studio.evaluated(keyName)
    }
    readonly property string shown: value.toFixed(decimals)
    // A drag on the slider is under way.
    property bool changed: false

    spacing: 6

    function commit(number) {
        if (isFinite(number))
            studio.setParam(keyName, number)
    }

    Label {
        objectName: "paramLabel"
        Layout.preferredWidth: row.labelWidth
        elide: Text.ElideRight
        color: "#aeb5c7"
        font.pixelSize: 11
        text: row.label
    }

    Slider {
        id: slider
        objectName: "paramSlider"
        Layout.fillWidth: true
        Layout.minimumWidth: 60
        from: row.minimum
        to: row.maximum
        stepSize: row.step
        value: row.value

        // Tells a drag from a click, which moves the value to the pointer at once.
        PointHandler {
            id: pointer
        }

        onMoved: {
            if (!pressed) {
                row.commit(value)
                return
            }
            const from = pointer.point.pressPosition
            const to = pointer.point.position
            if (Math.abs(to.x - from.x) + Math.abs(to.y - from.y) > 0.5)
                row.changed = true
        }
        onPressedChanged: {
            if (pressed)
                return
            const number = value
            const drag = row.changed
            row.changed = false
            value = Qt.binding(() => row.value)
            if (drag)
                row.commit(number)
        }
    }

    TextField {
        id: field
        objectName: "paramField"
        Layout.preferredWidth: 55
        selectByMouse: true
        font.pixelSize: 11
        text: row.shown
        onEditingFinished: {
            const typed = text.trim()
            text = Qt.binding(() => row.shown)
            if (typed === row.shown || typed === "")
                return
            const number = Number(typed)
            if (isFinite(number))
                studio.setParam(row.keyName, number)
        }
    }

    StudioButton {
        objectName: "paramKeyButton"
        visible: row.animated
        implicitWidth: 28
        implicitHeight: 26
        text: "◇"
        hint: "現在位置にキーフレームを追加"
        onClicked: studio.addKeyframe(row.keyName)
    }
}
