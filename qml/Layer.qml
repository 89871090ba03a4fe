import QtQuick
import QtQuick.Shapes
import Studio.Compositor
import "Helpers.js" as Helpers

// One clip of a composition at the scene's frame: its picture (a media frame,
// a shape, a title, particles or a nested composition), placed with the clip's transform and sent
// through the layer's pipeline (offscreen texture, grade effect with masks and
// matte, plugin chain). Reads "studio" only; writes nothing back.
Item {
    id: clipLayer

    property var clipData: ({})
    property real currentFrame: 0
    property real frameRate: 30
    property real canvasWidth: 1920
    property real canvasHeight: 1080
    property bool exportMode: false
    property bool parentActive: true
    // how much the enclosing layers scale this one (1 at the top of the stack)
    property real parentScale: 1
    // whether this layer sits inside a composition's layer
    property bool insideComposition: false
    property int previewWidth: 960
    property bool interactive: false
    property real uiScale: 1
    property point dragOffset: Qt.point(0, 0)
    property real dragScale: 1
    property real dragRotation: 0
    property int outline: 0
    property alias box: content
    property rect hitRect: kind === "composition" ? childBounds()
                           : kind === "text" ? titleRect
                           : Qt.rect(0, 0, content.width, content.height)
    // re-read on every revision: a paused frame follows edits of the clips
    // this one depends on (parents, tracked sources), not only its own entry
    property var values: {
        studio.revision
        return studio.sample(clipData, currentFrame)
    }
    property var privacy: {
        studio.revision
        const regions = clipData.privacy
        return regions && regions.length > 0 ? studio.privacyRegions(clipData, currentFrame).slice(0, 8) : []
    }
    property string kind: clipData.type || ""
    // the clip's times at the frame as the C++ side works them out (range,
    // source, removal and matte seconds, clip-local time); re-read on every
    // revision, as the source time follows the assets' lengths
    property var clipTime: {
        studio.revision
        return studio.layerTime(clipData, currentFrame)
    }
    property bool active: parentActive && clipTime.shown
    readonly property real sourceSeconds: clipTime.source
    property var removal: clipData.removal || ({})
    property bool removalActive: clipTime.removal
    property string visualAsset: removalActive ? String(removal.assetId) : (clipData.assetId || "")
    property real visualSeconds: clipTime.picture
    property bool matteActive: active && clipTime.matte
    property real fitRatio: Math.min(canvasWidth / Math.max(1, Helpers.finite(clipData.assetWidth, 0) || canvasWidth),
                                     canvasHeight / Math.max(1, Helpers.finite(clipData.assetHeight, 0) || canvasHeight))
    property real decoration: kind === "text" ? Titles.decoration(values) : 0
    property bool hasMasks: !!clipData.masks && clipData.masks.length > 0
    property var masksNow: hasMasks ? maskRecords(clipData.masks, clipTime.localFrame,
                                                  Helpers.finite(values.maskDx, 0), Helpers.finite(values.maskDy, 0),
                                                  content.width, content.height)
                                    : []

    // whether the export draws this layer's picture texel for texel onto canvas pixels
    readonly property bool pixelExact: exportMode && !insideComposition && straight && content.scale === 1
                                       && content.rotation === 0 && Helpers.finite(values.rotationX, 0) === 0
                                       && Helpers.finite(values.rotationY, 0) === 0
                                       && Number.isInteger(content.x) && Number.isInteger(content.y)
                                       && media.current.implicitWidth === content.width
                                       && media.current.implicitHeight === content.height
    // how much this layer's content is scaled where the canvas shows it
    readonly property real drawScale: parentScale * Math.abs(content.scale)
    // The picture's width as it is drawn, in pixels of the picture the scene
    // renders (the canvas in export, the preview resolution in the monitor), in
    // steps of 32 so that a scale animation does not ask for a new picture
    // every frame: a layer shown small decodes, uploads and samples a small one.
    readonly property int pictureWidth: {
        const resolution = exportMode ? 1 : previewWidth / Math.max(1, canvasWidth)
        const drawn = content.width * drawScale * resolution
        return Math.min(4096, Math.max(64, Math.ceil(drawn / 32 - 0.000001) * 32))
    }
    // "image://frames/" URL of the picture shown now, or empty
    readonly property string frameSource: {
        if ((kind !== "video" && kind !== "image") || visualAsset === "" || !active)
            return ""
        const seconds = kind === "image" ? "0" : visualSeconds.toFixed(6)
        const width = pictureWidth
        const revision = exportMode ? 0 : studio.revision
        return "image://frames/" + visualAsset + "/" + seconds + "/" + width + "/" + revision + "/"
               + (studio.proxyEnabled ? 1 : 0)
    }
    readonly property string matteSource: matteActive
        ? "image://frames/matte:" + clipData.matteId + "/"
          + clipTime.matteSeconds.toFixed(6) + "/512"
        : "image://lut/white"
    readonly property int textureFormat: studio.renderHighPrecision ? ShaderEffectSource.RGBA16F
                                                                    : ShaderEffectSource.RGBA8
    // seconds since the clip's start, animation offset included
    readonly property real localSeconds: clipTime.localSeconds

    // Titles: which drawing applies, and the rectangles around the laid-out text.
    readonly property bool glyphMotion: kind === "text" && Titles.glyphMotion(clipData)
    readonly property bool characterReveal: kind === "text" && Titles.characterReveal(clipData, values)
    readonly property int titleAlign: Titles.alignment(clipData)
    readonly property rect titleRect: kind === "text"
        ? Titles.titleRect(Qt.rect(title.x, title.y, title.width, title.height), title.contentWidth,
                           title.contentHeight, titleAlign)
        : Qt.rect(0, 0, 0, 0)

    // A picture whose grade changes no pixel and which has no plugins is drawn
    // straight, without its offscreen texture and the grade pass: on a
    // software rasteriser each is a pass over the layer's whole area.
    readonly property bool straight: (kind === "video" || kind === "image") && gradeEffect.identity
                                     && pluginChain.plan.length === 0

    visible: active

    // Whether this layer alone makes the exported frame: its opaque picture
    // drawn texel for texel over the whole canvas, nothing of it faded, moved,
    // masked or graded. Asked by the export once a frame, not bound.
    function coversCanvasExactly() {
        return pixelExact && active && content.visible && content.opacity === 1 && !hasMasks && !matteActive
               && content.x === 0 && content.y === 0 && content.width === canvasWidth
               && content.height === canvasHeight && media.current.status === Image.Ready
               && media.source === frameSource
    }

    function textureSize(item) {
        return Qt.size(Math.max(2, Math.ceil(item.width)), Math.max(2, Math.ceil(item.height)))
    }

    // The points of one mask at a clip-local frame: its own shape, or the key
    // shapes held before the first and after the last key and blended linearly
    // between neighbours (a pair with different point counts holds the earlier).
    function maskShape(mask, local) {
        const keys = mask.keys
        if (!keys || keys.length === 0)
            return mask.points || []
        if (local <= Helpers.finite(keys[0].frame, 0))
            return keys[0].points || []
        const last = keys[keys.length - 1]
        if (local >= Helpers.finite(last.frame, 0))
            return last.points || []
        for (let i = 1; i < keys.length; ++i) {
            const a = keys[i - 1]
            const b = keys[i]
            const fa = Helpers.finite(a.frame, 0)
            const fb = Helpers.finite(b.frame, 0)
            if (!(fa < local && local <= fb))
                continue
            const pa = a.points || []
            const pb = b.points || []
            if (pa.length !== pb.length || fb <= fa)
                return pa
            const t = (local - fa) / (fb - fa)
            const blended = []
            for (let p = 0; p < pa.length; ++p) {
                const point = []
                for (let k = 0; k < 6; ++k) {
                    const va = Helpers.finite(pa[p][k], 0)
                    point.push(va + (Helpers.finite(pb[p][k], 0) - va) * t)
                }
                blended.push(point)
            }
            return blended
        }
        return keys[0].points || []
    }

    // SVG path text of a closed cubic outline through the points, in content
    // pixels; empty for fewer than three points.
    function maskPath(points, dx, dy, w, h) {
        const n = points.length
        if (n < 3)
            return ""
        const X = v => ((v + dx) * w).toFixed(2)
        const Y = v => ((v + dy) * h).toFixed(2)
        const at = (p, k) => Helpers.finite(p[k], 0)
        const parts = ["M", X(at(points[0], 0)), Y(at(points[0], 1))]
        for (let i = 1; i <= n; ++i) {
            const a = points[i - 1]
            const b = points[i % n]
            parts.push("C", X(at(a, 0) + at(a, 4)), Y(at(a, 1) + at(a, 5)),
                       X(at(b, 0) + at(b, 2)), Y(at(b, 1) + at(b, 3)), X(at(b, 0)), Y(at(b, 1)))
        }
        parts.push("Z")
        return parts.join(" ")
    }

    // Adding masks first, then subtracting ones, each group in list order.
    function maskRecords(masks, local, dx, dy, w, h) {
        const adding = []
        const subtracting = []
        for (let i = 0; i < masks.length; ++i) {
            const mask = masks[i] || {}
            const points = maskShape(mask, local)
            const record = {
                index: i,
                subtract: mask.mode === "subtract",
                points: points,
                dx: dx,
                dy: dy,
                svg: maskPath(points, dx, dy, w, h)
            }
            if (record.subtract)
                subtracting.push(record)
            else
                adding.push(record)
        }
        return adding.concat(subtracting)
    }

    // Bounding box, in content coordinates, of every active child's clickable
    // rectangle; the whole content box when no child is active.
    function childBounds() {
        let minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity
        for (let i = 0; i < nested.count; ++i) {
            const child = nested.layerOf(nested.itemAt(i))
            if (!child || !child.active)
                continue
            const r = child.hitRect
            const b = child.box
            // read so that the binding follows the child's placement
            void (b.x + b.y + b.scale + b.rotation + b.width + b.height)
            const corners = [[r.x, r.y], [r.x + r.width, r.y], [r.x, r.y + r.height],
                             [r.x + r.width, r.y + r.height]]
            for (const c of corners) {
                const p = b.mapToItem(raw, c[0], c[1])
                minX = Math.min(minX, p.x)
                minY = Math.min(minY, p.y)
                maxX = Math.max(maxX, p.x)
                maxY = Math.max(maxY, p.y)
            }
        }
        if (minX === Infinity)
            return Qt.rect(0, 0, content.width, content.height)
        return Qt.rect(minX, minY, maxX - minX, maxY - minY)
    }

    // Whether the point (layer coordinates) lies on this layer's clickable area.
    function hitTest(px, py) {
        if (!active || content.opacity <= 0.02)
            return false
        const p = clipLayer.mapToItem(content, px, py)
        if (kind === "composition") {
            for (let i = 0; i < nested.count; ++i) {
                const child = nested.layerOf(nested.itemAt(i))
                if (!child)
                    continue
                const q = content.mapToItem(child, p.x, p.y)
                if (child.hitTest(q.x, q.y))
                    return true
            }
            return false
        }
        const r = hitRect
        return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height
    }

    Item {
        id: content

        width: {
            if (clipLayer.kind === "shape")
                return Helpers.finite(clipData.shapeWidth, 0) || 800
            if (clipLayer.kind === "text")
                return 0.92 * clipLayer.canvasWidth
            if (clipLayer.kind === "composition" || clipLayer.kind === "particles")
                return clipLayer.canvasWidth
            return (Helpers.finite(clipData.assetWidth, 0) || clipLayer.canvasWidth) * clipLayer.fitRatio
        }
        height: {
            if (clipLayer.kind === "shape")
                return Helpers.finite(clipData.shapeHeight, 0) || 360
            if (clipLayer.kind === "text")
                return Titles.contentHeight(title.contentHeight, clipLayer.decoration)
            if (clipLayer.kind === "composition" || clipLayer.kind === "particles")
                return clipLayer.canvasHeight
            return (Helpers.finite(clipData.assetHeight, 0) || clipLayer.canvasHeight) * clipLayer.fitRatio
        }
        x: (clipLayer.canvasWidth - width) / 2 + Helpers.finite(clipLayer.values.x, 0) + clipLayer.dragOffset.x
        y: (clipLayer.canvasHeight - height) / 2 + Helpers.finite(clipLayer.values.y, 0) + clipLayer.dragOffset.y
        scale: Helpers.finite(clipLayer.values.scale, 1) * clipLayer.dragScale
        rotation: Helpers.finite(clipLayer.values.rotation, 0) + clipLayer.dragRotation
        opacity: Helpers.finite(clipLayer.values.opacity, 1)
        // an adjustment layer draws nothing itself: the stack grades what lies below it
        visible: clipLayer.kind !== "adjustment"
        transform: [
            Rotation {
                origin.x: content.width / 2
                origin.y: content.height / 2
                axis { x: 1; y: 0; z: 0 }
                angle: Helpers.finite(clipLayer.values.rotationX, 0)
            },
            Rotation {
                origin.x: content.width / 2
                origin.y: content.height / 2
                axis { x: 0; y: 1; z: 0 }
                angle: Helpers.finite(clipLayer.values.rotationY, 0)
            }
        ]

        // The clip's own picture, unscaled; drawn only through `texture`.
        Item {
            id: raw
            anchors.fill: parent

            RetainedImage {
                id: media
                objectName: "media"
                anchors.fill: parent
                visible: clipLayer.kind === "video" || clipLayer.kind === "image"
                source: clipLayer.frameSource
                asynchronous: !clipLayer.exportMode
                retain: !clipLayer.exportMode
                fillMode: Image.PreserveAspectFit
                cache: true
                // A picture drawn pixel for pixel onto whole canvas pixels samples
                // texel centres, where filtering gives the texel itself: the
                // software rasteriser's plain fetch gives the same pixels cheaper.
                smooth: !clipLayer.pixelExact
            }

            Rectangle {
                anchors.fill: parent
                visible: clipLayer.kind === "shape"
                color: clipData.color || "#8877ee"
                radius: Math.min(width / 2, height / 2, Math.max(0, Helpers.finite(clipLayer.values.radius, 0)))
                antialiasing: true
            }

            Loader {
                id: particles
                objectName: "particles"
                anchors.fill: parent
                active: clipLayer.kind === "particles"
                sourceComponent: ShaderEffect {
                    readonly property var sampled: clipLayer.values || ({})
                    // a size of 0 draws as 1
                    property vector4d particleParams: Qt.vector4d(clipLayer.localSeconds,
                                                                  Helpers.finite(sampled.particleDensity, 0.35),
                                                                  Helpers.finite(sampled.particleSize, 1) || 1,
                                                                  Helpers.finite(sampled.particleSpeed, 1))
                    property vector4d particleStyle: Qt.vector4d(
                        Tables.particleStyleCodes[clipData.particleStyle] || 0, width / Math.max(1, height),
                        0.37 * String(clipData.id || "").length, 0)
                    property color particleColor: clipData.color || "#ffffff"
                    fragmentShader: "qrc:/shaders/particles.frag.qsb"
                    blending: true
                }
            }

            Rectangle {
                id: plate
                objectName: "titlePlate"
                readonly property rect area: Titles.plateRect(clipLayer.titleRect,
                                                              Helpers.finite(clipLayer.values.platePadding, 0))
                visible: clipLayer.kind === "text" && Helpers.finite(clipLayer.values.plate, 0) > 0
                x: area.x
                y: area.y
                width: area.width
                height: area.height
                radius: 10
                color: clipData.plateColor || "#000000"
                opacity: Helpers.finite(clipLayer.values.plate, 0)
            }

            // The title as Qt lays it out. Only the reveal's own markup is rich
            // text: a title typed as markup shows its characters and loads nothing.
            Text {
                id: title
                objectName: "title"
                anchors.fill: parent
                anchors.margins: 20
                visible: clipLayer.kind === "text" && !clipLayer.glyphMotion
                text: clipLayer.characterReveal ? Titles.revealText(clipData, clipLayer.values, clipLayer.currentFrame)
                                                : (clipData.text || "")
                textFormat: clipLayer.characterReveal ? Text.RichText : Text.PlainText
                color: clipData.color || "white"
                font.family: clipData.font || "Yu Gothic UI"
                font.pixelSize: Helpers.finite(clipLayer.values.fontSize, 96)
                font.bold: clipData.bold === undefined ? true : clipData.bold === true
                font.italic: clipData.italic === true
                font.letterSpacing: Helpers.finite(clipLayer.values.tracking, 0)
                horizontalAlignment: clipLayer.titleAlign === 0 ? Text.AlignLeft
                                     : clipLayer.titleAlign === 2 ? Text.AlignRight : Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.WordWrap
                renderType: Text.QtRendering
            }

            FontMetrics {
                id: glyphMetrics
                font.family: title.font.family
                font.pixelSize: title.font.pixelSize
                font.bold: title.font.bold
                font.italic: title.font.italic
            }

            // Each character on its own, without wrapping, moved by the glyph motion.
            Item {
                id: glyphLayer
                objectName: "glyphLayer"
                x: title.x
                y: title.y
                width: title.width
                height: title.height
                visible: clipLayer.glyphMotion

                // {x, y, width, text} per character, numbered across lines
                readonly property var glyphs: {
                    if (!clipLayer.glyphMotion)
                        return []
                    const lines = Titles.lines(clipData.text || "")
                    const advances = lines.map(line => line.map(ch => glyphMetrics.advanceWidth(ch)))
                    const places = Titles.layout(advances, glyphMetrics.height, width, height, clipLayer.titleAlign,
                                                 title.font.letterSpacing)
                    const characters = [].concat(...lines)
                    return places.map((place, i) => Object.assign({text: characters[i]}, place))
                }
                readonly property var motions: clipLayer.glyphMotion
                    ? Titles.motions(clipData, clipLayer.values, clipLayer.currentFrame, clipLayer.frameRate,
                                     glyphs.length)
                    : []

                Repeater {
                    model: glyphLayer.glyphs
                    delegate: Text {
                        required property var modelData
                        required property int index
                        readonly property var motion: glyphLayer.motions[index] || ({dy: 0, opacity: 1, scale: 1})
                        x: modelData.x
                        y: modelData.y + motion.dy
                        width: modelData.width
                        height: glyphMetrics.height
                        opacity: motion.opacity
                        scale: motion.scale
                        text: modelData.text
                        textFormat: Text.PlainText
                        color: title.color
                        font.family: glyphMetrics.font.family
                        font.pixelSize: glyphMetrics.font.pixelSize
                        font.bold: glyphMetrics.font.bold
                        font.italic: glyphMetrics.font.italic
                        renderType: Text.QtRendering
                    }
                }
            }

            ShaderEffectSource {
                id: glyphTexture
                objectName: "glyphTexture"
                x: title.x
                y: title.y
                width: title.width
                height: title.height
                visible: false
                sourceItem: clipLayer.glyphMotion ? glyphLayer : (clipLayer.kind === "text" ? title : null)
                hideSource: true
                live: clipLayer.active
                smooth: true
                textureSize: clipLayer.textureSize(title)
            }

            // The title again, with its outlines and shadow.
            ShaderEffect {
                id: titleEffect
                objectName: "titleEffect"
                readonly property var sampled: clipLayer.values || ({})
                x: title.x
                y: title.y
                width: title.width
                height: title.height
                visible: clipLayer.kind === "text"
                property variant source: glyphTexture
                property color outlineColor: Helpers.finite(sampled.outline, 0) > 0
                                             ? (clipData.outlineColor || "#181823") : "transparent"
                property color outline2Color: Helpers.finite(sampled.outline2, 0) > 0
                                              ? (clipData.outline2Color || "#ffffff") : "transparent"
                property color shadowColor: clipData.shadowColor || "#000000"
                property vector4d widths: Qt.vector4d(Helpers.finite(sampled.outline, 0),
                                                      Helpers.finite(sampled.outline2, 0),
                                                      Helpers.finite(sampled.shadow, 0),
                                                      Helpers.finite(sampled.shadowBlur, 0))
                property vector4d geometry: Qt.vector4d(Helpers.finite(sampled.shadowDistance, 0) * 0.7071,
                                                        Helpers.finite(sampled.shadowDistance, 0) * 0.7071,
                                                        Math.max(2, width), Math.max(2, height))
                property vector4d reveal: Qt.vector4d(0, 1, 0.02, 0)
                fragmentShader: "qrc:/shaders/textfx.frag.qsb"
                blending: true
            }

            LayerStack {
                id: nested
                objectName: "layers"
                anchors.fill: parent
                model: clipLayer.kind === "composition" ? (clipData.childLayers || []) : []
                clips: clipLayer.kind === "composition" ? (clipData.childLayers || []) : []
                live: clipLayer.active
                delegate: Loader {
                    id: childLoader

                    required property var modelData
                    required property int index

                    parent: nested.containerFor(index)
                    z: index
                    width: raw.width
                    height: raw.height

                    // Bindings are in place before the child completes, so no
                    // child asks for a picture at frame 0 first.
                    Component.onCompleted: setSource("Layer.qml", {
                        clipData: Qt.binding(() => childLoader.modelData),
                        currentFrame: Qt.binding(() => clipLayer.clipTime.childFrame),
                        parentActive: Qt.binding(() => clipLayer.active),
                        parentScale: Qt.binding(() => clipLayer.drawScale),
                        insideComposition: true,
                        frameRate: Qt.binding(() => clipLayer.frameRate),
                        canvasWidth: Qt.binding(() => clipLayer.canvasWidth),
                        canvasHeight: Qt.binding(() => clipLayer.canvasHeight),
                        exportMode: Qt.binding(() => clipLayer.exportMode),
                        previewWidth: Qt.binding(() => clipLayer.previewWidth)
                    })
                }
            }
        }

        ShaderEffectSource {
            id: texture
            objectName: "layerTexture"
            anchors.fill: parent
            visible: false
            sourceItem: clipLayer.straight ? null : raw
            hideSource: true
            recursive: true
            live: clipLayer.active
            smooth: true
            textureSize: clipLayer.textureSize(content)
            format: clipLayer.textureFormat
        }

        RetainedImage {
            id: matte
            width: 1
            height: 1
            visible: false
            source: clipLayer.matteSource
            asynchronous: !clipLayer.exportMode
            retain: !clipLayer.exportMode
            cache: true
            smooth: true
        }

        // Coverage of the clip's masks: white inside adding shapes, black
        // inside later subtracting ones, transparent elsewhere.
        Item {
            id: maskItem
            anchors.fill: parent
            visible: clipLayer.hasMasks

            Repeater {
                model: clipLayer.masksNow
                delegate: Shape {
                    required property var modelData
                    anchors.fill: parent
                    ShapePath {
                        strokeWidth: -1
                        strokeColor: "transparent"
                        fillColor: modelData.subtract ? "black" : "white"
                        fillRule: ShapePath.WindingFill
                        PathSvg { path: modelData.svg }
                    }
                }
            }
        }

        ShaderEffectSource {
            id: maskTexture
            objectName: "maskTexture"
            anchors.fill: parent
            visible: false
            sourceItem: clipLayer.hasMasks ? maskItem : null
            hideSource: true
            // the default shape renderer's edges, smoothed by multisampling
            samples: 4
            live: clipLayer.active
            smooth: true
            textureSize: clipLayer.textureSize(content)
            format: clipLayer.textureFormat
        }

        Item {
            id: graded
            anchors.fill: parent
            visible: clipLayer.kind !== "adjustment" && !clipLayer.straight

            GradeEffect {
                id: gradeEffect
                anchors.fill: parent
                source: texture
                values: clipLayer.values
                clipData: clipLayer.clipData
                privacy: clipLayer.privacy
                matte: matte.current
                matteUsed: clipLayer.matteActive
                maskInput: clipLayer.hasMasks ? maskTexture : null
                pathMaskUsed: clipLayer.hasMasks
                contentWidth: content.width
                contentHeight: content.height
            }
        }

        PluginChain {
            id: pluginChain
            objectName: "pluginChain"
            anchors.fill: parent
            visible: clipLayer.kind !== "adjustment"
            source: graded
            effects: clipData.plugins || []
            time: clipLayer.localSeconds
            live: clipLayer.active
        }

        Rectangle {
            x: clipLayer.hitRect.x
            y: clipLayer.hitRect.y
            width: clipLayer.hitRect.width
            height: clipLayer.hitRect.height
            visible: clipLayer.outline > 0 && clipLayer.active && !clipLayer.exportMode
            color: "transparent"
            border.width: 1.5 / Math.max(0.001, clipLayer.uiScale * Math.abs(content.scale))
            border.color: clipLayer.outline === 2 ? "#8ee2cb" : "#808ee2cb"
            antialiasing: true
        }
    }
}
