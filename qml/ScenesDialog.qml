import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Scene detection in one clip: splits or markers at the cuts found.
Dialog {
    id: dialog
    objectName: "scenesDialog"

    property string clipId: ""

    // The word for a sensitivity: a lower threshold finds more cuts.
    function sensitivityWord(value) {
        if (value <= 6)
            return "敏感"
        if (value >= 20)
            return "大きな変化だけ"
        return "ふつう"
    }

    modal: true
    width: 480
    anchors.centerIn: Overlay.overlay
    title: "シーンの切り替わりを検出"
    standardButtons: Dialog.Close

    ColumnLayout {
        width: parent.width
        spacing: 8

        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: "編集済みの1本の動画から、カットの切り替わりを探します。見つかった位置でクリップを分割するか、マーカーを付けます。"
        }
        RowLayout {
            spacing: 6
            Label { Layout.preferredWidth: 90; text: "感度" }
            Slider {
                id: sensitivity
                objectName: "sceneSensitivity"
                Layout.fillWidth: true
                from: 2
                to: 40
                stepSize: 1
                value: 10
            }
            Label {
                objectName: "sensitivityWord"
                text: dialog.sensitivityWord(sensitivity.value)
            }
        }
        RowLayout {
            spacing: 6
            Label { Layout.preferredWidth: 90; text: "見つけたら" }
            ComboBox {
                id: action
                objectName: "sceneAction"
                Layout.fillWidth: true
                textRole: "text"
                valueRole: "value"
                model: [
                    { text: "その位置で分割する", value: "split" },
                    { text: "マーカーを付ける", value: "markers" }
                ]
            }
        }
        TaskStatusLine { Layout.fillWidth: true }
        StudioButton {
            objectName: "detectScenesButton"
            text: "検出を開始"
            enabled: !studio.mediaBusy
            onClicked: {
                if (studio.detectScenes(dialog.clipId, sensitivity.value, action.currentValue))
                    dialog.close()
            }
        }
    }
}
