import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The project's audio delivery targets (loudness, true peak, range, sample
// rate and PCM format) and the export of the three bus stems. It reads the
// project's record each time it opens and keeps nothing between openings;
// refusals reach the user as the project's message.
Dialog {
    id: dialog
    objectName: "audioDeliveryDialog"
    title: "音声の納品設定"
    modal: true
    anchors.centerIn: Overlay.overlay
    width: 620
    standardButtons: Dialog.Ok | Dialog.Cancel

    readonly property var rates: [44100, 48000, 96000]
    readonly property var formats: [16, 24, 32]
    readonly property var presets: [null, [-14, -1.5], [-23, -1], [-24, -2]]

    // The record the fields show, as setAudioDelivery takes it.
    function settings() {
        return {
            integrated: Number(integratedField.text),
            truePeak: Number(peakField.text),
            range: Number(rangeField.text),
            sampleRate: rateBox.currentIndex >= 0 ? rates[rateBox.currentIndex] : null,
            bits: formatBox.currentIndex >= 0 ? formats[formatBox.currentIndex] : null
        }
    }
    function apply() {
        return studio.setAudioDelivery(settings())
    }

    onAboutToShow: {
        const current = studio.audioDelivery
        integratedField.text = String(current.integrated)
        peakField.text = String(current.truePeak)
        rangeField.text = String(current.range)
        rateBox.currentIndex = rates.indexOf(current.sampleRate)
        formatBox.currentIndex = formats.indexOf(current.bits)
        presetBox.currentIndex = 0
    }
    onAccepted: apply()

    ColumnLayout {
        width: parent.width
        spacing: 10

        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: "納品先の指定値に合わせて設定してください。書き出しは実測2パス補正と最終音声の再測定を行い、キューの「音量」から結果を確認できます。プレビューは簡易1パス補正です。"
        }
        RowLayout {
            Label { text: "目標の例" }
            ComboBox {
                id: presetBox
                objectName: "audioDeliveryPreset"
                Layout.preferredWidth: 260
                model: ["選択…", "-14 LUFS / -1.5 dBTP", "-23 LUFS / -1 dBTP", "-24 LUFS / -2 dBTP"]
                onActivated: index => {
                    const preset = dialog.presets[index]
                    if (!preset)
                        return
                    integratedField.text = String(preset[0])
                    peakField.text = String(preset[1])
                }
            }
        }
        GridLayout {
            Layout.fillWidth: true
            columns: 2
            columnSpacing: 12
            rowSpacing: 8

            Label { text: "平均ラウドネス（LUFS）" }
            TextField {
                id: integratedField
                objectName: "audioDeliveryIntegrated"
                Layout.fillWidth: true
                validator: DoubleValidator { bottom: -70; top: -5; notation: DoubleValidator.StandardNotation; locale: "C" }
            }
            Label { text: "トゥルーピーク上限（dBTP）" }
            TextField {
                id: peakField
                objectName: "audioDeliveryTruePeak"
                Layout.fillWidth: true
                validator: DoubleValidator { bottom: -9; top: 0; notation: DoubleValidator.StandardNotation; locale: "C" }
            }
            Label { text: "ラウドネスレンジ目標（LU）" }
            TextField {
                id: rangeField
                objectName: "audioDeliveryRange"
                Layout.fillWidth: true
                validator: DoubleValidator { bottom: 1; top: 50; notation: DoubleValidator.StandardNotation; locale: "C" }
            }
            Label { text: "サンプルレート" }
            ComboBox {
                id: rateBox
                objectName: "audioDeliveryRate"
                Layout.fillWidth: true
                model: ["44.1 kHz", "48 kHz", "96 kHz"]
            }
            Label { text: "WAV・中間音声の形式" }
            ComboBox {
                id: formatBox
                objectName: "audioDeliveryFormat"
                Layout.fillWidth: true
                model: ["16bit PCM", "24bit PCM", "32bit float"]
            }
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            color: "#aeb5c7"
            text: "分類別のWAVは、ミキサーで指定した「声・BGM・効果音」ごとに出力します。ステムにはマスターの音量補正・リミッターを掛けません。"
        }
        Button {
            objectName: "audioDeliveryStems"
            text: "設定を適用してステムを書き出す…"
            onClicked: {
                if (dialog.apply())
                    stemFolderDialog.open()
            }
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            color: "#aeb5c7"
            text: "ステムの書き出しを選ぶと、この画面の設定をプロジェクトへ適用します。自動補正の結果は、納品前に書き出した音声でも測定してください。"
        }
    }

    StudioFolderDialog {
        id: stemFolderDialog
        objectName: "stemFolderDialog"
        kind: "export"
        title: "ステムの保存先"
        onAccepted: studio.queueStems(folder)
    }
}
