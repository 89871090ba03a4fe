import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Studio.Compositor

// The tone curves of a clip: one channel at a time, its points dragged,
// added and removed on a square graph. The curve drawn is the renderer's own
// (Curves of Studio.Compositor). A save writes the whole "curves" record.
Column {
    id: editor

    property var clipInfo: ({})
    // "master", "red", "green" or "blue".
    property string channel: "master"
    // The points being dragged, or null.
    property var editPoints: null
    property int grabbed: -1
    property bool doubled: false

    readonly property bool active: studio.selectedId !== "" && !!clipInfo && clipInfo.id !== undefined
    readonly property var stored: clipInfo && clipInfo.curves && Array.isArray(clipInfo.curves[channel])
                                  ? clipInfo.curves[channel] : null
    readonly property var points: editPoints !== null ? editPoints : stored !== null ? stored : [[0, 0], [1, 1]]
    readonly property var colours: ({ master: "#e9edf5", red: "#ff6b6b", green: "#5fd07a", blue: "#6b9bff" })

    spacing: 6

    function round4(v) {
        return Math.round(v * 10000) / 10000
    }

    function isIdentity(list) {
        return list.length === 2 && list[0][0] === 0 && list[0][1] === 0 && list[1][0] === 1 && list[1][1] === 1
    }

    // Writes the channel; the identity removes it. Nothing is written when the
    // record would not change.
    function save(list) {
        const rounded = list.map(p => [round4(p[0]), round4(p[1])])
        const curves = Object.assign({}, clipInfo && clipInfo.curves ? clipInfo.curves : {})
        if (isIdentity(rounded))
            delete curves[channel]
        else
            curves[channel] = rounded
        const before = JSON.stringify(clipInfo && clipInfo.curves ? clipInfo.curves : {})
        if (JSON.stringify(curves) !== before)
            studio.setProperty("curves", curves)
    }

    Label {
        text: "CURVES"
        color: "#74859f"
        font.pixelSize: 9
        font.letterSpacing: 1.8
    }

    RowLayout {
        spacing: 4
        Repeater {
            model: [["master", "全体"], ["red", "R"], ["green", "G"], ["blue", "B"]]
            delegate: StudioButton {
                required property var modelData
                objectName: "curveChannel_" + modelData[0]
                implicitHeight: 26
                text: modelData[1]
                checked: editor.channel === modelData[0]
                onClicked: {
                    editor.editPoints = null
                    editor.grabbed = -1
                    editor.channel = modelData[0]
                }
            }
        }
        Item { Layout.fillWidth: true }
        StudioButton {
            objectName: "curveReset"
            implicitHeight: 26
            text: "リセット"
            enabled: editor.active && editor.stored !== null
            onClicked: editor.save([[0, 0], [1, 1]])
        }
    }

    Item {
        id: area
        objectName: "curveArea"
        width: editor.width
        height: width
        readonly property real inner: width - 12

        function toX(x) { return 6 + x * inner }
        function toY(y) { return 6 + (1 - y) * inner }
        function fromX(px) { return (px - 6) / inner }
        function fromY(py) { return 1 - (py - 6) / inner }

        Rectangle {
            anchors.fill: parent
            color: "#10141d"
            border.color: "#232a39"
        }

        Canvas {
            id: plot
            anchors.fill: parent
            readonly property var samples: Curves.sample(editor.points, 101)
            onSamplesChanged: requestPaint()
            onWidthChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.lineWidth = 1
                ctx.strokeStyle = "#232a39"
                for (let i = 1; i < 4; ++i) {
                    const at = 6 + i * area.inner / 4
                    ctx.beginPath()
                    ctx.moveTo(at, 6)
                    ctx.lineTo(at, 6 + area.inner)
                    ctx.moveTo(6, at)
                    ctx.lineTo(6 + area.inner, at)
                    ctx.stroke()
                }
                ctx.strokeStyle = "#3a4254"
                ctx.beginPath()
                ctx.moveTo(area.toX(0), area.toY(0))
                ctx.lineTo(area.toX(1), area.toY(1))
                ctx.stroke()
                ctx.lineWidth = 2
                ctx.strokeStyle = editor.colours[editor.channel]
                ctx.beginPath()
                for (let i = 0; i < samples.length; ++i) {
                    const y = Math.max(0, Math.min(1, samples[i]))
                    if (i === 0)
                        ctx.moveTo(area.toX(0), area.toY(y))
                    else
                        ctx.lineTo(area.toX(i / (samples.length - 1)), area.toY(y))
                }
                ctx.stroke()
            }
        }

        Repeater {
            model: editor.points
            delegate: Rectangle {
                required property var modelData
                required property int index
                objectName: "curvePoint"
                x: area.toX(modelData[0]) - 5
                y: area.toY(modelData[1]) - 5
                width: 10
                height: 10
                radius: 5
                color: index === editor.grabbed ? "#ffffff" : editor.colours[editor.channel]
                border.color: "#10141d"
            }
        }

        MouseArea {
            objectName: "curveMouse"
            anchors.fill: parent
            enabled: editor.active
            preventStealing: true

            function nearest(mouse) {
                const list = editor.points
                for (let i = 0; i < list.length; ++i) {
                    if (Math.hypot(area.toX(list[i][0]) - mouse.x, area.toY(list[i][1]) - mouse.y) <= 9)
                        return i
                }
                return -1
            }

            onPressed: (mouse) => {
                editor.doubled = false
                const list = editor.points.map(p => [p[0], p[1]])
                let index = nearest(mouse)
                if (index < 0) {
                    const x = Math.max(0, Math.min(1, area.fromX(mouse.x)))
                    const y = Math.max(0, Math.min(1, area.fromY(mouse.y)))
                    if (list.length >= 16 || list.some(p => Math.abs(p[0] - x) <= 0.01))
                        return
                    index = list.findIndex(p => p[0] > x)
                    if (index < 0)
                        index = list.length
                    list.splice(index, 0, [x, y])
                }
                editor.editPoints = list
                editor.grabbed = index
            }
            onPositionChanged: (mouse) => {
                const index = editor.grabbed
                if (index < 0 || editor.editPoints === null)
                    return
                const list = editor.editPoints.map(p => [p[0], p[1]])
                const y = Math.max(0, Math.min(1, area.fromY(mouse.y)))
                let x = list[index][0]
                if (index > 0 && index < list.length - 1)
                    x = Math.max(list[index - 1][0] + 0.01, Math.min(list[index + 1][0] - 0.01, area.fromX(mouse.x)))
                list[index] = [x, y]
                editor.editPoints = list
            }
            onReleased: {
                const list = editor.editPoints
                editor.editPoints = null
                editor.grabbed = -1
                if (list !== null && !editor.doubled)
                    editor.save(list)
            }
            onCanceled: {
                editor.editPoints = null
                editor.grabbed = -1
            }
            onDoubleClicked: (mouse) => {
                editor.doubled = true
                const list = editor.stored !== null ? editor.stored.map(p => [p[0], p[1]]) : [[0, 0], [1, 1]]
                const index = nearest(mouse)
                editor.editPoints = null
                editor.grabbed = -1
                if (index > 0 && index < list.length - 1) {
                    list.splice(index, 1)
                    editor.save(list)
                }
            }
        }
    }
}
