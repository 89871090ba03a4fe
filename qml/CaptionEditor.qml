import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt.labs.platform as Platform
import Studio.Compositor

// The captions of the current composition for one language: their texts,
// speakers and timing edited per language, one style for all of them, the
// document's caption language, and a subtitle file of the language.
Dialog {
    id: dialog
    objectName: "captionEditor"

    property var rows: []

    function reload() {
        rows = studio.captionRows(languageField.text)
    }

    // The file format the export dialog's chosen filter stands for.
    function exportFormat() {
        return exportDialog.selectedNameFilter.index === 1 ? "vtt" : "srt"
    }

    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(1060, (Overlay.overlay ? Overlay.overlay.width : 1100) - 40)
    height: Math.min(720, (Overlay.overlay ? Overlay.overlay.height : 760) - 40)
    title: "字幕一覧・言語別編集"
    standardButtons: Dialog.Close

    onAboutToShow: {
        languageField.text = studio.document.captionLanguage || "ja"
        reload()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            Label { text: "言語（例：ja / en）" }
            TextField {
                id: languageField
                objectName: "captionLanguageField"
                Layout.preferredWidth: 140
                maximumLength: 35
                onEditingFinished: dialog.reload()
            }
            StudioButton {
                objectName: "captionReload"
                text: "再読み込み"
                onClicked: dialog.reload()
            }
            StudioButton {
                objectName: "captionShowLanguage"
                text: "この言語を表示"
                onClicked: studio.setCaptionLanguage(languageField.text)
            }
            StudioButton {
                objectName: "captionExport"
                text: "字幕ファイルへ…"
                onClicked: exportDialog.open()
            }
            Item { Layout.fillWidth: true }
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            opacity: 0.8
            text: "既存のテロップを含む、現在のシーケンスの字幕です。開始・長さはフレーム数で指定します。言語別の文章と話者を保存できます。"
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            TextField {
                id: fontField
                objectName: "captionStyleFont"
                Layout.preferredWidth: 220
                placeholderText: "一括適用するフォント名"
            }
            SpinBox {
                id: sizeBox
                objectName: "captionStyleSize"
                from: 8
                to: 400
                value: 52
                editable: true
            }
            StudioButton {
                objectName: "captionStyleApply"
                text: "全字幕へスタイル適用（文字サイズのアニメーションを解除）"
                onClicked: {
                    studio.styleCaptions({ font: fontField.text, fontSize: sizeBox.value })
                    dialog.reload()
                }
            }
            Item { Layout.fillWidth: true }
        }
        ListView {
            id: list
            objectName: "captionList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 6
            model: dialog.rows
            ScrollBar.vertical: ScrollBar {}
            delegate: Frame {
                id: row
                required property var modelData
                objectName: "captionRow"
                width: ListView.view.width - 12

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 4
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 6
                        Label { text: "開始" }
                        SpinBox {
                            id: startBox
                            objectName: "captionStart"
                            from: 0
                            to: Tables.maxFrames
                            value: row.modelData.start
                            editable: true
                        }
                        Label { text: "長さ" }
                        SpinBox {
                            id: lengthBox
                            objectName: "captionLength"
                            from: 1
                            to: Tables.maxFrames
                            value: Math.max(1, row.modelData.duration)
                            editable: true
                        }
                        TextField {
                            id: speakerField
                            objectName: "captionSpeaker"
                            Layout.preferredWidth: 160
                            placeholderText: "話者"
                            maximumLength: 100
                            text: row.modelData.speaker
                        }
                        StudioButton {
                            objectName: "captionSeek"
                            text: "移動"
                            onClicked: studio.frame = startBox.value
                        }
                        Item { Layout.fillWidth: true }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 6
                        TextArea {
                            id: textArea
                            objectName: "captionText"
                            Layout.fillWidth: true
                            wrapMode: TextEdit.Wrap
                            textFormat: TextEdit.PlainText
                            text: row.modelData.text
                        }
                        StudioButton {
                            objectName: "captionApply"
                            text: "反映"
                            enabled: !row.modelData.locked
                            onClicked: {
                                if (studio.updateCaption(row.modelData.id, languageField.text, textArea.text, speakerField.text,
                                                         startBox.value, lengthBox.value))
                                    dialog.reload()
                            }
                        }
                    }
                }
            }
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            opacity: 0.8
            text: "翻訳文は言語ごとに入力・保存します。未入力の言語は元の字幕で表示します。"
        }
    }

    StudioFileDialog {
        id: exportDialog
        objectName: "captionExportDialog"
        kind: "subtitles"
        title: "言語別の字幕を書き出す"
        fileMode: Platform.FileDialog.SaveFile
        nameFilters: ["SubRip (*.srt)", "WebVTT (*.vtt)"]
        defaultSuffix: dialog.exportFormat()
        onAccepted: studio.exportCaptionLanguage(file, languageField.text, dialog.exportFormat())
    }
}
