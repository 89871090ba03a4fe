import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Binds a clip to an object a tracking analysis found: the clip then moves
// with it. The track list is read once, when the dialog opens.
Dialog {
    id: dialog
    objectName: "followDialog"

    property string targetId: ""
    property var tracks: []
    readonly property var binding: studio.selected && studio.selected.follow ? studio.selected.follow : ({})
    property real anchorValue: 0
    readonly property bool offsetsValid: offsetValid(offsetX.text) && offsetValid(offsetY.text)

    // A decimal number with "." as its mark, whatever the system locale, within ±100000.
    function offsetValid(text) {
        const trimmed = String(text).trim()
        if (!/^[-+]?([0-9]+(\.[0-9]*)?|\.[0-9]+)$/.test(trimmed))
            return false
        return Math.abs(Number(trimmed)) <= 100000
    }

    function showFor(clipId) {
        targetId = clipId
        tracks = studio.motionTracks()
        studio.select(clipId)
        const follow = binding
        const found = tracks.findIndex(t => t.sourceId === follow.sourceId && t.trackId === follow.trackId)
        trackList.currentIndex = tracks.length > 0 ? Math.max(0, found) : -1
        offsetX.text = String(follow.offsetX !== undefined ? follow.offsetX : 0)
        offsetY.text = String(follow.offsetY !== undefined ? follow.offsetY : 0)
        anchorValue = follow.anchor === -0.5 || follow.anchor === 0.5 ? follow.anchor : 0
        smoothing.value = follow.smoothing !== undefined ? follow.smoothing : 2
        hold.checked = follow.hold === true
        open()
    }

    function apply() {
        const entry = tracks[trackList.currentIndex]
        if (!entry)
            return
        if (studio.followMotion(targetId, entry.sourceId, entry.trackId, Number(offsetX.text.trim()),
                                Number(offsetY.text.trim()), anchorValue, smoothing.value,
                                hold.checked))
            close()
        else
            studio.notify("追従を設定できません。対象自身・音声・解析元の動画やロック中の素材は追従先にできません。")
    }

    title: "字幕・素材の追従を設定"
    width: 550
    modal: true
    anchors.centerIn: Overlay.overlay

    ColumnLayout {
        width: parent.width
        spacing: 8

        Label {
            objectName: "followExplanation"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: dialog.tracks.length > 0
                  ? "解析済みの対象を選択してください。追従はこの素材が表示される期間に適用します。"
                  : "解析結果がありません。先に動画を右クリックして「対象をトラッキング」を実行してください。"
        }
        ListView {
            id: trackList
            objectName: "followTracks"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(160, Math.max(1, count) * 28)
            clip: true
            model: dialog.tracks
            delegate: ItemDelegate {
                required property var modelData
                required property int index
                width: ListView.view.width
                height: 28
                highlighted: ListView.isCurrentItem
                text: modelData.label
                contentItem: Text {
                    text: parent.text
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    verticalAlignment: Text.AlignVCenter
                    color: "#dce3ef"
                }
                onClicked: trackList.currentIndex = index
            }
        }
        GridLayout {
            columns: 2
            columnSpacing: 8
            rowSpacing: 6
            Label { text: "基準位置" }
            Choice {
                objectName: "followAnchor"
                Layout.fillWidth: true
                entries: [[-0.5, "対象の上端"], [0, "対象の中心"], [0.5, "対象の下端"]]
                current: dialog.anchorValue
                onChosen: (id) => dialog.anchorValue = id
            }
            Label { text: "横にずらす（px）" }
            TextField {
                id: offsetX
                objectName: "followOffsetX"
                Layout.fillWidth: true
                text: "0"
                inputMethodHints: Qt.ImhFormattedNumbersOnly
            }
            Label { text: "縦（px）" }
            TextField {
                id: offsetY
                objectName: "followOffsetY"
                Layout.fillWidth: true
                text: "0"
                inputMethodHints: Qt.ImhFormattedNumbersOnly
            }
            Label { text: "揺れをならす（前後のフレーム数）" }
            SpinBox {
                id: smoothing
                objectName: "followSmoothing"
                from: 0
                to: 15
                value: 2
            }
        }
        CheckBox {
            id: hold
            objectName: "followHold"
            text: "対象を見失ったときは最後の位置に留める"
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            color: "#9bacbf"
            text: "OFFの場合、見失った区間は非表示になります。解析範囲外も非表示です。素材の長さはタイムラインで調整できます。既存の位置アニメーションは追従位置に加算されます。"
        }
        RowLayout {
            spacing: 6
            StudioButton {
                objectName: "followDetach"
                text: "追従を解除"
                enabled: Object.keys(dialog.binding).length > 0
                onClicked: {
                    studio.detachMotion(dialog.targetId)
                    dialog.close()
                }
            }
            Item { Layout.fillWidth: true }
            StudioButton {
                objectName: "followCancel"
                text: "キャンセル"
                onClicked: dialog.close()
            }
            StudioButton {
                objectName: "followApply"
                text: "適用"
                enabled: dialog.tracks.length > 0 && dialog.offsetsValid
                onClicked: dialog.apply()
            }
        }
    }
}
