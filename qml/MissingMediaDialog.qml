import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Lists the assets whose file is gone; each row asks for its new place.
Dialog {
    id: dialog
    objectName: "missingMediaDialog"

    // The asset id whose new place the user is to choose.
    signal relinkRequested(string assetId)

    // Read again after every change of the project while the dialog shows.
    readonly property var missing: {
        void studio.revision
        return visible ? studio.missingAssets() : []
    }

    modal: true
    width: 660
    height: 380
    anchors.centerIn: Overlay.overlay
    title: "見つからない素材"
    standardButtons: Dialog.Close

    ColumnLayout {
        anchors.fill: parent
        spacing: 10

        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: "移動・名前変更した素材を選び直します。編集済みの配置やテロップは保持されます。"
        }

        Label {
            objectName: "missingEmpty"
            visible: dialog.missing.length === 0
            text: "見つからない素材はありません"
        }

        ListView {
            objectName: "missingList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 8
            model: dialog.missing

            delegate: RowLayout {
                required property var modelData
                width: ListView.view.width
                spacing: 8

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2

                    Label {
                        objectName: "missingName"
                        Layout.fillWidth: true
                        font.bold: true
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        text: modelData.name || ""
                    }
                    Label {
                        objectName: "missingPath"
                        Layout.fillWidth: true
                        font.pixelSize: 11
                        elide: Text.ElideMiddle
                        textFormat: Text.PlainText
                        text: modelData.path || ""
                    }
                }

                StudioButton {
                    objectName: "missingRelink"
                    text: "場所を指定…"
                    onClicked: dialog.relinkRequested(modelData.id)
                }
            }
        }
    }
}
