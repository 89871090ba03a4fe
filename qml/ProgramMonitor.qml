import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The program monitor: the composed picture of the current frame with its
// transform handles, mask editor and multicam angles, the quality choice, the
// transport and the page switches below it. What it cannot do itself (import,
// the demo, a step of the playhead, another page) it asks the window for.
Rectangle {
    id: monitor
    objectName: "monitor"

    // The timeline whose trim shows here, the inspector whose mask editing
    // draws here, and the colour of the window's highlights.
    required property Item timelineView
    required property Item inspectorPanel
    property color accent: "#8ee2cb"
    readonly property alias preview: preview
    readonly property alias canvasInput: canvasInput

    signal importRequested()
    signal demoRequested()
    signal stepRequested(int frame)
    signal pageRequested(int page)

    color: "#0d1119"

    property bool showAngles: false

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 34
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            spacing: 10

            Label {
                text: "プログラムモニター"
                font.pixelSize: 12
                font.bold: true
            }
            Label {
                objectName: "canvasLabel"
                text: studio.canvasWidth + " × " + studio.canvasHeight + "  /  " + studio.fps.toFixed(2)
                color: "#8b94a8"
                font.pixelSize: 11
            }
            Rectangle {
                Layout.preferredWidth: gpuText.implicitWidth + 12
                Layout.preferredHeight: 18
                radius: 4
                color: "#1d2a2a"
                border.color: "#2f4a44"
                Label {
                    id: gpuText
                    anchors.centerIn: parent
                    text: "GPU"
                    color: monitor.accent
                    font.pixelSize: 10
                    font.bold: true
                }
            }
            Item { Layout.fillWidth: true }
        }

        Item {
            id: pictureArea
            objectName: "pictureArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            readonly property real fit: Math.max(0.01, Math.min((width - 32) / studio.canvasWidth,
                                                                 (height - 32) / studio.canvasHeight))

            Scene {
                id: preview
                objectName: "preview"
                width: studio.canvasWidth
                height: studio.canvasHeight
                transformOrigin: Item.TopLeft
                scale: pictureArea.fit
                x: (pictureArea.width - width * scale) / 2
                y: (pictureArea.height - height * scale) / 2
                interactive: true
                uiScale: pictureArea.fit
                previewWidth: [1920, 960, 480][Math.max(0, qualityBox.currentIndex)]
                trimPreview: !studio.playing ? timelineView.trimPreview : null
                currentFrame: !studio.playing && timelineView.trimPreviewFrame >= 0 ? timelineView.trimPreviewFrame
                                                                               : studio.frame
            }

            DropArea {
                objectName: "pictureDrop"
                anchors.fill: parent
                onDropped: (drop) => {
                    if (!drop.hasUrls)
                        return
                    drop.accept(Qt.CopyAction)
                    studio.importFiles(drop.urls)
                }
            }

            // The transform handles, laid exactly over the scene: its
            // coordinates are canvas pixels, its tolerances screen
            // pixels divided by the fit factor.
            TransformHandles {
                id: canvasInput
                objectName: "canvasInput"
                scene: preview
                fit: pictureArea.fit
                accent: monitor.accent

                MaskEditor {
                    objectName: "maskEditor"
                    anchors.fill: parent
                    active: inspectorPanel.maskEditing && inspectorPanel.page === 1
                    pen: inspectorPanel.maskPen
                    maskIndex: inspectorPanel.maskIndex
                    scene: preview
                    uiScale: canvasInput.fit
                    onPenFinished: (index) => inspectorPanel.maskIndex = index
                    onPenClosed: inspectorPanel.maskPen = false
                }
            }

            Rectangle {
                x: preview.x - 1
                y: preview.y - 1
                width: preview.width * preview.scale + 2
                height: preview.height * preview.scale + 2
                color: "transparent"
                border.width: 1
                border.color: "#344055"
            }

            MulticamView {
                id: multicamView
                objectName: "multicamView"
                anchors.fill: parent
                visible: monitor.showAngles && angles.length > 0
            }

            StudioButton {
                objectName: "angleButton"
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 8
                visible: !!studio.selected.multicam
                text: monitor.showAngles ? "プログラム" : "アングル一覧"
                onClicked: monitor.showAngles = !monitor.showAngles
            }

            Column {
                objectName: "emptyProjectPanel"
                anchors.centerIn: parent
                spacing: 12
                visible: studio.clips.length === 0

                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "YOUR STORY STARTS HERE"
                    font.pixelSize: 22
                    font.bold: true
                    font.letterSpacing: 2
                }
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "映像、言葉、動きをひとつに。"
                    color: "#8b94a8"
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 10
                    StudioButton {
                        objectName: "emptyImportButton"
                        accent: true
                        text: "素材を読み込む"
                        onClicked: monitor.importRequested()
                    }
                    StudioButton {
                        objectName: "emptyDemoButton"
                        text: "サンプルを開く"
                        onClicked: monitor.demoRequested()
                    }
                }
            }
        }

        // Transport
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 44
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            spacing: 6

            Label {
                objectName: "timecodeLabel"
                text: studio.timecode(studio.frame)
                font.family: "Consolas"
                font.pixelSize: 15
                color: "#dce3ef"
            }
            Item { Layout.fillWidth: true }
            StudioButton { text: "|◀"; onClicked: monitor.stepRequested(0) }
            StudioButton { text: "‹"; onClicked: monitor.stepRequested(studio.frame - 1) }
            StudioButton {
                objectName: "playButton"
                text: studio.playing ? "Ⅱ" : "▶"
                accent: studio.playing
                onClicked: studio.togglePlayback()
            }
            StudioButton { text: "›"; onClicked: monitor.stepRequested(studio.frame + 1) }
            StudioButton { text: "▶|"; onClicked: monitor.stepRequested(studio.duration - 1) }
            Item { Layout.fillWidth: true }

            // -60 to 0 dBFS while playing: yellow from -12 dB, red from -3 dB.
            Rectangle {
                objectName: "levelMeter"
                Layout.preferredWidth: 90
                Layout.preferredHeight: 8
                radius: 2
                color: "#1b2030"
                Rectangle {
                    width: parent.width * Math.max(0, Math.min(1, studio.audioLevel))
                    height: parent.height
                    radius: 2
                    color: studio.audioLevel > 0.95 ? "#e05a5a" : studio.audioLevel > 0.8 ? "#e2c38e" : monitor.accent
                    Behavior on width { NumberAnimation { duration: 60 } }
                }
                Rectangle {
                    x: parent.width * 0.8
                    width: 1
                    height: parent.height
                    color: "#5b6478"
                }
            }
            ComboBox {
                id: qualityBox
                objectName: "qualityBox"
                Layout.preferredWidth: 86
                model: ["フル", "1/2", "1/4"]
                currentIndex: 1
                focusPolicy: Qt.NoFocus
            }
        }

        // Tools
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 44
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            spacing: 6

            StudioButton {
                text: "＋ テロップ"
                onClicked: {
                    studio.addText()
                    monitor.pageRequested(2)
                }
            }
            StudioButton {
                text: "＋ シェイプ"
                onClicked: {
                    studio.addShape()
                    monitor.pageRequested(2)
                }
            }
            StudioButton {
                text: "＋ 調整レイヤー"
                hint: "下の映像全体に色・効果をまとめて適用します"
                onClicked: {
                    studio.addAdjustmentLayer()
                    monitor.pageRequested(1)
                }
            }
            StudioButton {
                objectName: "toolUndoButton"
                text: "↶"
                hint: "元に戻す"
                enabled: studio.canUndo
                onClicked: studio.undo()
            }
            StudioButton {
                objectName: "toolRedoButton"
                text: "↷"
                hint: "やり直す"
                enabled: studio.canRedo
                onClicked: studio.redo()
            }
            Item { Layout.fillWidth: true }
            Label {
                objectName: "durationLabel"
                text: studio.duration + " frames"
                color: "#8b94a8"
                font.pixelSize: 11
            }
        }
    }
}
