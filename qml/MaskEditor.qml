import QtQuick
import QtQuick.Controls
import "Helpers.js" as Helpers

// On-monitor editing of the chosen mask of the selected clip: its points are
// dragged (with Alt, symmetric handles are pulled out), and with the pen new
// path points are clicked. Points live in the clip layer's content box.
Item {
    id: editor

    property bool active: false
    property bool pen: false
    property int maskIndex: 0
    // The monitor's scene.
    property var scene: null
    property real uiScale: 1

    // The selected clip's layer in the scene, found again on every revision.
    readonly property var clipLayer: {
        studio.revision
        studio.selectedId
        return active && scene ? scene.layerById(studio.selectedId) : null
    }
    readonly property var box: clipLayer ? clipLayer.box : null
    // read as the layer reads them for the mask it draws
    readonly property real dx: clipLayer && clipLayer.values ? Helpers.finite(clipLayer.values.maskDx, 0) : 0
    readonly property real dy: clipLayer && clipLayer.values ? Helpers.finite(clipLayer.values.maskDy, 0) : 0
    readonly property var shape: {
        if (!clipLayer)
            return []
        const masks = clipLayer.clipData.masks || []
        const mask = masks[maskIndex]
        return mask ? clipLayer.maskShape(mask, clipLayer.clipTime.localFrame) : []
    }
    // A copy of the points while one is dragged, and its index.
    property var dragPoints: null
    property int dragIndex: -1
    // The pen's open path, in content-box units.
    property var penPoints: []
    readonly property var shown: dragPoints || shape
    readonly property real pickRadius: 9 / Math.max(0.01, uiScale)

    // A new path mask at index was added; the pen is done (also when refused or cancelled).
    signal penFinished(int index)
    signal penClosed()

    visible: active
    focus: active && pen
    onPenChanged: {
        penPoints = []
        if (pen && active)
            forceActiveFocus()
    }
    onShownChanged: canvas.requestPaint()
    onPenPointsChanged: canvas.requestPaint()

    function toScreen(x, y) {
        if (!box)
            return Qt.point(0, 0)
        return editor.mapFromItem(box, (x + dx) * box.width, (y + dy) * box.height)
    }

    function fromScreen(sx, sy) {
        if (!box)
            return Qt.point(0, 0)
        const p = box.mapFromItem(editor, sx, sy)
        return Qt.point(p.x / Math.max(1, box.width) - dx, p.y / Math.max(1, box.height) - dy)
    }

    function pick(list, sx, sy) {
        for (let i = 0; i < list.length; ++i) {
            const p = toScreen(Number(list[i][0]), Number(list[i][1]))
            if (Math.hypot(p.x - sx, p.y - sy) <= pickRadius)
                return i
        }
        return -1
    }

    function finishPen() {
        if (penPoints.length < 3) {
            studio.notify("マスクには3点以上が必要です")
            return
        }
        const count = clipLayer && clipLayer.clipData.masks ? clipLayer.clipData.masks.length : 0
        if (studio.addMask(studio.selectedId, "path", penPoints))
            penFinished(count)
        penPoints = []
        penClosed()
    }

    function cancelPen() {
        penPoints = []
        penClosed()
    }

    Keys.onReturnPressed: finishPen()
    Keys.onEnterPressed: finishPen()
    Keys.onEscapePressed: cancelPen()

    Canvas {
        id: canvas
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const scale = Math.max(0.01, editor.uiScale)
            ctx.lineWidth = 1.5 / scale
            if (editor.pen) {
                const list = editor.penPoints
                ctx.strokeStyle = "#ffd166"
                ctx.beginPath()
                for (let i = 0; i < list.length; ++i) {
                    const p = editor.toScreen(list[i][0], list[i][1])
                    if (i === 0)
                        ctx.moveTo(p.x, p.y)
                    else
                        ctx.lineTo(p.x, p.y)
                }
                ctx.stroke()
                drawSquares(ctx, list, scale)
                return
            }
            const list = editor.shown
            if (list.length < 3)
                return
            ctx.strokeStyle = "#8ee2cb"
            ctx.beginPath()
            const first = editor.toScreen(list[0][0], list[0][1])
            ctx.moveTo(first.x, first.y)
            for (let i = 0; i < list.length; ++i) {
                const a = list[i]
                const b = list[(i + 1) % list.length]
                const c1 = editor.toScreen(a[0] + a[4], a[1] + a[5])
                const c2 = editor.toScreen(b[0] + b[2], b[1] + b[3])
                const end = editor.toScreen(b[0], b[1])
                ctx.bezierCurveTo(c1.x, c1.y, c2.x, c2.y, end.x, end.y)
            }
            ctx.closePath()
            ctx.stroke()
            for (let i = 0; i < list.length; ++i) {
                const a = list[i]
                if (a[2] === 0 && a[3] === 0 && a[4] === 0 && a[5] === 0)
                    continue
                const from = editor.toScreen(a[0] + a[2], a[1] + a[3])
                const to = editor.toScreen(a[0] + a[4], a[1] + a[5])
                ctx.beginPath()
                ctx.moveTo(from.x, from.y)
                ctx.lineTo(to.x, to.y)
                ctx.stroke()
            }
            drawSquares(ctx, list, scale)
        }

        function drawSquares(ctx, list, scale) {
            const side = 7 / scale
            for (let i = 0; i < list.length; ++i) {
                const p = editor.toScreen(list[i][0], list[i][1])
                ctx.fillStyle = i === editor.dragIndex ? "#ffffff" : "#8ee2cb"
                ctx.fillRect(p.x - side / 2, p.y - side / 2, side, side)
            }
        }
    }

    MouseArea {
        objectName: "maskEditorArea"
        anchors.fill: parent
        enabled: editor.active && !!editor.box
        cursorShape: editor.pen ? Qt.CrossCursor : Qt.ArrowCursor
        acceptedButtons: Qt.LeftButton

        onPressed: (mouse) => {
            if (editor.pen) {
                editor.forceActiveFocus()
                if (editor.penPoints.length >= 3 && editor.pick(editor.penPoints, mouse.x, mouse.y) === 0) {
                    editor.finishPen()
                    return
                }
                // The second press of a double click finishes instead.
                const last = editor.penPoints.length - 1
                if (last >= 0 && editor.pick([editor.penPoints[last]], mouse.x, mouse.y) === 0)
                    return
                const p = editor.fromScreen(mouse.x, mouse.y)
                editor.penPoints = editor.penPoints.concat([[p.x, p.y]])
                return
            }
            const index = editor.pick(editor.shape, mouse.x, mouse.y)
            if (index < 0) {
                // Not on a point: the monitor gets the press.
                mouse.accepted = false
                return
            }
            editor.dragPoints = editor.shape.map(point => point.map(Number))
            editor.dragIndex = index
        }
        onDoubleClicked: {
            if (editor.pen)
                editor.finishPen()
        }
        onPositionChanged: (mouse) => {
            if (!editor.dragPoints)
                return
            const p = editor.fromScreen(mouse.x, mouse.y)
            const list = editor.dragPoints.slice()
            const point = list[editor.dragIndex].slice()
            if (mouse.modifiers & Qt.AltModifier) {
                point[4] = p.x - point[0]
                point[5] = p.y - point[1]
                point[2] = -point[4]
                point[3] = -point[5]
            } else {
                point[0] = p.x
                point[1] = p.y
            }
            list[editor.dragIndex] = point
            editor.dragPoints = list
        }
        onReleased: {
            if (!editor.dragPoints)
                return
            const list = editor.dragPoints
            studio.setMaskPoints(studio.selectedId, editor.maskIndex, list)
            editor.dragPoints = null
            editor.dragIndex = -1
        }
    }
}
