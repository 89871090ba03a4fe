import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Reverse, speed ramp, speed curve and freeze frame for one clip.
Dialog {
    id: dialog
    objectName: "retimeDialog"

    property string clipId: ""
    readonly property var presets: [
        { name: "一定（1倍）", speeds: [1, 1, 1, 1, 1] },
        { name: "速く→スロー（モンタージュ）", speeds: [1, 3, 3, 0.4, 0.4] },
        { name: "スロー→速く→スロー", speeds: [0.4, 0.4, 3, 0.4, 0.4] },
        { name: "途中だけスロー", speeds: [1, 1, 0.3, 1, 1] },
        { name: "だんだん遅く", speeds: [3, 2, 1, 0.6, 0.4] }
    ]
    readonly property var places: ["始まり", "1/4", "中央", "3/4", "終わり"]

    function closeOn(done) {
        if (done)
            close()
        return done
    }
    function applyPreset(index) {
        const speeds = presets[index].speeds
        for (let i = 0; i < 5; ++i)
            sliders.itemAt(i).speed = speeds[i]
    }
    function curvePoints() {
        const points = []
        for (let i = 0; i < 5; ++i)
            points.push([i / 4, sliders.itemAt(i).speed])
        return points
    }

    modal: true
    width: 480
    anchors.centerIn: Overlay.overlay
    title: "速度と時間の変更"
    standardButtons: Dialog.Close

    ColumnLayout {
        width: parent.width
        spacing: 8

        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: "逆再生と速度の変化は加工コピーを作成します。完了後に編集へ反映し、元に戻すで取り消せます。"
        }
        StudioButton {
            objectName: "reverseButton"
            text: "逆再生にする"
            enabled: !studio.mediaBusy
            onClicked: dialog.closeOn(studio.retimeMedia(dialog.clipId, "reverse", 1, 1))
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            font.pixelSize: 11
            text: "静止はクリップ全体を現在のコマに置き換え、連動する音声を削除します。解析・切り抜き・消去を使っている映像は、一度書き出して読み込み直してから加工してください。"
        }
        StudioButton {
            objectName: "freezeButton"
            text: "現在のコマで静止する"
            enabled: !studio.mediaBusy && studio.selected.type === "video"
            onClicked: dialog.closeOn(studio.freezeFrame(dialog.clipId))
        }
        RowLayout {
            spacing: 6
            Label { text: "開始倍率" }
            TextField {
                id: rampFrom
                objectName: "rampFrom"
                Layout.preferredWidth: 80
                text: "1"
                validator: DoubleValidator { bottom: 0.1; top: 8; notation: DoubleValidator.StandardNotation }
            }
            Label { text: "終了倍率" }
            TextField {
                id: rampTo
                objectName: "rampTo"
                Layout.preferredWidth: 80
                text: "2"
                validator: DoubleValidator { bottom: 0.1; top: 8; notation: DoubleValidator.StandardNotation }
            }
        }
        StudioButton {
            objectName: "rampButton"
            text: "速度を徐々に変える"
            enabled: !studio.mediaBusy
            onClicked: dialog.closeOn(studio.retimeMedia(dialog.clipId, "ramp", Number(rampFrom.text),
                                                         Number(rampTo.text)))
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: "速度の曲線：クリップの始まり〜終わりの5か所の速度を決めます（スピードランプ）。"
        }
        RowLayout {
            spacing: 6
            Label { text: "見本" }
            ComboBox {
                objectName: "curvePreset"
                Layout.fillWidth: true
                model: dialog.presets.map(preset => preset.name)
                onActivated: (index) => dialog.applyPreset(index)
            }
        }
        Repeater {
            id: sliders
            model: 5
            delegate: RowLayout {
                required property int index
                property alias speed: slider.value
                Layout.fillWidth: true
                spacing: 6
                Label {
                    Layout.preferredWidth: 50
                    text: dialog.places[index]
                }
                Slider {
                    id: slider
                    objectName: "curveSlider" + index
                    Layout.fillWidth: true
                    from: 0.1
                    to: 8
                    stepSize: 0.1
                    snapMode: Slider.NoSnap
                    value: 1
                }
                Label {
                    objectName: "curveValue" + index
                    Layout.preferredWidth: 40
                    text: slider.value.toFixed(1) + "倍"
                }
            }
        }
        StudioButton {
            objectName: "curveButton"
            text: "速度の曲線を適用"
            enabled: !studio.mediaBusy
            onClicked: dialog.closeOn(studio.retimeCurve(dialog.clipId, dialog.curvePoints()))
        }
    }
}
