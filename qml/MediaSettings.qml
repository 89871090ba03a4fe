import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The work folder for local copies of media on network or external drives,
// and which media are copied.
Dialog {
    id: dialog
    objectName: "mediaSettings"

    // The local media service ("localMedia"); a host may hand over another one.
    property var media: typeof localMedia !== "undefined" ? localMedia : null
    property string usageText: ""

    readonly property var modes: ["remote", "all", "off"]

    function readUsage() {
        usageText = media ? media.usage() : ""
    }

    function chooseFolder(url) {
        if (media.setFolder(url.toString()))
            readUsage()
    }

    title: "素材の作業フォルダ"
    modal: true
    anchors.centerIn: Overlay.overlay
    width: 620
    standardButtons: Dialog.Close
    onAboutToShow: readUsage()

    ColumnLayout {
        anchors.fill: parent
        spacing: 10

        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: "ファイルサーバーなどネットワーク上の動画は、再生のたびに通信で読むため、コマ落ちすることがあります。取り込んだ素材をこのPCの作業フォルダにコピーし、コピーを使って編集します。コピー中も元の場所のまま編集できます。"
        }

        Label { text: "作業フォルダ" }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            TextField {
                objectName: "workFolderField"
                Layout.fillWidth: true
                readOnly: true
                text: dialog.media ? dialog.media.folder.replace(/\//g, "\\") : ""
            }
            Button {
                objectName: "changeFolderButton"
                text: "変更…"
                onClicked: folderPicker.open()
            }
            Button {
                objectName: "defaultFolderButton"
                text: "既定に戻す"
                enabled: dialog.media !== null && dialog.media.folder !== dialog.media.defaultFolder
                onClicked: {
                    if (dialog.media.setFolder(""))
                        dialog.readUsage()
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Label {
                objectName: "usageLabel"
                Layout.fillWidth: true
                text: "使用量：" + dialog.usageText
            }
            Button {
                objectName: "openFolderButton"
                text: "フォルダを開く"
                onClicked: dialog.media.openFolder()
            }
        }

        Label { text: "コピーする素材" }
        ComboBox {
            id: modeChoice
            objectName: "copyModeChoice"
            Layout.fillWidth: true
            model: ["ネットワーク・外付けの素材だけ（おすすめ）", "すべての素材", "コピーしない（元の場所から読む）"]
            currentIndex: dialog.media ? Math.max(0, dialog.modes.indexOf(dialog.media.mode)) : 0
            onActivated: (index) => dialog.media.mode = dialog.modes[index]
        }

        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: "フォルダを変えると、これから取り込む素材のコピーに使います（コピー済みの素材はそのまま）。コピーは自動では消えません。いらなくなったら、プロジェクトで使っていないことを確かめてから削除してください。"
        }

        ColumnLayout {
            visible: dialog.media !== null && dialog.media.busy
            Layout.fillWidth: true
            spacing: 6
            Label {
                objectName: "copyStatus"
                Layout.fillWidth: true
                elide: Text.ElideRight
                textFormat: Text.PlainText
                text: dialog.media && dialog.media.status !== "" ? dialog.media.status : "コピーの順番待ち…"
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                ProgressBar {
                    Layout.fillWidth: true
                    from: 0
                    to: 1
                    value: dialog.media ? dialog.media.progress : 0
                }
                Button {
                    objectName: "cancelCopyButton"
                    text: "中止"
                    onClicked: dialog.media.cancel()
                }
            }
        }
    }

    StudioFolderDialog {
        id: folderPicker
        objectName: "workFolderPicker"
        kind: "media"
        title: "作業フォルダを選ぶ"
        startFolder: dialog.media && dialog.media.folder ? "file://" + dialog.media.folder : ""
        onAccepted: dialog.chooseFolder(folder)
    }
}
