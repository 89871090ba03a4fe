import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Offers back the autosaves of editors that crashed or whose project was
// replaced. Restoring one opens it as an unsaved project; the list is read
// again each time the dialog opens and after every discard.
Dialog {
    id: dialog
    objectName: "recoveryDialog"

    // The project ("studio"); a host may hand over another one.
    property var backend: typeof studio !== "undefined" ? studio : null
    property var entries: []

    function reload() {
        entries = backend ? backend.recoveries() : []
    }

    modal: true
    width: 640
    height: 380
    anchors.centerIn: Overlay.overlay
    title: "編集内容を復旧"
    standardButtons: Dialog.Close
    onAboutToShow: reload()

    ColumnLayout {
        anchors.fill: parent
        spacing: 10

        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: "復旧した内容は、名前を付けて保存してください。現在の編集は自動保存してから切り替えます。"
        }

        Label {
            objectName: "recoveryEmpty"
            visible: dialog.entries.length === 0
            text: "復旧できる自動保存はありません"
        }

        ListView {
            id: list
            objectName: "recoveryList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 8
            model: dialog.entries

            delegate: RowLayout {
                required property var modelData
                width: ListView.view.width
                spacing: 8

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2

                    Label {
                        Layout.fillWidth: true
                        font.bold: true
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        text: modelData.name
                    }
                    Label {
                        Layout.fillWidth: true
                        font.pixelSize: 11
                        elide: Text.ElideMiddle
                        textFormat: Text.PlainText
                        text: modelData.updated + "  "
                              + (modelData.original !== "" ? modelData.original : "初回保存前のプロジェクト")
                    }
                }

                Button {
                    objectName: "recoveryRestore"
                    text: "復旧"
                    onClicked: {
                        if (dialog.backend.restoreRecovery(modelData.file))
                            dialog.close()
                    }
                }
                Button {
                    objectName: "recoveryDiscard"
                    text: "削除"
                    onClicked: {
                        dialog.backend.discardRecovery(modelData.file)
                        dialog.reload()
                    }
                }
            }
        }
    }
}
