import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Stabilisation of one clip into a processed copy.
Dialog {
    id: dialog
    objectName: "stabilizeDialog"

    property string clipId: ""

    modal: true
    width: 480
    anchors.centerIn: Overlay.overlay
    title: "手ぶれ補正"
    standardButtons: Dialog.Close

    ColumnLayout {
        width: parent.width
        spacing: 8

        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: "映像の揺れを解析して、なめらかなカメラの動きに補正した加工コピーを作ります（手元のPCで処理）。完了後に編集へ反映し、元に戻すで取り消せます。"
        }
        RowLayout {
            spacing: 6
            Label { Layout.preferredWidth: 90; text: "補正の方法" }
            ComboBox {
                id: method
                objectName: "stabilizeMethod"
                Layout.fillWidth: true
                textRole: "text"
                valueRole: "value"
                model: [
                    { text: "なめらかな動き（パン・移動を残す）", value: "smooth" },
                    { text: "動かさない（三脚で撮ったように）", value: "lock" }
                ]
            }
        }
        RowLayout {
            objectName: "smoothnessRow"
            visible: method.currentValue === "smooth"
            spacing: 6
            Label { Layout.preferredWidth: 90; text: "なめらかさ" }
            Slider {
                id: smoothness
                objectName: "smoothness"
                Layout.fillWidth: true
                from: 5
                to: 120
                stepSize: 1
                value: 30
            }
            Label { text: Math.round(smoothness.value) + " コマ" }
        }
        RowLayout {
            spacing: 6
            Label { Layout.preferredWidth: 90; text: "画面の端" }
            ComboBox {
                id: edge
                objectName: "stabilizeEdge"
                Layout.fillWidth: true
                textRole: "text"
                valueRole: "value"
                model: [
                    { text: "少し拡大して隠す（おすすめ）", value: "auto" },
                    { text: "拡大しない（端に黒い部分が出る）", value: "none" }
                ]
            }
        }
        TaskStatusLine { Layout.fillWidth: true }
        RowLayout {
            spacing: 6
            StudioButton {
                objectName: "stabilizeButton"
                text: "手ぶれを補正"
                enabled: !studio.mediaBusy
                onClicked: {
                    if (studio.stabilizeClip(dialog.clipId, Math.round(smoothness.value), edge.currentValue,
                                             method.currentValue))
                        dialog.close()
                }
            }
            StudioButton {
                objectName: "stabilizeCancel"
                visible: studio.mediaBusy
                text: "処理を中止"
                onClicked: studio.cancelMediaTask()
            }
        }
    }
}
