import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The running export: its output, status and progress, what waits behind it,
// and the way to cancel it or go on editing. It opens itself whenever a
// worker starts and stays open until the user closes it.
Dialog {
    id: dialog
    objectName: "exportProgressDialog"
    modal: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: Overlay.overlay
    width: Math.min(560, (Overlay.overlay ? Overlay.overlay.width : 600) - 32)
    title: studio.exporting ? "動画を書き出しています" : "動画の書き出し結果"

    // The output of the job that ran last; it stays after the job ends.
    property string outputName: ""
    property bool wasExporting: false
    readonly property bool preparing: studio.exporting && studio.exportProgress <= 0
    readonly property int waiting: studio.exportQueue.filter(job => job.state === "queued").length

    function follow() {
        const running = studio.exportQueue.find(job => job.state === "running")
        if (running)
            outputName = running.output
        if (studio.exporting && !wasExporting)
            open()
        wasExporting = studio.exporting
    }

    Connections {
        target: studio
        function onExportChanged() { dialog.follow() }
    }

    background: Rectangle {
        color: "#171b26"
        border.color: "#394356"
        radius: 10
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 10

        Label {
            objectName: "exportProgressOutput"
            Layout.fillWidth: true
            elide: Text.ElideMiddle
            textFormat: Text.PlainText
            color: "#9cabc2"
            text: dialog.outputName
        }
        Label {
            objectName: "exportProgressStatus"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: studio.exportStatus
        }
        Rectangle {
            id: bar
            objectName: "exportProgressBar"
            Layout.fillWidth: true
            implicitHeight: 8
            radius: 4
            color: "#262c3a"
            clip: true

            Rectangle {
                visible: !dialog.preparing
                width: bar.width * Math.max(0, Math.min(1, studio.exportProgress))
                height: bar.height
                radius: 4
                color: "#8ee2cb"
            }
            Rectangle {
                id: sweep
                objectName: "exportProgressSweep"
                visible: dialog.preparing
                width: bar.width / 4
                height: bar.height
                radius: 4
                color: "#8ee2cb"
                NumberAnimation on x {
                    running: dialog.preparing && dialog.visible
                    loops: Animation.Infinite
                    duration: 1200
                    from: 0
                    to: bar.width - sweep.width
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Label {
                objectName: "exportProgressWaiting"
                Layout.fillWidth: true
                color: "#8797b1"
                text: dialog.waiting > 0 ? "このあと " + dialog.waiting + " 件を書き出します" : ""
            }
            Label {
                objectName: "exportProgressPercent"
                text: dialog.preparing ? "準備中" : Math.round(studio.exportProgress * 100) + "%"
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            StudioButton {
                objectName: "exportProgressCancel"
                visible: studio.exporting
                text: "この書き出しを中止"
                onClicked: studio.cancelExport()
            }
            StudioButton {
                objectName: "exportProgressClose"
                accent: true
                text: studio.exporting ? "編集を続ける" : "閉じる"
                onClicked: dialog.close()
            }
        }
    }
}
