import QtQuick

// One composition at one frame: the background and the stack of layers. The
// program monitor shows it (interactive, scaled to fit); the render worker
// loads this file offscreen with `exportMode` and sets `currentFrame` before
// every frame it reads back. Everything shown comes from "studio"; nothing is
// written back.
Item {
    id: scene

    property bool exportMode: false
    property bool transparentBackground: false
    property int previewWidth: 960
    property var layerModel: studio.layerModel
    property var trimPreview: null
    property real currentFrame: studio.frame
    property real frameRate: studio.fps
    property real canvasWidth: studio.canvasWidth
    property real canvasHeight: studio.canvasHeight
    property bool interactive: false
    property real uiScale: 1
    property string hoverId: ""
    property string dragId: ""
    property point dragOffset: Qt.point(0, 0)
    property real dragScale: 1
    property real dragRotation: 0
    property var dragGroup: []

    clip: true

    // The layer delegate of a clip id, searching from the bottom; null when none.
    function layerById(id) {
        for (let i = 0; i < layers.count; ++i) {
            const layer = layers.itemAt(i)
            if (layer && layer.clipData && layer.clipData.id === id)
                return layer
        }
        return null
    }

    // The topmost layer under a scene point that can be manipulated: layers on
    // locked tracks are passed over.
    function layerAt(px, py) {
        const tracks = studio.tracks || []
        for (let i = layers.count - 1; i >= 0; --i) {
            const layer = layers.itemAt(i)
            if (!layer || !layer.clipData)
                continue
            const track = tracks[layer.clipData.track]
            if (track && track.locked === true)
                continue
            const p = scene.mapToItem(layer, px, py)
            if (layer.hitTest(p.x, p.y))
                return layer
        }
        return null
    }

    // The "image://frames/" picture that alone makes this frame in export: the
    // topmost active layer's, when it covers the canvas texel for texel and no
    // blend or adjustment group composites the stack; empty when the frame has
    // to be drawn.
    function wholeCanvasPicture() {
        if (!exportMode || layers.breaks.length > 0)
            return ""
        for (let i = layers.count - 1; i >= 0; --i) {
            const layer = layers.itemAt(i)
            if (layer && layer.active)
                return layer.coversCanvasExactly() ? layer.frameSource : ""
        }
        return ""
    }

    // The row's entry, or for the clip being trimmed the entry with the trial timing.
    function entryFor(entry) {
        const trim = trimPreview
        if (!trim || !entry || trim.id !== entry.id)
            return entry
        const copy = Object.assign({}, entry)
        copy.start = trim.start
        copy.duration = trim.duration
        copy.sourceIn = trim.sourceIn !== undefined ? trim.sourceIn : 0
        copy.animationOffset = trim.animationOffset !== undefined ? trim.animationOffset : 0
        return copy
    }

    Rectangle {
        anchors.fill: parent
        visible: !scene.transparentBackground
        color: (studio.document && studio.document.background) || "#090c12"
    }

    LayerStack {
        id: layers
        objectName: "layers"
        anchors.fill: parent
        model: scene.layerModel
        clips: studio.renderLayers
        live: true
        delegate: Layer {
            required property var modelData
            required property int index

            readonly property string clipId: modelData && modelData.id !== undefined ? String(modelData.id) : ""
            readonly property bool moving: interactive && (clipId === scene.dragId
                                                           || scene.dragGroup.indexOf(clipId) >= 0)

            parent: layers.containerFor(index)
            z: index
            width: scene.width
            height: scene.height
            clipData: scene.entryFor(modelData)
            currentFrame: scene.currentFrame
            frameRate: scene.frameRate
            canvasWidth: scene.canvasWidth
            canvasHeight: scene.canvasHeight
            exportMode: scene.exportMode
            previewWidth: scene.previewWidth
            uiScale: scene.uiScale
            interactive: scene.interactive && !scene.exportMode
            dragOffset: moving ? scene.dragOffset : Qt.point(0, 0)
            dragScale: interactive && clipId === scene.dragId ? scene.dragScale : 1
            dragRotation: interactive && clipId === scene.dragId ? scene.dragRotation : 0
            outline: !interactive ? 0
                     : studio.selectedIds.indexOf(clipId) >= 0 ? 2
                     : clipId === scene.hoverId ? 1 : 0
        }
    }
}
