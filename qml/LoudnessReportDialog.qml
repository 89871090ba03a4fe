import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt.labs.platform as Platform

// The loudness report of one export job: targets, the mix before
// normalisation and the delivered file, the normalisation used and the
// verdict, with a save as JSON. It shows its own copy of the report, so the
// report stays when the job leaves the queue.
Dialog {
    id: dialog
    objectName: "loudnessReportDialog"
    title: "ラウドネス測定レポート"
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(720, (Overlay.overlay ? Overlay.overlay.width : 760) - 40)
    height: Math.min(620, (Overlay.overlay ? Overlay.overlay.height : 660) - 40)

    property var report: ({})
    readonly property var assessment: report.assessment || ({})
    readonly property var normalization: report.normalization || ({})

    function showReport(value) {
        report = JSON.parse(JSON.stringify(value || {}))
        open()
    }
    // A measured or target value: "—" when missing, two decimals when it
    // reads as a finite number, "測定不可" otherwise ("-inf", "inf").
    function shown(value) {
        if (value === undefined || value === null || value === "")
            return "—"
        if (typeof value !== "number" && typeof value !== "string")
            return "測定不可"
        const number = Number(value)
        return isFinite(number) ? number.toFixed(2) : "測定不可"
    }
    function field(part, key) {
        const record = report[part]
        return record ? record[key] : undefined
    }
    // The table's cells row by row: the headings, then per measure its name,
    // target, value before normalisation and value of the delivered file.
    readonly property var cells: {
        const list = ["指標", "目標", "補正前", "最終ファイル"].map(
            (text, i) => ({ name: "loudnessHeading" + i, text: text, heading: true }))
        const rows = [
            { name: "integrated", label: "Integrated / LUFS", target: "integrated", measured: "input_i" },
            { name: "truePeak", label: "True Peak / dBTP", target: "truePeak", measured: "input_tp" },
            { name: "range", label: "Loudness Range / LU", target: "range", measured: "input_lra" }
        ]
        for (const row of rows) {
            const prefix = "loudness_" + row.name + "_"
            list.push({ name: prefix + "label", text: row.label, heading: false })
            list.push({ name: prefix + "target", text: shown(field("target", row.target)), heading: false })
            list.push({ name: prefix + "input", text: shown(field("input", row.measured)), heading: false })
            list.push({ name: prefix + "output", text: shown(field("output", row.measured)), heading: false })
        }
        return list
    }
    function modeLabel(mode) {
        switch (mode) {
        case "linear": return "線形（実測2パス）"
        case "dynamic": return "動的補正"
        case "skipped": return "補正を省略"
        case "pending": return "処理中"
        default: return "未取得"
        }
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            width: scroll.availableWidth
            spacing: 14

            Label {
                objectName: "loudnessOutputFile"
                Layout.fillWidth: true
                wrapMode: Text.WrapAnywhere
                textFormat: Text.PlainText
                text: dialog.report.outputFile ? dialog.report.outputFile : "書き出し音声"
            }
            Label {
                objectName: "loudnessScope"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: dialog.report.scope === "encoded-delivery"
                      ? "最終ファイルをデコードして再測定した値です。AAC圧縮後の変化も含みます。"
                      : "書き出し途中のレポートです。最終ファイルの測定は完了していません。"
            }
            Label {
                objectName: "loudnessAssessment"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                color: dialog.assessment.state === "withinTolerance" ? "#58bda0" : "#dc9b51"
                text: (dialog.assessment.message ? dialog.assessment.message : "最終測定は未完了です")
                      + (dialog.report.exportSucceeded === false ? "\n書き出しは完了していません。" : "")
            }
            GridLayout {
                Layout.fillWidth: true
                columns: 4
                columnSpacing: 16
                rowSpacing: 6

                Repeater {
                    model: dialog.cells
                    Label {
                        required property var modelData
                        objectName: modelData.name
                        text: modelData.text
                        textFormat: Text.PlainText
                        font.bold: modelData.heading
                    }
                }
            }
            Label {
                objectName: "loudnessMode"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: "補正方式: " + dialog.modeLabel(dialog.normalization.mode)
                      + (dialog.normalization.reason ? "\n" + dialog.normalization.reason : "")
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: "評価の許容差: Integrated ±0.5 LU、True Peakは目標上限 +0.1 dB、LRAは目標上限 +0.5 LU。規格適合を認証するものではありません。"
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: "補正前はミックス・ダッキング・マスターリミッター適用後のステレオ音声です。音声の特性により、線形補正から動的補正に切り替わる場合があります。無音や短い音声などで測定できない場合は補正を省略します。"
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: "レポートはこのキューを消去するまで確認できます。再起動後も残すにはJSONを保存してください。プレビューの音量補正は簡易1パスのため、書き出しと異なる場合があります。"
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "saveLoudnessReport"
            text: "JSONを保存…"
            DialogButtonBox.buttonRole: DialogButtonBox.ActionRole
            onClicked: saveDialog.open()
        }
        Button {
            objectName: "closeLoudnessReport"
            text: "閉じる"
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }

    StudioFileDialog {
        id: saveDialog
        objectName: "loudnessReportSaveDialog"
        kind: "export"
        title: "測定レポートを保存（新しい名前）"
        fileMode: Platform.FileDialog.SaveFile
        nameFilters: ["JSON (*.json)"]
        onAccepted: studio.saveLoudnessReport(dialog.report, file.toString())
    }
}
