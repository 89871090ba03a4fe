import QtQuick
import QtQuick.Controls
import Qt.labs.platform as Platform
import QtQuick.Layouts
import Studio.Speech

// Editing by text: the followed clip's transcript as sentences with their
// timecodes, following the playhead. Ticked sentences are cut, one sentence
// moves before or after its neighbour, hesitations are ticked in one click;
// transcription, an English translation, an SRT file and captions start here.
// It owns no model data: everything comes from "studio" and "transcriber".
Item {
    id: panel

    // Read again on every edit and selection change; ticks go with the old view.
    property var view: {
        void studio.revision
        void studio.selectedId
        return studio.transcriptView()
    }
    readonly property var rows: view.rows || []
    // Ticked row indexes, ascending.
    property var checkedRows: []
    readonly property int checkedCount: checkedRows.length
    readonly property int currentRow: {
        const frame = studio.frame
        for (let i = 0; i < rows.length; ++i) {
            if (rows[i].start <= frame && frame < rows[i].end)
                return rows[i].row
        }
        return -1
    }
    readonly property var engine: typeof transcriber !== "undefined" && transcriber ? transcriber : null
    readonly property bool engineFree: engine !== null && !engine.busy
    readonly property bool hasClip: (view.clipId || "") !== ""
    readonly property string captionStyle: styleChoice.current

    function isChecked(index) {
        return checkedRows.indexOf(index) >= 0
    }
    function toggle(index) {
        const ticked = checkedRows.filter(row => row !== index)
        if (ticked.length === checkedRows.length)
            ticked.push(index)
        ticked.sort((a, b) => a - b)
        checkedRows = ticked
    }
    function tickHesitations() {
        const ticked = []
        for (let i = 0; i < rows.length; ++i) {
            if (Speech.isHesitationOnly(rows[i].text))
                ticked.push(rows[i].row)
        }
        if (ticked.length === 0) {
            studio.notify("言い淀みだけの文は見つかりませんでした")
            return
        }
        ticked.sort((a, b) => a - b)
        checkedRows = ticked
    }

    onViewChanged: checkedRows = []

    ColumnLayout {
        anchors.fill: parent
        spacing: 6

        Label {
            objectName: "transcriptHeader"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: "#aab3c5"
            text: {
                if (!panel.view.hasMedia)
                    return "台本を付ける動画・音声のクリップを選択してください"
                let header = panel.view.assetName || ""
                if (panel.view.total)
                    header += "  ·  " + panel.rows.length + " 文"
                if (panel.view.cut)
                    header += "（" + panel.view.cut + " 文はカット済み）"
                return header
            }
        }

        Flow {
            Layout.fillWidth: true
            spacing: 4

            StudioButton {
                objectName: "transcribeButton"
                implicitHeight: 26
                font.pixelSize: 11
                text: panel.engine && panel.engine.busy ? "文字起こし中…" : "文字起こし"
                accent: panel.rows.length === 0
                enabled: panel.engineFree && panel.hasClip
                hint: panel.engine && !panel.engine.prepared
                      ? "初回は文字起こしエンジン（約" + Math.round(panel.engine.downloadMegabytes)
                        + "MB）をダウンロードします。音声はこのPCの中で処理します"
                      : "このPCの中で音声を文字にして台本を作ります"
                onClicked: panel.engine.begin(panel.view.clipId, "ja")
            }
            Choice {
                objectName: "transcribeQuality"
                implicitHeight: 26
                enabled: panel.engineFree
                entries: [["standard", "高精度"], ["light", "高速・軽量"]]
                current: panel.engine && panel.engine.quality === "light" ? "light" : "standard"
                onChosen: (id) => panel.engine.quality = id
            }
            StudioButton {
                objectName: "importSrtButton"
                implicitHeight: 26
                font.pixelSize: 11
                text: "SRTを読み込む…"
                enabled: (panel.view.assetId || "") !== ""
                onClicked: srtDialog.open()
            }
            Choice {
                id: styleChoice
                objectName: "captionStyle"
                implicitHeight: 26
                entries: [["normal", "1文ずつ"], ["karaoke", "カラオケ風"], ["word", "1語ずつ"]]
                current: "normal"
                onChosen: (id) => current = id
            }
            StudioButton {
                objectName: "captionsButton"
                implicitHeight: 26
                font.pixelSize: 11
                text: "テロップを作成"
                enabled: panel.rows.length > 0
                hint: panel.captionStyle === "karaoke"
                      ? "話している単語を順に色付けするテロップを置きます（文字起こしのやり直しが必要な場合があります）"
                      : panel.captionStyle === "word"
                        ? "1〜2語ずつの短いテロップを、話す速さに合わせて置きます（ショート動画向け）"
                        : "台本の各文をテロップとして配置します"
                onClicked: studio.captionsFromTranscript(panel.captionStyle)
            }
            StudioButton {
                objectName: "translateButton"
                implicitHeight: 26
                font.pixelSize: 11
                text: "英語字幕を作成"
                enabled: panel.engineFree && panel.hasClip
                hint: "話している言葉を英語に訳した字幕を、このPCで作ります（台本は変えません）"
                onClicked: panel.engine.beginTranslation(panel.view.clipId, panel.captionStyle)
            }
        }

        RowLayout {
            objectName: "transcribeProgress"
            Layout.fillWidth: true
            spacing: 6
            visible: panel.engine !== null && (panel.engine.busy || panel.engine.status !== "")

            ProgressBar {
                objectName: "transcribeProgressBar"
                Layout.preferredWidth: 80
                visible: panel.engine !== null && panel.engine.busy
                from: 0
                to: 1
                value: panel.engine ? panel.engine.progress : 0
            }
            Label {
                objectName: "transcribeStatus"
                Layout.fillWidth: true
                elide: Text.ElideRight
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: "#aab3c5"
                text: panel.engine ? panel.engine.status : ""
            }
            StudioButton {
                objectName: "transcribeCancel"
                implicitHeight: 24
                font.pixelSize: 11
                text: "中止"
                visible: panel.engine !== null && panel.engine.busy
                onClicked: panel.engine.cancel()
            }
        }

        ListView {
            id: list
            objectName: "transcriptList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 1
            model: panel.rows
            ScrollBar.vertical: ScrollBar {}

            delegate: Rectangle {
                id: entry

                required property var modelData
                readonly property bool ticked: panel.isChecked(modelData.row)

                objectName: "transcriptRow" + modelData.row
                width: list.width
                implicitHeight: Math.max(box.implicitHeight, sentence.implicitHeight) + 6
                color: ticked ? "#3a2a30" : panel.currentRow === modelData.row ? "#22343a"
                                                                                : area.containsMouse ? "#222838" : "transparent"

                MouseArea {
                    id: area
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: {
                        studio.stop()
                        studio.setFrame(entry.modelData.start)
                    }
                    onDoubleClicked: panel.toggle(entry.modelData.row)
                }

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 2
                    anchors.rightMargin: 4
                    spacing: 4

                    CheckBox {
                        id: box
                        objectName: "transcriptCheck" + entry.modelData.row
                        Layout.alignment: Qt.AlignTop
                        focusPolicy: Qt.NoFocus
                        // The tick is the panel's; the box only shows it.
                        checkable: false
                        checked: entry.ticked
                        onClicked: panel.toggle(entry.modelData.row)
                    }
                    Label {
                        objectName: "transcriptTimecode"
                        Layout.alignment: Qt.AlignTop
                        Layout.topMargin: 8
                        font.family: "monospace"
                        font.pixelSize: 10
                        color: "#7f8aa0"
                        text: studio.timecode(entry.modelData.start).substring(0, 8)
                    }
                    Text {
                        id: sentence
                        objectName: "transcriptText"
                        Layout.fillWidth: true
                        Layout.topMargin: 6
                        Layout.bottomMargin: 4
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.strikeout: entry.ticked
                        color: entry.ticked ? "#e39a9a" : "#dce3ef"
                        text: entry.modelData.text
                    }
                }
            }

            Label {
                objectName: "transcriptEmpty"
                anchors.centerIn: parent
                width: parent.width - 24
                visible: list.count === 0 && (panel.view.assetId || "") !== ""
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: 11
                color: "#6d768a"
                text: "台本がありません。\n「文字起こし」（または「SRTを読み込む…」）で作成すると、文を消すだけで動画をカットできます。"
            }
        }

        Flow {
            Layout.fillWidth: true
            spacing: 4

            StudioButton {
                objectName: "tickHesitations"
                implicitHeight: 26
                font.pixelSize: 11
                text: "言い淀みを選択"
                hint: "「えー」「あの」などだけの文を選びます"
                enabled: panel.rows.length > 0
                onClicked: panel.tickHesitations()
            }
            StudioButton {
                objectName: "moveRowEarlier"
                implicitHeight: 26
                text: "↑"
                hint: "選択した文を1つ前へ"
                enabled: panel.checkedCount === 1
                onClicked: studio.moveTranscriptRow(panel.checkedRows[0], -1)
            }
            StudioButton {
                objectName: "moveRowLater"
                implicitHeight: 26
                text: "↓"
                hint: "選択した文を1つ後ろへ"
                enabled: panel.checkedCount === 1
                onClicked: studio.moveTranscriptRow(panel.checkedRows[0], 1)
            }
            StudioButton {
                objectName: "cutTranscriptRows"
                implicitHeight: 26
                font.pixelSize: 11
                text: "選択した文をカット（" + panel.checkedCount + "）"
                accent: panel.checkedCount > 0
                enabled: panel.checkedCount > 0
                onClicked: studio.cutTranscriptRows(panel.checkedRows.slice())
            }
        }
    }

    StudioFileDialog {
        id: srtDialog
        objectName: "srtDialog"
        kind: "subtitles"
        title: "台本にするSRTを読み込む"
        fileMode: Platform.FileDialog.OpenFile
        nameFilters: ["SubRip (*.srt)"]
        onAccepted: studio.importTranscriptSrt(file)
    }
}
