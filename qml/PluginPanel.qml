import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The effect plugins of a clip, at most four, in order, with one slider per
// plugin parameter. Every change writes the whole list.
Column {
    id: panel

    property var clipInfo: ({})

    readonly property bool active: studio.selectedId !== "" && !!clipInfo && clipInfo.id !== undefined
    readonly property var installed: studio.effectPlugins
    readonly property var offered: installed.filter(plugin => !plugin.error)
    readonly property var applied: clipInfo && Array.isArray(clipInfo.plugins) ? clipInfo.plugins : []

    spacing: 6

    function descriptor(id) {
        for (const plugin of installed) {
            if (plugin.id === id)
                return plugin
        }
        return null
    }

    function copy() {
        return applied.map(entry => ({ id: entry.id, params: Array.isArray(entry.params) ? entry.params.slice() : [] }))
    }

    function write(list) {
        studio.setProperty("plugins", list)
    }

    function add(plugin) {
        const list = copy()
        list.push({ id: plugin.id, params: (plugin.params || []).map(p => Number(p["default"])) })
        write(list)
    }

    function swap(index, other) {
        const list = copy()
        const entry = list[index]
        list[index] = list[other]
        list[other] = entry
        write(list)
    }

    function remove(index) {
        const list = copy()
        list.splice(index, 1)
        write(list)
    }

    // The digits after the key's first letter name the value's place.
    function setValue(index, key, value) {
        const place = parseInt(String(key).slice(1), 10)
        if (!(place >= 0))
            return
        const list = copy()
        const params = list[index].params
        while (params.length <= place)
            params.push(0)
        if (params[place] === value)
            return
        params[place] = value
        write(list)
    }

    // A local file's URL: each path segment percent-encoded, so a folder whose
    // name holds "#", "?" or "%" still names that folder.
    function localFileUrl(path) {
        const text = String(path)
        const encoded = text.split("/").map(part => encodeURIComponent(part).replace(/%3A/g, ":")).join("/")
        return Qt.url("file://" + (text.startsWith("/") ? "" : "/") + encoded)
    }

    Label {
        text: "PLUGINS"
        color: "#74859f"
        font.pixelSize: 9
        font.letterSpacing: 1.8
    }

    RowLayout {
        width: parent.width
        spacing: 6
        Choice {
            id: choice
            objectName: "pluginChoice"
            Layout.fillWidth: true
            property int chosenIndex: 0
            enabled: panel.offered.length > 0
            entries: panel.offered.length > 0 ? panel.offered.map((plugin, i) => [i, String(plugin.name)])
                                              : [[0, "プラグインがありません"]]
            current: chosenIndex
            onChosen: (id) => chosenIndex = id
        }
        StudioButton {
            objectName: "pluginAdd"
            text: "追加"
            enabled: panel.active && panel.offered.length > 0 && panel.applied.length < 4
            onClicked: panel.add(panel.offered[Math.min(choice.chosenIndex, panel.offered.length - 1)])
        }
    }

    Repeater {
        model: panel.applied
        delegate: Column {
            id: entry
            required property var modelData
            required property int index
            readonly property var plugin: panel.descriptor(modelData.id)
            readonly property bool failed: !plugin || !!plugin.error
            objectName: "pluginRow_" + index
            width: panel.width
            spacing: 4

            RowLayout {
                width: parent.width
                spacing: 4
                Text {
                    objectName: "pluginName"
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: entry.failed ? "#d48a8a" : "#dce3ef"
                    text: (entry.index + 1) + ". " + (entry.plugin ? String(entry.plugin.name)
                                                                   : String(entry.modelData.id) + "（見つかりません）")
                }
                StudioButton {
                    objectName: "pluginUp"
                    implicitWidth: 26
                    implicitHeight: 24
                    text: "↑"
                    enabled: panel.active && entry.index > 0
                    onClicked: panel.swap(entry.index, entry.index - 1)
                }
                StudioButton {
                    objectName: "pluginDown"
                    implicitWidth: 26
                    implicitHeight: 24
                    text: "↓"
                    enabled: panel.active && entry.index < panel.applied.length - 1
                    onClicked: panel.swap(entry.index, entry.index + 1)
                }
                StudioButton {
                    objectName: "pluginRemove"
                    implicitWidth: 26
                    implicitHeight: 24
                    text: "×"
                    enabled: panel.active
                    onClicked: panel.remove(entry.index)
                }
            }

            Text {
                visible: !!entry.plugin && !!entry.plugin.error
                width: parent.width
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                font.pixelSize: 10
                color: "#d48a8a"
                text: entry.plugin && entry.plugin.error ? String(entry.plugin.error) : ""
            }

            Repeater {
                model: entry.plugin && !entry.plugin.error ? entry.plugin.params : []
                delegate: RowLayout {
                    required property var modelData
                    required property int index
                    readonly property real low: Number(modelData.min)
                    readonly property real high: Number(modelData.max)
                    readonly property int place: parseInt(String(modelData.key).slice(1), 10)
                    readonly property real stored: {
                        const values = entry.modelData.params
                        const value = Array.isArray(values) && place < values.length ? Number(values[place]) : NaN
                        return isFinite(value) ? value : Number(modelData["default"])
                    }
                    width: entry.width
                    spacing: 4
                    Label {
                        Layout.preferredWidth: 70
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        font.pixelSize: 10
                        color: "#aeb5c7"
                        text: String(modelData.label)
                    }
                    Slider {
                        id: slider
                        objectName: "pluginSlider"
                        Layout.fillWidth: true
                        enabled: panel.active
                        from: low
                        to: high
                        value: stored
                        onPressedChanged: {
                            if (pressed)
                                return
                            const number = value
                            value = Qt.binding(() => stored)
                            panel.setValue(entry.index, modelData.key, number)
                        }
                    }
                    Label {
                        Layout.preferredWidth: 36
                        font.pixelSize: 10
                        text: slider.value.toFixed(high - low > 10 ? 0 : 2)
                    }
                }
            }
        }
    }

    RowLayout {
        spacing: 6
        StudioButton {
            objectName: "pluginFolderButton"
            text: "フォルダーを開く"
            hint: "自作のプラグインを置くフォルダー（作り方は PLUGIN_SDK.md）"
            onClicked: Qt.openUrlExternally(panel.localFileUrl(studio.pluginFolder()))
        }
        StudioButton {
            objectName: "pluginReload"
            text: "再読み込み"
            onClicked: studio.reloadPlugins()
        }
    }
}
