import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Dialogs

// Green and blue screen keying of a clip: the two presets, the key colour and
// the strength, softness and spill of the key.
Column {
    id: chroma

    property var clipInfo: studio.selected

    readonly property bool editable: studio.selectedId !== "" && !!clipInfo && clipInfo.id !== undefined
                                     && !trackLocked(clipInfo.track)
    readonly property bool keyOn: {
        void studio.revision
        void studio.frame
        void studio.selectedId
        return studio.evaluated("chroma") > 0
    }
    readonly property string keyColor: clipInfo && clipInfo.keyColor ? String(clipInfo.keyColor) : "#00ff00"

    spacing: 6
    enabled: editable

    function trackLocked(index) {
        const track = studio.tracks[index]
        return !!track && track.locked === true
    }

    Label {
        text: "背景を抜く（クロマキー）"
        font.pixelSize: 12
        font.bold: true
    }
    Label {
        width: parent.width
        wrapMode: Text.Wrap
        color: "#8797b1"
        font.pixelSize: 11
        text: "グリーンバック・ブルーバックなど、指定した色を透明にします。"
    }
    Row {
        spacing: 6
        StudioButton {
            objectName: "chromaGreen"
            text: "緑を抜く"
            onClicked: studio.applyPreset("chroma-green")
        }
        StudioButton {
            objectName: "chromaBlue"
            text: "青を抜く"
            onClicked: studio.applyPreset("chroma-blue")
        }
        StudioButton {
            objectName: "chromaOff"
            text: "解除"
            enabled: chroma.keyOn
            onClicked: studio.applyPreset("chroma-off")
        }
    }
    Row {
        spacing: 8
        Rectangle {
            objectName: "keySwatch"
            width: 26
            height: 26
            radius: 4
            color: chroma.keyColor
            border.color: "#3a4254"
        }
        StudioButton {
            objectName: "keyColorButton"
            text: "抜く色を選択…"
            onClicked: {
                keyDialog.clipId = String(chroma.clipInfo.id)
                keyDialog.selectedColor = chroma.keyColor
                keyDialog.open()
            }
        }
        Label {
            objectName: "keyState"
            anchors.verticalCenter: parent.verticalCenter
            color: chroma.keyOn ? "#8ee2cb" : "#8b94a8"
            text: chroma.keyOn ? "ON" : "OFF"
        }
    }
    Param {
        objectName: "param_chroma"
        width: parent.width
        label: "抜く範囲"
        keyName: "chroma"
        labelWidth: 84
    }
    Param {
        objectName: "param_chromaSoftness"
        width: parent.width
        visible: chroma.keyOn
        label: "境界の柔らかさ"
        keyName: "chromaSoftness"
        labelWidth: 84
    }
    Param {
        objectName: "param_chromaSpill"
        width: parent.width
        visible: chroma.keyOn
        label: "色かぶり抑制"
        keyName: "chromaSpill"
        labelWidth: 84
    }
    Label {
        width: parent.width
        wrapMode: Text.Wrap
        color: "#8797b1"
        font.pixelSize: 10
        text: "「抜く範囲」を上げると近い色も抜けます。0で解除。色かぶり抑制は縁に残る緑・青を減らします。背景と同じ色の服なども透明になります。"
    }
    Label {
        width: parent.width
        wrapMode: Text.Wrap
        color: "#8797b1"
        font.pixelSize: 10
        text: "下の映像トラックに背景を置くと合成できます。背景がない部分はシーケンスの背景色で表示・書き出しされます（MP4は透明を保持しません）。"
    }

    ColorDialog {
        id: keyDialog
        objectName: "keyColorDialog"
        title: "透明にする背景色を選択"
        property string clipId: ""
        onAccepted: {
            const c = selectedColor
            studio.setClipProperty(clipId, "keyColor", Qt.rgba(c.r, c.g, c.b, 1))
        }
    }
}
