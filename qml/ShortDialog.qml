import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The vertical short version of the current composition: range, crop, the
// plan of the result, the face analysis of the selected video, and the two
// ways out: an MP4 in the shorts folder or the project converted in place.
Dialog {
    id: dialog
    objectName: "shortDialog"
    title: "ショート動画を作成"
    modal: true
    anchors.centerIn: Overlay.overlay
    width: 540
    standardButtons: Dialog.Close

    readonly property double seconds: studio.duration / studio.fps
    readonly property bool videoSelected: studio.selected.type === "video"
    readonly property var options: ({
        "width": 1080,
        "height": 1920,
        "range": ["all", "selection", "custom"][rangeBox.currentIndex],
        "start": Math.round(fromBox.value * studio.fps),
        "end": Math.round(toBox.value * studio.fps),
        "reframe": cropBox.currentIndex === 0 ? "faces" : "center"
    })
    // Built afresh on every change that could alter it; nothing is cached.
    readonly property var plan: {
        studio.revision
        studio.selectedId
        tracking.busy
        return studio.shortPlan(options)
    }

    function queueShort() {
        if (studio.queueShortExport(options, nameField.text)) {
            close()
            return true
        }
        return false
    }
    function convertProject() {
        if (studio.createShort(options)) {
            close()
            return true
        }
        return false
    }

    onAboutToShow: {
        fromBox.value = 0
        toBox.value = Math.min(60, seconds)
        nameField.text = studio.projectName + "_short"
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 10

        Label { text: "範囲" }
        ComboBox {
            id: rangeBox
            objectName: "shortRange"
            Layout.fillWidth: true
            model: ["シーケンス全体", "選択したクリップの範囲", "時間を指定"]
        }
        RowLayout {
            visible: rangeBox.currentIndex === 2
            spacing: 8
            Label { text: "開始（秒）" }
            SpinBox {
                id: fromBox
                objectName: "shortFrom"
                from: 0
                to: Math.max(1, Math.floor(dialog.seconds))
                editable: true
            }
            Label { text: "終了（秒）" }
            SpinBox {
                id: toBox
                objectName: "shortTo"
                from: 1
                to: Math.max(1, Math.ceil(dialog.seconds))
                editable: true
            }
        }

        Label { text: "切り抜き" }
        ComboBox {
            id: cropBox
            objectName: "shortCrop"
            Layout.fillWidth: true
            model: ["顔を追う（解析済みの動画）", "中央で切り抜く"]
        }

        Rectangle {
            objectName: "shortPlanBox"
            Layout.fillWidth: true
            implicitHeight: planText.implicitHeight + 16
            radius: 6
            color: "#1d2330"
            border.color: dialog.plan.ok ? "#3f7a6c" : "#7a5a3f"
            Label {
                id: planText
                objectName: "shortPlanText"
                anchors.fill: parent
                anchors.margins: 8
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                font.pixelSize: 12
                text: dialog.plan.ok
                      ? "縦型 " + dialog.plan.message + "\n顔を追う動画  " + dialog.plan.followingFaces + " / "
                        + dialog.plan.videos + " 本"
                      : (dialog.plan.message || "")
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            StudioButton {
                objectName: "shortAnalyseFaces"
                text: tracking.busy ? "解析中…" : "選択中の動画の顔を解析"
                enabled: dialog.videoSelected && !tracking.busy
                hint: "動画クリップ全体（10分まで）の顔を解析します。モザイクは付けません"
                onClicked: tracking.beginReframeFaces(studio.selected.id)
            }
            Label {
                objectName: "shortAnalysisClip"
                Layout.fillWidth: true
                elide: Text.ElideRight
                textFormat: Text.PlainText
                color: "#8797b1"
                text: dialog.videoSelected ? (studio.selected.name || "")
                                           : "タイムラインで動画クリップを選ぶと解析できます"
            }
        }
        ProgressBar {
            objectName: "shortAnalysisProgress"
            visible: tracking.busy
            Layout.fillWidth: true
            from: 0
            to: 1
            value: tracking.progress
        }

        Label { text: "ファイル名" }
        TextField {
            id: nameField
            objectName: "shortFileName"
            Layout.fillWidth: true
        }

        RowLayout {
            spacing: 8
            StudioButton {
                objectName: "shortExport"
                accent: true
                enabled: dialog.plan.ok === true
                text: "縦型で書き出す"
                hint: "ビデオフォルダー内の縦型動画用フォルダーに保存します（音量 -14 LUFS）"
                onClicked: dialog.queueShort()
            }
            StudioButton {
                objectName: "shortConvert"
                enabled: dialog.plan.ok === true
                text: "このプロジェクトを縦型に変換"
                hint: "編集中のプロジェクトを縦型に置き換えます（元に戻すで戻せます）"
                onClicked: dialog.convertProject()
            }
        }

        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            color: "#8797b1"
            font.pixelSize: 11
            text: "テロップは縦型に合わせて大きくし、下側のテロップは中央寄りに移動します。"
        }
    }
}
