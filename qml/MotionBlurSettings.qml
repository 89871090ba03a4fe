import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The motion blur controls of an export: on or off, the shutter angle and the
// number of samples. They hold only what was loaded or chosen; the caller
// stores the result.
ColumnLayout {
    id: panel
    spacing: 6

    // A motion blur map: a missing "enabled" is off, a missing or zero
    // "samples" is 8, a missing "shutterAngle" is 180.
    function load(settings) {
        const value = settings || {}
        enabledBox.checked = value.enabled === true
        samplesBox.value = value.samples === undefined || Number(value.samples) === 0 ? 8 : Number(value.samples)
        angleBox.value = value.shutterAngle === undefined ? 180 : Number(value.shutterAngle)
    }
    function options() {
        return { "enabled": enabledBox.checked, "samples": samplesBox.value, "shutterAngle": angleBox.value }
    }

    CheckBox {
        id: enabledBox
        objectName: "motionBlurEnabled"
        text: "モーションブラーを付けて書き出す"
    }
    RowLayout {
        enabled: enabledBox.checked
        spacing: 8
        Label { text: "シャッター角度" }
        SpinBox {
            id: angleBox
            objectName: "motionBlurShutterAngle"
            from: 0
            to: 360
            value: 180
            editable: true
        }
        Label { text: "度" }
        Label { text: "サンプル数" }
        SpinBox {
            id: samplesBox
            objectName: "motionBlurSamples"
            from: 2
            to: 32
            value: 8
            editable: true
        }
    }
    Label {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        color: "#8797b1"
        font.pixelSize: 11
        text: "フレーム開始からの露光を複数時刻で描画します。書き出し専用で処理時間が増えます。通常プレビューには反映しません。"
    }
}
