import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The Bezier masks of the selected clip: add a preset or draw a path, choose
// the mask that the monitor's editor works on, its mode, shape keys, feather,
// inversion and the motion track the masks follow.
Column {
    id: panel

    // Shared with the monitor's mask editor.
    property bool editing: false
    property bool pen: false
    property int maskIndex: 0

    readonly property var clipRecord: studio.selected || ({})
    readonly property string clipId: clipRecord.id || ""
    readonly property var masks: clipRecord.masks || []
    readonly property var tracks: {
        studio.revision
        return studio.motionTracks()
    }
    // "追従しない" first, then every motion track of the composition.
    readonly property var trackEntries: [{label: "追従しない", sourceId: "", trackId: ""}].concat(
        tracks.map(track => ({label: String(track.label), sourceId: String(track.sourceId),
                              trackId: String(track.trackId)})))
    readonly property int trackIndex: {
        const link = clipRecord.maskTrack || {}
        return Math.max(0, trackEntries.findIndex(entry => entry.sourceId !== ""
                                                  && entry.sourceId === link.sourceId
                                                  && entry.trackId === link.trackId))
    }

    spacing: 4

    onMasksChanged: {
        if (maskIndex > masks.length - 1)
            maskIndex = Math.max(0, masks.length - 1)
    }

    function add(kind) {
        const count = masks.length
        if (studio.addMask(clipId, kind)) {
            maskIndex = count
            editing = true
        }
    }

    Label {
        text: "MASKS"
        color: "#74859f"
        font.pixelSize: 9
        font.letterSpacing: 1.8
    }
    Flow {
        width: panel.width
        spacing: 4
        Button {
            objectName: "addRectMask"
            text: "＋ 矩形"
            enabled: panel.masks.length < 4
            onClicked: panel.add("rect")
        }
        Button {
            objectName: "addEllipseMask"
            text: "＋ 楕円"
            enabled: panel.masks.length < 4
            onClicked: panel.add("ellipse")
        }
        Button {
            objectName: "maskPenButton"
            text: "ペンで描く"
            enabled: panel.masks.length < 4
            checkable: true
            checked: panel.pen
            ToolTip.visible: hovered
            ToolTip.text: "プレビューをクリックして点を打ち、最初の点のクリックかダブルクリックで閉じます"
            onClicked: {
                panel.pen = !panel.pen
                panel.editing = true
            }
        }
    }
    CheckBox {
        objectName: "maskEditingBox"
        text: "プレビューでマスクを編集"
        enabled: panel.masks.length > 0 || panel.pen
        checked: panel.editing
        onToggled: panel.editing = checked
    }
    Repeater {
        model: panel.masks.length
        delegate: RowLayout {
            id: row
            required property int index
            readonly property var mask: panel.masks[index] || ({})
            objectName: "maskRow" + index
            width: panel.width
            spacing: 4
            RadioButton {
                objectName: "maskChoose"
                checked: panel.maskIndex === row.index
                onClicked: panel.maskIndex = row.index
            }
            Label {
                objectName: "maskTitle"
                Layout.fillWidth: true
                text: "マスク " + (row.index + 1)
                      + (row.mask.keys && row.mask.keys.length > 0 ? "  ◆" + row.mask.keys.length : "")
            }
            Choice {
                objectName: "maskMode"
                Layout.preferredWidth: 92
                entries: [["add", "追加"], ["subtract", "切り抜き"]]
                current: row.mask.mode === "subtract" ? "subtract" : "add"
                onChosen: (mode) => studio.setMaskMode(panel.clipId, row.index, mode)
            }
            Button {
                objectName: "maskKey"
                text: "◇"
                ToolTip.visible: hovered
                ToolTip.text: "現在位置に形のキーを追加（以後の編集はキーとして記録）"
                onClicked: studio.addMaskKey(panel.clipId, row.index)
            }
            Button {
                objectName: "maskRemove"
                text: "×"
                ToolTip.visible: hovered
                ToolTip.text: "マスクを削除"
                onClicked: studio.removeMask(panel.clipId, row.index)
            }
        }
    }
    Param {
        objectName: "param_maskFeather"
        visible: panel.masks.length > 0
        width: panel.width
        label: "境界ぼかし"
        keyName: "maskFeather"
        minimum: 0
        maximum: 200
        step: 1
        decimals: 0
    }
    CheckBox {
        objectName: "maskInvertBox"
        visible: panel.masks.length > 0
        text: "マスクを反転（内側を隠す）"
        checked: panel.clipRecord.maskInvert === true
        onToggled: studio.setProperty("maskInvert", checked)
    }
    RowLayout {
        visible: panel.masks.length > 0
        width: panel.width
        spacing: 6
        Label { text: "追従" }
        ComboBox {
            objectName: "maskTrackChoice"
            Layout.fillWidth: true
            focusPolicy: Qt.NoFocus
            model: panel.trackEntries.map(entry => entry.label)
            currentIndex: panel.trackIndex
            delegate: ItemDelegate {
                required property var modelData
                required property int index
                width: ListView.view ? ListView.view.width : 120
                text: modelData
                contentItem: Text {
                    text: parent.modelData
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: "#dce3ef"
                }
            }
            onActivated: (index) => {
                currentIndex = Qt.binding(() => panel.trackIndex)
                const entry = panel.trackEntries[index]
                studio.linkMaskTrack(panel.clipId, entry.sourceId, entry.trackId)
            }
        }
    }
    Label {
        objectName: "maskTrackHint"
        visible: panel.masks.length > 0 && panel.tracks.length === 0
        width: panel.width
        wrapMode: Text.Wrap
        color: "#6d768a"
        font.pixelSize: 11
        text: "「対象をトラッキング」で解析すると、マスクを動きに追従させられます。"
    }
}
