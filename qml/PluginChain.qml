import QtQuick
import "Helpers.js" as Helpers

// A clip's effect plugins after its grade: one full-frame shader pass per
// usable entry of `effects`, in order, each reading the one before; only the
// last pass reaches the screen. Entries whose plugin the registry does not
// hold or could not bake are left out. With none left nothing is made and
// `source` shows as it is.
//
// The passes are worked out when the list is set or changes; a plugin reload
// alone does not touch a chain that exists.
Item {
    id: chain

    property Item source: null
    property var effects: []
    property real time: 0
    property bool live: true
    // {id, url, params} of each pass, params being the eight values the shader reads
    readonly property var active: plan

    property var plan: []
    readonly property int textureFormat: studio.renderHighPrecision ? ShaderEffectSource.RGBA16F
                                                                    : ShaderEffectSource.RGBA8

    onEffectsChanged: rebuild()
    Component.onCompleted: rebuild()

    // A missing parameter reads 0; every value is then held inside the range
    // its plugin declares, so that no value a document may hold (the document
    // checks only that parameters are finite) breaks a shader's formula.
    function passParams(entry, ranges) {
        const given = entry.params || []
        const values = []
        for (let i = 0; i < 8; ++i) {
            let v = Helpers.finite(given[i], 0)
            const range = ranges[i]
            if (range)
                v = Math.min(Math.max(v, Helpers.finite(range.min, 0)), Helpers.finite(range.max, 0))
            values.push(v)
        }
        return values
    }

    function rebuild() {
        const list = effects || []
        const passes = []
        let manifests = null
        for (let i = 0; i < list.length; ++i) {
            const entry = list[i]
            const id = entry && typeof entry.id === "string" ? entry.id : ""
            if (id === "")
                continue
            const url = studio.pluginShaderUrl(id)
            if (!url)
                continue
            if (manifests === null) {
                manifests = {}
                for (const plugin of studio.effectPlugins)
                    manifests[plugin.id] = plugin.params || []
            }
            passes.push({id: id, url: url, params: passParams(entry, manifests[id] || [])})
        }
        // an equal plan keeps its passes: an edit of the clip elsewhere rebuilds nothing
        if (JSON.stringify(passes) !== JSON.stringify(plan))
            plan = passes
    }

    Loader {
        id: input
        active: chain.plan.length > 0
        sourceComponent: ShaderEffectSource {
            objectName: "pluginInput"
            width: chain.width
            height: chain.height
            visible: false
            sourceItem: chain.source
            hideSource: true
            live: chain.live
            smooth: true
            textureSize: Qt.size(Math.max(2, Math.ceil(chain.width)), Math.max(2, Math.ceil(chain.height)))
            format: chain.textureFormat
        }
    }

    Repeater {
        id: passes
        model: chain.plan

        delegate: Item {
            id: pass

            required property var modelData
            required property int index
            readonly property bool last: index === chain.plan.length - 1
            // the pass before's output, or the chain's input while that pass is not there yet
            readonly property Item previous: {
                void passes.count
                const before = index > 0 ? passes.itemAt(index - 1) : null
                return before && before.output ? before.output : input.item
            }
            readonly property Item output: outputTexture.item

            objectName: "pluginPass"
            anchors.fill: parent

            ShaderEffect {
                id: effect
                objectName: "pluginEffect"
                anchors.fill: parent
                property variant source: pass.previous
                property vector4d params0: Qt.vector4d(pass.modelData.params[0], pass.modelData.params[1],
                                                       pass.modelData.params[2], pass.modelData.params[3])
                property vector4d params1: Qt.vector4d(pass.modelData.params[4], pass.modelData.params[5],
                                                       pass.modelData.params[6], pass.modelData.params[7])
                property vector4d info: Qt.vector4d(chain.time, width, height, 0)
                fragmentShader: pass.modelData.url
                blending: true
            }

            Loader {
                id: outputTexture
                active: !pass.last
                sourceComponent: ShaderEffectSource {
                    objectName: "pluginOutput"
                    width: chain.width
                    height: chain.height
                    visible: false
                    sourceItem: effect
                    hideSource: true
                    live: chain.live
                    smooth: true
                    textureSize: Qt.size(Math.max(2, Math.ceil(chain.width)), Math.max(2, Math.ceil(chain.height)))
                    format: chain.textureFormat
                }
            }
        }
    }
}
