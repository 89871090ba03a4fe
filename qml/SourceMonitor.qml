import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtMultimedia

// Plays an asset, marks an in and an out point in source seconds and places
// that range on the timeline: by insert or overwrite at the playhead, or on a
// free track. Nothing of its state is saved.
Dialog {
    id: monitor
    objectName: "sourceMonitor"

    property var asset: ({})
    property double position: 0
    property double inPoint: 0
    property double outPoint: 0

    readonly property bool isImage: asset.type === "image"
    readonly property bool isAudio: asset.type === "audio"
    readonly property double length: isImage ? 3600 : (asset.duration > 0 ? asset.duration : 1)
    readonly property double frameStep: 1 / (asset.fps > 0 ? asset.fps : 30)
    readonly property bool rangeValid: outPoint > inPoint && outPoint <= length
    readonly property var player: playerHost.item ? playerHost.item.player : null
    readonly property bool playing: !!player && player.playbackState === MediaPlayer.PlayingState

    function show(assetId) {
        studio.stop()
        const list = studio.assets
        let found = null
        for (let i = 0; i < list.length; ++i) {
            if (list[i].id === assetId)
                found = list[i]
        }
        if (!found)
            return
        if (player)
            player.stop()
        asset = found
        position = 0
        inPoint = 0
        outPoint = isImage ? 5 : (found.duration || 0)
        open()
    }
    function seek(seconds) {
        if (player)
            player.pause()
        position = Math.max(0, Math.min(length, seconds))
        if (player)
            player.setPosition(Math.round(position * 1000))
    }
    function togglePlay() {
        if (!player)
            return
        if (playing) {
            player.pause()
            return
        }
        if (position >= outPoint)
            seek(inPoint)
        player.play()
    }
    function place(mode) {
        if (!rangeValid)
            return false
        const done = mode === "free" ? studio.addAssetRange(asset.id, inPoint, outPoint)
                                     : studio.placeAssetRange(asset.id, inPoint, outPoint, mode)
        if (done)
            close()
        return done
    }
    function keyFor(original) {
        void studio.preferences.revision
        return studio.preferences.shortcut(original)
    }

    modal: true
    width: 720
    height: 580
    anchors.centerIn: Overlay.overlay
    title: "素材を確認して配置"
    standardButtons: Dialog.Close
    onClosed: {
        if (player)
            player.stop()
    }

    // The player exists only while the dialog shows a playable asset.
    Loader {
        id: playerHost
        active: monitor.visible && !monitor.isImage && !!monitor.asset.id
        sourceComponent: Item {
            property alias player: mediaPlayer

            MediaPlayer {
                id: mediaPlayer
                source: studio.assetSourceUrl(monitor.asset.id)
                videoOutput: video
                // Attached only while an output device exists: without one the
                // FFmpeg back end crashes as the output is set.
                audioOutput: studio.audioMonitor.available ? sound : null
                onPositionChanged: {
                    if (playbackState !== MediaPlayer.PlayingState)
                        return
                    monitor.position = position / 1000
                    if (monitor.position >= monitor.outPoint)
                        pause()
                }
                onErrorOccurred: (error, errorString) => studio.notify("素材プレビュー: " + errorString)
            }
            AudioOutput {
                id: sound
                device: studio.audioMonitor.outputDevice
                volume: studio.audioMonitor.volume
                muted: studio.audioMonitor.muted
            }
        }
    }

    Shortcut {
        sequence: monitor.keyFor(",")
        enabled: monitor.visible && monitor.rangeValid
        onActivated: monitor.place("insert")
    }
    Shortcut {
        sequence: monitor.keyFor(".")
        enabled: monitor.visible && monitor.rangeValid
        onActivated: monitor.place("overwrite")
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        Label {
            objectName: "sourceName"
            Layout.fillWidth: true
            elide: Text.ElideMiddle
            textFormat: Text.PlainText
            text: monitor.asset.name || ""
        }

        Rectangle {
            objectName: "sourcePicture"
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: "#080a10"

            VideoOutput {
                id: video
                anchors.fill: parent
                visible: monitor.playing && !monitor.isAudio
            }
            Image {
                objectName: "sourceStill"
                anchors.fill: parent
                visible: !monitor.playing && !monitor.isAudio
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                source: monitor.visible && monitor.asset.id && !monitor.isAudio
                        ? "image://frames/" + monitor.asset.id + "/" + monitor.position.toFixed(6) + "/960/"
                          + studio.revision
                        : ""
            }
            Label {
                anchors.centerIn: parent
                visible: monitor.isAudio
                text: "♪ 音声素材"
            }
        }

        Slider {
            objectName: "sourceSlider"
            Layout.fillWidth: true
            from: 0
            to: monitor.isImage ? 5 : monitor.length
            value: monitor.position
            onMoved: {
                monitor.seek(value)
                value = Qt.binding(() => monitor.position)
            }
        }

        RowLayout {
            spacing: 6
            StudioButton {
                objectName: "sourcePlay"
                text: monitor.playing ? "停止" : "再生"
                enabled: !monitor.isImage
                onClicked: monitor.togglePlay()
            }
            StudioButton {
                objectName: "sourceFrameBack"
                text: "◀ 1コマ"
                onClicked: monitor.seek(monitor.position - monitor.frameStep)
            }
            StudioButton {
                objectName: "sourceFrameOn"
                text: "1コマ ▶"
                onClicked: monitor.seek(monitor.position + monitor.frameStep)
            }
            Label {
                objectName: "sourcePosition"
                text: monitor.position.toFixed(3) + " 秒"
            }
        }

        RowLayout {
            spacing: 6
            Label { text: "開始（秒）" }
            TextField {
                objectName: "sourceIn"
                Layout.preferredWidth: 90
                text: monitor.inPoint.toFixed(3)
                validator: DoubleValidator { bottom: 0; decimals: 3; notation: DoubleValidator.StandardNotation }
                onEditingFinished: monitor.inPoint = Number(text)
            }
            StudioButton {
                objectName: "sourceMarkIn"
                text: "現在位置を開始に"
                onClicked: monitor.inPoint = monitor.position
            }
            Label { text: "終了（秒）" }
            TextField {
                objectName: "sourceOut"
                Layout.preferredWidth: 90
                text: monitor.outPoint.toFixed(3)
                validator: DoubleValidator { bottom: 0; decimals: 3; notation: DoubleValidator.StandardNotation }
                onEditingFinished: monitor.outPoint = Number(text)
            }
            StudioButton {
                objectName: "sourceMarkOut"
                text: "現在位置を終了に"
                onClicked: monitor.outPoint = monitor.position
            }
        }

        RowLayout {
            spacing: 6
            StudioButton {
                objectName: "insertSourceRange"
                text: "インサート（ , ）"
                hint: "再生位置に挿入し、後ろのクリップを全トラックで押し出します"
                enabled: monitor.rangeValid
                onClicked: monitor.place("insert")
            }
            StudioButton {
                objectName: "overwriteSourceRange"
                text: "上書き（ . ）"
                hint: "再生位置から同じ長さの範囲を置き換えます"
                enabled: monitor.rangeValid
                onClicked: monitor.place("overwrite")
            }
            StudioButton {
                objectName: "placeSourceRange"
                text: "空いているトラックに配置"
                enabled: monitor.rangeValid
                onClicked: monitor.place("free")
            }
        }
    }
}
