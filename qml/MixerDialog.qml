import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "Helpers.js" as Helpers

// The track mixer: one strip per sound track with its bus, volume, pan, mute
// and solo. Volume and pan are written together when a slider is let go.
Dialog {
    id: mixer

    title: "トラックミキサー"
    modal: false
    parent: Overlay.overlay
    anchors.centerIn: parent
    standardButtons: Dialog.Close

    readonly property var audioTracks: {
        const found = []
        const tracks = studio.tracks
        for (let i = 0; i < tracks.length; ++i) {
            if (tracks[i].type === "audio")
                found.push({ index: i, info: tracks[i] })
        }
        return found
    }

    width: Math.min(parent ? parent.width - 80 : 760, Math.max(360, audioTracks.length * 132 + 48))

    // "-∞ dB" for silence, else the level in decibels with one decimal.
    function levelText(volume) {
        return volume <= 0.0001 ? "-∞ dB" : (20 * Math.log10(volume)).toFixed(1) + " dB"
    }

    function panText(pan) {
        if (pan < 0)
            return "左 " + Math.round(-pan * 100)
        if (pan > 0)
            return "右 " + Math.round(pan * 100)
        return "中央"
    }

    ColumnLayout {
        width: mixer.availableWidth
        spacing: 10

        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            color: "#8b94a8"
            font.pixelSize: 11
            text: "ソロにしたトラックだけが鳴ります。音量と定位は、クリップごとの音量・EQ・コンプレッサーのあとに適用します。"
        }

        Label {
            objectName: "noAudioTracks"
            visible: mixer.audioTracks.length === 0
            text: "音声トラックがありません"
        }

        ScrollView {
            Layout.fillWidth: true
            Layout.preferredHeight: 336
            visible: mixer.audioTracks.length > 0
            clip: true

            Row {
                spacing: 10

                Repeater {
                    model: mixer.audioTracks
                    delegate: Rectangle {
                        id: strip
                        required property var modelData
                        readonly property int track: modelData.index
                        readonly property var info: modelData.info
                        readonly property real volume: Helpers.toNumber(info.volume, 1)
                        readonly property real pan: Helpers.toNumber(info.pan, 0)
                        objectName: "mixerStrip_" + track
                        width: 122
                        height: 330
                        radius: 6
                        color: "#1a1f2b"
                        border.color: "#2a3242"

                        // Volume and pan at once, only when either differs.
                        function commit() {
                            const v = volumeSlider.value
                            const p = panSlider.value
                            if (v !== volume || p !== pan)
                                studio.setTrackMix(track, v, p)
                            volumeSlider.value = Qt.binding(() => strip.volume)
                            panSlider.value = Qt.binding(() => strip.pan)
                        }

                        ColumnLayout {
                            anchors.fill: parent
                            anchors.margins: 8
                            spacing: 4

                            ComboBox {
                                id: busBox
                                objectName: "busBox"
                                Layout.fillWidth: true
                                focusPolicy: Qt.NoFocus
                                readonly property var buses: ["dialogue", "music", "effects"]
                                model: ["声", "BGM", "効果音"]
                                currentIndex: {
                                    const bus = strip.info.bus
                                    const index = buses.indexOf(bus)
                                    if (index >= 0)
                                        return index
                                    return strip.info.role === "bgm" ? 1 : 0
                                }
                                onActivated: (index) => studio.setTrackBus(strip.track, buses[index])
                            }
                            Label {
                                Layout.fillWidth: true
                                elide: Text.ElideRight
                                horizontalAlignment: Text.AlignHCenter
                                textFormat: Text.PlainText
                                text: String(strip.info.name || "")
                            }
                            Slider {
                                id: volumeSlider
                                objectName: "volumeSlider"
                                Layout.alignment: Qt.AlignHCenter
                                Layout.fillHeight: true
                                orientation: Qt.Vertical
                                focusPolicy: Qt.NoFocus
                                from: 0
                                to: 2
                                stepSize: 0.01
                                value: strip.volume
                                onPressedChanged: {
                                    if (!pressed)
                                        strip.commit()
                                }
                            }
                            Label {
                                objectName: "levelLabel"
                                Layout.alignment: Qt.AlignHCenter
                                font.pixelSize: 11
                                text: mixer.levelText(volumeSlider.value)
                            }
                            Label {
                                objectName: "panLabel"
                                Layout.alignment: Qt.AlignHCenter
                                font.pixelSize: 11
                                text: mixer.panText(panSlider.value)
                            }
                            Slider {
                                id: panSlider
                                objectName: "panSlider"
                                Layout.fillWidth: true
                                focusPolicy: Qt.NoFocus
                                from: -1
                                to: 1
                                stepSize: 0.05
                                value: strip.pan
                                onPressedChanged: {
                                    if (!pressed)
                                        strip.commit()
                                }
                            }
                            RowLayout {
                                Layout.alignment: Qt.AlignHCenter
                                spacing: 6
                                StudioButton {
                                    objectName: "mixerMute"
                                    text: "M"
                                    hint: "ミュート"
                                    checked: strip.info.muted === true
                                    onClicked: studio.setTrackFlag(strip.track, "muted", strip.info.muted !== true)
                                }
                                StudioButton {
                                    objectName: "mixerSolo"
                                    text: "S"
                                    hint: "ソロ"
                                    accent: strip.info.solo === true
                                    onClicked: studio.setTrackFlag(strip.track, "solo", strip.info.solo !== true)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
