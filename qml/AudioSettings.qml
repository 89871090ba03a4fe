import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The audio output settings: the back end for the next start, the output
// device, the preview volume and mute, the test tone and the diagnostics for a
// support request. Everything is the audio monitor's; the dialog only shows
// and writes its properties. Opening refreshes the outputs, closing stops the
// test tone.
Dialog {
    id: dialog

    readonly property var monitor: studio.audioMonitor
    // Windows has a second playback back end; elsewhere FFmpeg is the only one.
    readonly property bool windowsPlayback: monitor.windowsBackendAvailable
    // The entry of the configured back end, where this platform offers it.
    readonly property int backendIndex: monitor.backend === "windows" && windowsPlayback ? 1 : 0

    title: "音声出力の設定"
    modal: true
    anchors.centerIn: Overlay.overlay
    width: 570
    height: parent ? Math.min(720, parent.height - 32) : 720
    standardButtons: Dialog.Close

    onOpened: monitor.refresh()
    onClosed: monitor.stopTest()

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            width: scroller.availableWidth
            spacing: 14

            Label {
                text: "素材の音声の再生方式"
                font.bold: true
            }
            ComboBox {
                id: backends
                objectName: "audioBackendSelector"
                Layout.fillWidth: true
                textRole: "text"
                valueRole: "id"
                model: [
                    { text: "通常再生（FFmpeg）", id: "ffmpeg", available: true },
                    { text: "互換再生（Windows標準）", id: "windows", available: dialog.windowsPlayback }
                ]
                currentIndex: dialog.backendIndex
                onActivated: (index) => {
                    if (model[index].available)
                        dialog.monitor.backend = currentValue
                    // A key press can still reach an entry that is shown disabled.
                    currentIndex = Qt.binding(() => dialog.backendIndex)
                }
                delegate: ItemDelegate {
                    required property var modelData
                    required property int index
                    objectName: "audioBackend_" + modelData.id
                    width: backends.width
                    enabled: modelData.available
                    highlighted: backends.highlightedIndex === index
                    text: modelData.text
                }
            }
            Label {
                objectName: "audioBackendNote"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                color: dialog.monitor.restartRequired ? "#ffcf88" : "#9bacbf"
                text: dialog.monitor.restartRequired
                      ? "再生方式の変更にはStudioの再起動が必要です。編集を保存してから終了し、起動し直してください。"
                      : !dialog.windowsPlayback
                        ? "このシステムの再生方式はFFmpegの1つだけです。互換再生はWindows専用です。"
                        : "使用中：" + (dialog.monitor.activeBackend === "windows" ? "Windows標準" : "FFmpeg")
                          + "。確認音は鳴るのに素材の音が出ない場合、互換再生をお試しください。"
            }

            Label {
                text: "スピーカー・ヘッドホン"
                font.bold: true
            }
            ComboBox {
                id: devices
                objectName: "audioDeviceSelector"
                Layout.fillWidth: true
                textRole: "name"
                valueRole: "id"
                model: dialog.monitor.devices
                currentIndex: {
                    const list = dialog.monitor.devices
                    for (let i = 0; i < list.length; ++i) {
                        if (list[i].id === dialog.monitor.deviceId)
                            return i
                    }
                    return 0
                }
                onActivated: dialog.monitor.deviceId = currentValue
                // Device names come from the system: shown as they are.
                contentItem: Label {
                    leftPadding: 10
                    rightPadding: devices.indicator.width + 6
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    text: devices.displayText
                }
                delegate: ItemDelegate {
                    required property var modelData
                    required property int index
                    width: devices.width
                    highlighted: devices.highlightedIndex === index
                    contentItem: Label {
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        text: parent.modelData.name
                    }
                }
            }
            Label {
                objectName: "audioStatus"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                color: "#b7c9df"
                textFormat: Text.PlainText
                text: dialog.monitor.status
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Label { text: "プレビュー音量" }
                Slider {
                    objectName: "previewVolume"
                    Layout.fillWidth: true
                    from: 0
                    to: 1
                    value: dialog.monitor.volume
                    onMoved: dialog.monitor.volume = value
                }
                Label {
                    Layout.preferredWidth: 45
                    text: Math.round(dialog.monitor.volume * 100) + "%"
                }
            }
            CheckBox {
                objectName: "previewMute"
                text: "プレビューをミュート"
                checked: dialog.monitor.muted
                onToggled: dialog.monitor.muted = checked
            }

            RowLayout {
                spacing: 8
                Button {
                    objectName: "testSound"
                    text: dialog.monitor.testing ? "確認音を停止" : "確認音を鳴らす"
                    enabled: dialog.monitor.available
                    onClicked: dialog.monitor.testing ? dialog.monitor.stopTest() : dialog.monitor.testSound()
                }
                Button {
                    objectName: "refreshOutputs"
                    text: "出力先を再読み込み"
                    onClicked: dialog.monitor.refresh()
                }
                Button {
                    objectName: "copyAudioDiagnostics"
                    text: "診断情報をコピー"
                    onClicked: studio.copyAudioDiagnostics()
                }
            }

            Label {
                objectName: "audioError"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                color: "#ffba9b"
                textFormat: Text.PlainText
                text: dialog.monitor.error
                visible: text !== ""
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                color: "#9bacbf"
                text: "出力先・音量はすぐに反映され、次回起動時も保持されます。ここでの音量・ミュートはプレビュー専用で、書き出す動画の音量は変わりません。"
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                color: "#9bacbf"
                text: "確認音も聞こえないときは、Windowsの音量ミキサーでStudioの音量・ミュートと、機器側の音量を確認してください。確認音だけ聞こえるときは、トラックや素材のミュート・音量を確認してください。"
            }
        }
    }
}
