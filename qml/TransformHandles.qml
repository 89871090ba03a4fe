import QtQuick

// The transform handles over the program monitor's picture: the pointer moves,
// scales and rotates the selected layers on the scene laid exactly under it, in
// canvas pixels; tolerances are screen pixels divided by fit. A drag shows on
// the scene as it goes and becomes one edit when it ends; finish(false) drops it.
Item {
    id: canvasInput

    // The scene drawn below, its scale on screen and the colour of the handles.
    required property Item scene
    property real fit: 1
    property color accent: "#8ee2cb"
    property bool dragging: false
    property bool moved: false
    property string mode: "move"
    property point pressPoint: Qt.point(0, 0)
    property point base: Qt.point(0, 0)
    property real baseScale: 1
    property real baseRotation: 0
    property real pressDistance: 1
    property real pressAngle: 0
    property bool snapX: false
    property bool snapY: false
    property string hoverHandle: ""
    property var handles: {
        void studio.revision
        void studio.frame
        void studio.selectedIds
        void studio.playing
        void scene.dragOffset
        void scene.dragScale
        void scene.dragRotation
        void fit
        return handleGeometry()
    }

    x: scene.x
    y: scene.y
    width: studio.canvasWidth
    height: studio.canvasHeight
    transformOrigin: Item.TopLeft
    scale: fit

    // "レイヤーをドラッグして位置X/Yを変更する。Shiftで水平・垂直に固定、Altで中央スナップなし"
    // "四隅のハンドルで拡大縮小、上の丸いハンドルで回転（Shiftで15°ごと）。Ctrl+クリックで複数選択"

    // The selected layer's corners, centre, top edge middle and
    // rotation knob, mapped through its transform; null unless
    // exactly one visible layer is selected and nothing plays.
    function handleGeometry() {
        if (studio.playing)
            return null
        const ids = studio.selectedIds
        if (ids.length !== 1)
            return null
        const target = scene.layerById(ids[0])
        if (!target || !target.active || target.kind === "" || target.kind === "audio")
            return null
        const b = target.box
        // read so that the geometry follows the layer's placement
        void (b.x + b.y + b.scale + b.rotation + b.width + b.height)
        const r = target.hitRect
        const corners = [b.mapToItem(canvasInput, r.x, r.y),
                         b.mapToItem(canvasInput, r.x + r.width, r.y),
                         b.mapToItem(canvasInput, r.x + r.width, r.y + r.height),
                         b.mapToItem(canvasInput, r.x, r.y + r.height)]
        const centre = b.mapToItem(canvasInput, b.width / 2, b.height / 2)
        const top = b.mapToItem(canvasInput, r.x + r.width / 2, r.y)
        const dx = top.x - centre.x
        const dy = top.y - centre.y
        const reach = Math.max(1, Math.hypot(dx, dy))
        const knob = Qt.point(top.x + dx / reach * 34 / fit, top.y + dy / reach * 34 / fit)
        return { corners: corners, centre: centre, top: top, knob: knob, target: target }
    }

    function handleAt(px, py) {
        const h = handles
        if (!h)
            return ""
        const tolerance = 9 / fit
        if (Math.hypot(px - h.knob.x, py - h.knob.y) <= tolerance)
            return "rotate"
        for (let i = 0; i < h.corners.length; ++i) {
            if (Math.hypot(px - h.corners[i].x, py - h.corners[i].y) <= tolerance)
                return "scale"
        }
        return ""
    }

    // The selected clip's own keyframed value at the playhead.
    // A layer's sampled values also hold what follow, transitions,
    // reframing and parents add for the moment; a drag based on
    // them would write that into the clip.
    function ownValue(name) {
        return studio.evaluated(name)
    }

    function press(mouse) {
        pressPoint = Qt.point(mouse.x, mouse.y)
        moved = false
        const control = (mouse.modifiers & Qt.ControlModifier) !== 0
        if (!control) {
            const handle = handleAt(mouse.x, mouse.y)
            if (handle !== "") {
                if (!studio.previewTransformEditable(handle))
                    return
                const h = handles
                mode = handle
                baseScale = ownValue("scale")
                baseRotation = ownValue("rotation")
                pressDistance = Math.max(1, Math.hypot(mouse.x - h.centre.x, mouse.y - h.centre.y))
                pressAngle = Math.atan2(mouse.y - h.centre.y, mouse.x - h.centre.x)
                dragging = true
                scene.dragId = h.target.clipData.id
                return
            }
        }
        const target = scene.layerAt(mouse.x, mouse.y)
        if (control) {
            if (target)
                studio.toggleSelect(target.clipData.id)
            return
        }
        if (!target) {
            studio.select("")
            return
        }
        const id = target.clipData.id
        const selected = studio.selectedIds
        const group = selected.length > 1 && selected.indexOf(id) >= 0
        if (!group && id !== studio.selectedId)
            studio.select(id)
        if (!studio.previewTransformEditable("move"))
            return
        mode = "move"
        base = Qt.point(ownValue("x"), ownValue("y"))
        dragging = true
        const primary = group ? studio.selectedId : id
        scene.dragId = primary
        scene.dragOffset = Qt.point(0, 0)
        scene.dragGroup = group ? selected.filter(other => other !== primary) : []
    }

    // The resting mouse marks the layer and the handle under it.
    function hover(px, py) {
        const under = scene.layerAt(px, py)
        scene.hoverId = under && under.clipData.id !== undefined ? String(under.clipData.id) : ""
        hoverHandle = handleAt(px, py)
    }

    // The scale a corner handle dragged to the mouse gives, against the
    // scale at the press; with shift in steps of 0.05.
    function scaleFactor(mouse, h, shift) {
        let factor = Math.hypot(mouse.x - h.centre.x, mouse.y - h.centre.y) / pressDistance
        factor = Math.max(0.01 / baseScale, Math.min(20 / baseScale, factor))
        if (shift)
            factor = Math.max(0.05, Math.round(baseScale * factor * 20) / 20) / baseScale
        return factor
    }

    // The degrees the rotation knob dragged to the mouse turns by, within
    // -180..180; with shift to a whole 15 degrees.
    function rotationDelta(mouse, h, shift) {
        const angle = Math.atan2(mouse.y - h.centre.y, mouse.x - h.centre.x)
        let delta = (angle - pressAngle) * 180 / Math.PI
        delta = ((delta % 360) + 540) % 360 - 180
        if (shift)
            delta = Math.round((baseRotation + delta) / 15) * 15 - baseRotation
        return delta
    }

    // The move of a layer dragged by dx, dy: with shift along one axis only,
    // and without alt (and for one layer) onto the centre lines when near them.
    function moveOffset(mouse, dx, dy, shift) {
        if (shift) {
            if (Math.abs(dx) > Math.abs(dy))
                dy = 0
            else
                dx = 0
        }
        let x = Math.round(base.x + dx)
        let y = Math.round(base.y + dy)
        const snapping = (mouse.modifiers & Qt.AltModifier) === 0 && scene.dragGroup.length === 0
        const tolerance = 8 / fit
        snapX = snapping && Math.abs(x) < tolerance
        snapY = snapping && Math.abs(y) < tolerance
        if (snapX)
            x = 0
        if (snapY)
            y = 0
        return Qt.point(x - base.x, y - base.y)
    }

    function drag(mouse) {
        if (!dragging) {
            hover(mouse.x, mouse.y)
            return
        }
        const dx = mouse.x - pressPoint.x
        const dy = mouse.y - pressPoint.y
        if (!moved) {
            if (Math.abs(dx) + Math.abs(dy) < 3 / fit)
                return
            moved = true
        }
        const shift = (mouse.modifiers & Qt.ShiftModifier) !== 0
        const h = handles
        if (mode === "scale") {
            if (h)
                scene.dragScale = scaleFactor(mouse, h, shift)
        } else if (mode === "rotate") {
            if (h)
                scene.dragRotation = rotationDelta(mouse, h, shift)
        } else {
            scene.dragOffset = moveOffset(mouse, dx, dy, shift)
        }
    }

    // Ends a drag; the project changes once, and only on commit.
    function finish(commit) {
        if (!dragging)
            return
        // Copies: a point read from a property follows the property.
        const id = scene.dragId
        const offset = Qt.point(scene.dragOffset.x, scene.dragOffset.y)
        const factor = scene.dragScale
        const delta = scene.dragRotation
        const group = scene.dragGroup.length > 0
        scene.dragId = ""
        scene.dragOffset = Qt.point(0, 0)
        scene.dragScale = 1
        scene.dragRotation = 0
        scene.dragGroup = []
        dragging = false
        snapX = false
        snapY = false
        if (!commit || !moved || id !== studio.selectedId)
            return
        if (mode === "scale") {
            if (factor !== 1)
                studio.setParams({ scale: baseScale * factor })
        } else if (mode === "rotate") {
            if (delta !== 0)
                studio.setParams({ rotation: baseRotation + delta })
        } else if (offset.x !== 0 || offset.y !== 0) {
            if (group)
                studio.offsetSelected(offset.x, offset.y)
            else
                studio.setParams({ x: base.x + offset.x, y: base.y + offset.y })
        }
    }

    MouseArea {
        objectName: "canvasMouse"
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        hoverEnabled: true
        preventStealing: true
        cursorShape: {
            if (canvasInput.dragging)
                return canvasInput.mode === "move" ? Qt.ClosedHandCursor
                     : canvasInput.mode === "scale" ? Qt.SizeFDiagCursor : Qt.CrossCursor
            if (canvasInput.hoverHandle === "scale")
                return Qt.SizeFDiagCursor
            if (canvasInput.hoverHandle === "rotate")
                return Qt.CrossCursor
            return scene.hoverId !== "" ? Qt.SizeAllCursor : Qt.ArrowCursor
        }
        onPressed: (mouse) => canvasInput.press(mouse)
        onPositionChanged: (mouse) => canvasInput.drag(mouse)
        onReleased: canvasInput.finish(true)
        onCanceled: canvasInput.finish(false)
        onEntered: {
            if (!canvasInput.dragging)
                canvasInput.hover(mouseX, mouseY)
        }
        onExited: {
            if (!canvasInput.dragging) {
                scene.hoverId = ""
                canvasInput.hoverHandle = ""
            }
        }
    }

    Rectangle {
        objectName: "snapGuideX"
        visible: canvasInput.snapX
        x: canvasInput.width / 2 - width / 2
        width: 1 / canvasInput.fit
        height: canvasInput.height
        color: "#f07ad0"
    }
    Rectangle {
        objectName: "snapGuideY"
        visible: canvasInput.snapY
        y: canvasInput.height / 2 - height / 2
        width: canvasInput.width
        height: 1 / canvasInput.fit
        color: "#f07ad0"
    }

    Item {
        id: transformHandles
        objectName: "transformHandles"
        anchors.fill: parent
        visible: canvasInput.handles !== null
                 && !(canvasInput.dragging && canvasInput.mode === "move")

        readonly property var h: canvasInput.handles
        readonly property real unit: 1 / canvasInput.fit

        Rectangle {
            visible: transformHandles.h !== null
            x: transformHandles.h ? transformHandles.h.top.x : 0
            y: transformHandles.h ? transformHandles.h.top.y - height / 2 : 0
            width: transformHandles.h ? Math.hypot(transformHandles.h.knob.x - transformHandles.h.top.x,
                                                   transformHandles.h.knob.y - transformHandles.h.top.y) : 0
            height: 1.5 * transformHandles.unit
            transformOrigin: Item.Left
            rotation: transformHandles.h
                      ? Math.atan2(transformHandles.h.knob.y - transformHandles.h.top.y,
                                   transformHandles.h.knob.x - transformHandles.h.top.x) * 180 / Math.PI
                      : 0
            color: accent
            antialiasing: true
        }

        Repeater {
            model: 4
            delegate: Rectangle {
                required property int index
                readonly property point at: transformHandles.h ? transformHandles.h.corners[index]
                                                               : Qt.point(0, 0)
                x: at.x - width / 2
                y: at.y - height / 2
                width: 10 * transformHandles.unit
                height: width
                color: "#11151e"
                border.color: accent
                border.width: transformHandles.unit
            }
        }

        Rectangle {
            objectName: "rotationKnob"
            readonly property point at: transformHandles.h ? transformHandles.h.knob : Qt.point(0, 0)
            x: at.x - width / 2
            y: at.y - height / 2
            width: 12 * transformHandles.unit
            height: width
            radius: width / 2
            color: canvasInput.hoverHandle === "rotate"
                   || (canvasInput.dragging && canvasInput.mode === "rotate")
                   ? accent : "#11151e"
            border.color: accent
            border.width: transformHandles.unit
            antialiasing: true
        }
    }

    Rectangle {
        objectName: "transformLabel"
        readonly property point at: canvasInput.handles ? canvasInput.handles.centre : Qt.point(0, 0)
        visible: canvasInput.dragging && canvasInput.mode !== "move" && canvasInput.handles !== null
        scale: 1 / canvasInput.fit
        x: at.x - width / 2
        y: at.y - height / 2
        width: transformText.implicitWidth + 14
        height: transformText.implicitHeight + 8
        radius: 4
        color: "#d911151e"
        Text {
            id: transformText
            objectName: "transformText"
            anchors.centerIn: parent
            color: accent
            font.pixelSize: 12
            textFormat: Text.PlainText
            text: canvasInput.mode === "scale"
                  ? "スケール " + (canvasInput.baseScale * scene.dragScale).toFixed(2)
                  : "回転 " + (canvasInput.baseRotation + scene.dragRotation).toFixed(1) + "°"
        }
    }
}
