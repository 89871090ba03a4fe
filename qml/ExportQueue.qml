import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt.labs.platform as Platform

// The export jobs, one card each, with the buttons that apply to its state:
// retry (under the same or a new name), reveal, loudness report, cancel and
// remove. Everything shown is the project's export queue.
Dialog {
    id: dialog
    objectName: "exportQueueDialog"
    title: "書き出しキュー"
    modal: false
    anchors.centerIn: Overlay.overlay
    width: 560
    height: Math.min(implicitHeight, (Overlay.overlay ? Overlay.overlay.height : 640) - 40)
    standardButtons: Dialog.Close

    readonly property var jobs: studio.exportQueue
    readonly property var stateTexts: ({ "queued": "待機中", "running": "書き出し中", "done": "完了",
                                         "failed": "失敗", "cancelled": "中止" })
    // The job whose retry waits for a new name.
    property int retryIndex: -1

    function stateText(state) {
        return stateTexts[state] !== undefined ? stateTexts[state] : state
    }
    function stateColor(state) {
        return state === "done" ? "#8ee2cb" : state === "failed" ? "#e58f8f" : "#c0c9d8"
    }
    function finished(state) {
        return state === "done" || state === "failed" || state === "cancelled"
    }
    // The buttons a job in this state offers, in their order on the card.
    function buttonsFor(job) {
        const buttons = []
        const retry = job.state === "failed" || job.state === "cancelled"
        if (retry)
            buttons.push("再試行", "別名…")
        if (job.state === "done")
            buttons.push("表示")
        if (job.loudnessReport && job.loudnessReport.schema !== undefined)
            buttons.push("音量")
        if (job.state === "running")
            buttons.push("中止")
        else
            buttons.push("×")
        return buttons
    }
    function press(index, button) {
        const job = jobs[index]
        if (button === "再試行") {
            studio.retryExport(index)
        } else if (button === "別名…") {
            retryIndex = index
            retryDestination.open()
        } else if (button === "表示") {
            studio.revealFile(job.output)
        } else if (button === "音量") {
            openReport(job.loudnessReport)
        } else if (button === "中止") {
            studio.cancelExport()
        } else if (button === "×") {
            studio.removeQueuedExport(index)
        }
    }
    // The report dialog is made on first use: most sessions never open one.
    property var reportDialog: null
    function openReport(report) {
        if (!reportDialog)
            reportDialog = Qt.createComponent("LoudnessReportDialog.qml").createObject(dialog.parent,
                                                                                      { objectName: "queueReportDialog" })
        reportDialog.showReport(report)
    }
    // The new name for the remembered job was chosen.
    function retryAs(file) {
        const index = retryIndex
        retryIndex = -1
        return index >= 0 ? studio.retryExport(index, String(file)) : false
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        Label {
            objectName: "exportQueueEmpty"
            visible: dialog.jobs.length === 0
            color: "#8797b1"
            text: "書き出しはありません"
        }

        ScrollView {
            id: scroller
            visible: dialog.jobs.length > 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: Math.min(cards.implicitHeight, 420)
            contentWidth: availableWidth
            clip: true

            Column {
                id: cards
                width: scroller.availableWidth
                spacing: 6

                Repeater {
                    model: dialog.jobs
                    delegate: Rectangle {
                        id: card
                        required property var modelData
                        required property int index
                        objectName: "exportJob" + index
                        width: cards.width
                        height: 58
                        radius: 6
                        color: "#1d2330"
                        border.color: modelData.state === "running" ? "#557e75" : "#30394e"

                        ColumnLayout {
                            anchors.fill: parent
                            anchors.margins: 8
                            spacing: 4

                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 6
                                Label {
                                    Layout.fillWidth: true
                                    font.pixelSize: 12
                                    elide: Text.ElideMiddle
                                    textFormat: Text.PlainText
                                    color: "#dce4f3"
                                    text: card.modelData.label
                                }
                                Label {
                                    objectName: "exportJobState"
                                    font.pixelSize: 12
                                    textFormat: Text.PlainText
                                    color: dialog.stateColor(card.modelData.state)
                                    text: dialog.stateText(card.modelData.state)
                                }
                                Repeater {
                                    model: dialog.buttonsFor(card.modelData)
                                    delegate: StudioButton {
                                        required property string modelData
                                        objectName: "exportJobButton_" + modelData
                                        implicitHeight: 22
                                        font.pixelSize: 11
                                        text: modelData
                                        hint: modelData === "音量" ? "ラウドネス測定レポート"
                                                                   : modelData === "×" ? "一覧から外す" : ""
                                        onClicked: dialog.press(card.index, modelData)
                                    }
                                }
                            }
                            ProgressBar {
                                visible: card.modelData.state === "running"
                                Layout.fillWidth: true
                                from: 0
                                to: 1
                                value: card.modelData.progress
                            }
                            Label {
                                objectName: "exportJobDetail"
                                visible: card.modelData.state !== "running"
                                Layout.fillWidth: true
                                font.pixelSize: 10
                                elide: Text.ElideMiddle
                                textFormat: Text.PlainText
                                color: "#7d8ca5"
                                text: card.modelData.message !== "" ? card.modelData.message : card.modelData.output
                            }
                        }
                    }
                }
            }
        }

        StudioButton {
            objectName: "exportQueueClear"
            text: "完了したものを消去"
            enabled: dialog.jobs.some(job => dialog.finished(job.state))
            onClicked: studio.clearFinishedExports()
        }
    }

    StudioFileDialog {
        id: retryDestination
        objectName: "retryDestination"
        kind: "export"
        title: "再試行の出力先（新しい名前）"
        fileMode: Platform.FileDialog.SaveFile
        onAccepted: dialog.retryAs(file)
        onRejected: dialog.retryIndex = -1
    }
}
