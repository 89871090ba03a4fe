import QtQuick
import QtQml.Models
import Studio.Compositor

// The layers of one composition, bottom first, cut into groups at every break:
// an adjustment layer or a layer with a non-normal blend mode. Layers between
// breaks are drawn straight into their container with ordinary "over"
// blending. Each group captures the whole picture below it (the base, or the
// group under it), meets it with its break layer in blend.frag and then draws
// its normal layers on top; only the topmost group reaches the screen
// directly, everything else through the chain of captures.
Item {
    id: stack

    property alias model: layerInstances.model
    property var clips: []
    property Component delegate: null
    property bool live: true
    // blend mode name to the code blend.frag reads
    readonly property var blendCodes: Tables.blendCodes
    readonly property var breaks: findBreaks(clips)
    property alias count: layerInstances.count

    // group items by index, replaced whole whenever one comes or goes so that
    // every layer's container is looked up again
    property var groupItems: []

    function isBreak(entry) {
        return !!entry && (entry.type === "adjustment" || blendCode(entry) !== 0)
    }

    function findBreaks(list) {
        const found = []
        if (!list)
            return found
        for (let i = 0; i < list.length; ++i) {
            if (isBreak(list[i]))
                found.push(i)
        }
        return found
    }

    function blendCode(entry) {
        const mode = entry ? entry.blendMode : undefined
        return typeof mode === "string" && blendCodes.hasOwnProperty(mode) ? blendCodes[mode] : 0
    }

    function itemAt(i) {
        return layerInstances.objectAt(i)
    }

    function groupFor(index) {
        let group = -1
        for (let k = 0; k < breaks.length && index >= breaks[k]; ++k)
            group = k
        return group
    }

    function containerFor(index) {
        const groups = groupItems
        const k = groupFor(index)
        if (k < 0 || !groups[k])
            return base
        return breaks[k] === index ? groups[k].holder : groups[k].after
    }

    function layerOf(item) {
        if (!item)
            return null
        return item instanceof Loader ? item.item : item
    }

    function setGroupItem(index, item) {
        const groups = groupItems.slice()
        while (groups.length <= index)
            groups.push(null)
        groups[index] = item
        while (groups.length > 0 && !groups[groups.length - 1])
            groups.pop()
        groupItems = groups
    }

    Item {
        id: base
        width: stack.width
        height: stack.height
    }

    Repeater {
        id: groupRepeater
        model: stack.breaks.length
        onItemAdded: (index, item) => stack.setGroupItem(index, item)
        onItemRemoved: (index, item) => {
            item.release()
            if (stack.groupItems[index] === item)
                stack.setGroupItem(index, null)
        }

        delegate: Item {
            id: group

            required property int index
            property alias holder: holder
            property alias after: after
            readonly property int breakRow: index < stack.breaks.length ? stack.breaks[index] : -1
            readonly property var entry: (stack.clips && stack.clips[breakRow]) || ({})
            readonly property bool adjustment: entry.type === "adjustment"
            // the break layer's Layer, once it sits in the holder
            readonly property var breakLayer: {
                void holder.children.length
                void stack.count
                return stack.layerOf(stack.itemAt(breakRow))
            }
            readonly property var breakValues: breakLayer && breakLayer.values ? breakLayer.values : ({})
            readonly property size textureSize: Qt.size(Math.max(2, Math.ceil(width)), Math.max(2, Math.ceil(height)))
            readonly property int textureFormat: studio.renderHighPrecision ? ShaderEffectSource.RGBA16F
                                                                            : ShaderEffectSource.RGBA8

            width: stack.width
            height: stack.height

            readonly property bool live: stack.live

            // A hidden texture of one stage of the group at the group's size,
            // precision and liveness. An inline component sees no ids of this
            // file, so it reads them from the group, its parent.
            component Capture: ShaderEffectSource {
                anchors.fill: parent
                hideSource: true
                visible: false
                smooth: true
                live: parent.live
                textureSize: parent.textureSize
                format: parent.textureFormat
            }

            // A removed group is destroyed only later: it lets go of the
            // items it captures (and hides) at once.
            function release() {
                backdrop.sourceItem = null
                layerTex.sourceItem = null
                adjustTex.sourceItem = null
                visible = false
            }

            Capture {
                id: backdrop
                sourceItem: group.index === 0 ? base : (stack.groupItems[group.index - 1] || null)
            }

            Item {
                id: holder
                anchors.fill: parent
            }

            Capture {
                id: layerTex
                sourceItem: holder
            }

            // The adjustment layer's grade over the picture below, at the
            // layer's opacity while it is active and nothing otherwise. Its
            // own blend mode is ignored: it always meets the backdrop as normal.
            Item {
                id: adjustHolder
                anchors.fill: parent
                visible: group.adjustment

                // Blur, glow, key and the colour stages act on the picture
                // below; no privacy, matte or path mask reaches it.
                GradeEffect {
                    objectName: "adjustmentGrade"
                    anchors.fill: parent
                    source: backdrop
                    values: group.breakValues
                    clipData: group.entry
                    contentWidth: group.width
                    contentHeight: group.height
                    opacity: group.adjustment && group.breakLayer && group.breakLayer.active
                             ? (typeof group.breakValues.opacity === "number" ? group.breakValues.opacity : 1)
                             : 0
                }
            }

            Capture {
                id: adjustTex
                sourceItem: group.adjustment ? adjustHolder : null
            }

            ShaderEffect {
                anchors.fill: parent
                property variant backdrop: backdrop
                property variant source: group.adjustment ? adjustTex : layerTex
                property vector4d blendParams: Qt.vector4d(group.adjustment ? 0 : stack.blendCode(group.entry),
                                                           studio.linearBlending ? 1 : 0, 0, 0)
                fragmentShader: "qrc:/shaders/blend.frag.qsb"
                blending: true
            }

            Item {
                id: after
                anchors.fill: parent
            }
        }
    }

    // The layers themselves. An Instantiator rather than a Repeater: each
    // delegate places itself through its `parent` binding (containerFor), and
    // a Repeater would try to stack it among siblings it no longer has.
    Instantiator {
        id: layerInstances
        delegate: stack.delegate
    }
}
