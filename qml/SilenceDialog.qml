import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Silence removal for one video or audio clip: the quiet stretches previewed
// on its waveform while the sliders move, cut through one undoable edit.
Dialog {
    id: dialog
    objectName: "silenceDialog"

    property string clipId: ""
    readonly property var target: {
        for (const entry of studio.clips) {
            if (entry.id === dialog.clipId)
                return entry
        }
        return ({})
    }
    readonly property var sourceSpan: studio.sourceRange(target)
    readonly property real sourceFrom: sourceSpan[0]
    readonly property real sourceTo: sourceSpan[1]
    // Asked again whenever a slider moves, the clip changes, the project is
    // edited or an envelope has been analysed.
    readonly property var preview: {
        if (!visible || clipId === "")
            return ({ ready: false, message: "" })
        studio.revision
        studio.waveformRevision
        return studio.silencePreview(clipId, thresholdSlider.value, minimumSlider.value, paddingSlider.value)
    }
    readonly property bool cuttable: preview.ready === true && preview.count > 0

    function showFor(id) {
        clipId = id
        open()
    }

    function statusText() {
        if (preview.ready !== true)
            return preview.message || ""
        if (preview.count === 0)
            return "条件に合う無音部分はありません"
        return preview.count + " か所・" + preview.seconds.toFixed(1) + " 秒をカットします（"
               + preview.clipSeconds.toFixed(1) + " 秒 → " + (preview.clipSeconds - preview.seconds).toFixed(1) + " 秒）"
    }

    modal: true
    width: 560
    anchors.centerIn: Overlay.overlay
    title: "無音部分をカット"

    footer: DialogButtonBox {
        Button {
            objectName: "silenceCutButton"
            text: "カットする"
            enabled: dialog.cuttable
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
        Button {
            objectName: "silenceCancelButton"
            text: "キャンセル"
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
    onAccepted: {
        if (cuttable)
            studio.removeSilence(clipId, thresholdSlider.value, minimumSlider.value, paddingSlider.value, rippleAllBox.checked)
    }

    ColumnLayout {
        width: parent.width
        spacing: 8

        Label {
            objectName: "silenceClipName"
            Layout.fillWidth: true
            elide: Text.ElideRight
            text: dialog.target.name || ""
        }
        Item {
            id: strip
            objectName: "silenceStrip"
            Layout.fillWidth: true
            Layout.preferredHeight: 70
            clip: true

            Rectangle {
                anchors.fill: parent
                color: "#141821"
            }
            Image {
                objectName: "silenceWaveform"
                anchors.fill: parent
                asynchronous: true
                cache: false
                fillMode: Image.Stretch
                source: dialog.visible && dialog.target.assetId && strip.width > 0
                        ? "image://waveform/" + dialog.target.assetId + "/" + dialog.sourceFrom.toFixed(3) + "/"
                          + dialog.sourceTo.toFixed(3) + "/" + Math.round(strip.width) + "/" + Math.round(strip.height)
                          + "/8ee2cb/" + studio.waveformRevision
                        : ""
            }
            Repeater {
                model: dialog.preview.ready === true ? dialog.preview.ranges : []
                delegate: Rectangle {
                    required property var modelData
                    readonly property real span: Math.max(0.001, dialog.sourceTo - dialog.sourceFrom)
                    objectName: "silenceBox"
                    x: (modelData[0] - dialog.sourceFrom) / span * strip.width
                    width: Math.max(1, (modelData[1] - modelData[0]) / span * strip.width)
                    height: strip.height
                    color: "#88e05a5a"
                    border.color: "#e05a5a"
                    border.width: 1
                }
            }
        }
        Label {
            objectName: "silenceStatus"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            color: dialog.preview.ready === true ? "#8ee2cb" : "#c0a879"
            text: dialog.statusText()
        }
        GridLayout {
            Layout.fillWidth: true
            columns: 3
            columnSpacing: 8

            Label { text: "無音とみなす音量" }
            Slider {
                id: thresholdSlider
                objectName: "silenceThreshold"
                Layout.fillWidth: true
                from: -60
                to: -20
                stepSize: 1
                value: -40
            }
            Label { text: thresholdSlider.value.toFixed(0) + " dB" }

            Label { text: "最短の無音" }
            Slider {
                id: minimumSlider
                objectName: "silenceMinimum"
                Layout.fillWidth: true
                from: 0.2
                to: 3
                stepSize: 0.05
                value: 0.5
            }
            Label { text: minimumSlider.value.toFixed(2) + " 秒" }

            Label { text: "前後に残す余白" }
            Slider {
                id: paddingSlider
                objectName: "silencePadding"
                Layout.fillWidth: true
                from: 0
                to: 0.5
                stepSize: 0.01
                value: 0.12
            }
            Label { text: paddingSlider.value.toFixed(2) + " 秒" }
        }
        CheckBox {
            id: rippleAllBox
            objectName: "silenceRippleAll"
            text: "ほかのトラック（テロップ・BGMなど）も一緒に詰める"
            checked: true
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            opacity: 0.8
            text: "話し声の動画なら −40 dB・0.5 秒が目安です。音声を分離した動画は、映像と音声を一緒にカットします。元に戻す（Ctrl+Z）で取り消せます。"
        }
    }
}
