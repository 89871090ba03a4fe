import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Dialogs

// The shared library (colours, text styles, logos) that this editor and the
// image editor read and write. Its target is the selected clip: colours go to
// titles and shapes, styles to titles; a logo is placed at the playhead.
Dialog {
    id: dialog
    objectName: "libraryDialog"

    // The project ("studio") and the library ("library"); a host may hand over others.
    property var backend: typeof studio !== "undefined" ? studio : null
    property var shared: typeof library !== "undefined" ? library : null

    readonly property var target: backend && backend.selected ? backend.selected : ({})
    readonly property bool textTarget: target.type === "text"
    readonly property bool colorTarget: target.type === "text" || target.type === "shape"

    function applyColor(entry) {
        if (!colorTarget) {
            backend.notify("テロップかシェイプを選んでからクリックしてください")
            return
        }
        backend.setProperty("color", entry.color)
    }

    function applyStyle(style) {
        if (!textTarget) {
            backend.notify("テロップを選んでからクリックしてください")
            return
        }
        backend.setProperty("font", style.font)
        backend.setProperty("bold", style.bold === true)
        backend.setProperty("italic", style.italic === true)
        backend.setProperty("color", style.color)
        backend.setParam("fontSize", Math.max(8, Math.min(400, Number(style.size))))
    }

    function placeLogo(logo) {
        let track = 0
        const tracks = backend.tracks
        for (let i = 0; i < tracks.length; ++i) {
            if (tracks[i].type !== "audio") {
                track = i
                break
            }
        }
        backend.importAndPlace([logo.path], track, backend.frame)
    }

    function addSelectedStyle() {
        const params = target.params || {}
        const size = Number(params.fontSize) || 96
        shared.addTextStyle({
            font: target.font || "",
            size: size,
            color: target.color || "",
            bold: target.bold === true,
            italic: target.italic === true
        })
    }

    function openMenu(kind, index) {
        removeMenu.kind = kind
        removeMenu.index = index
        removeMenu.popup()
    }

    // Names come from the library file, which another program writes: never markup.
    component PlainToolTip: ToolTip {
        id: tip
        delay: 500
        contentItem: Label {
            text: tip.text
            textFormat: Text.PlainText
        }
    }

    title: "ライブラリ（Canvas と共通）"
    modal: false
    anchors.centerIn: Overlay.overlay
    width: 560
    height: 600
    standardButtons: Dialog.Close

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            width: parent.width
            spacing: 10

            // ---------------------------------------------------- colours
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Label { text: "色"; font.bold: true; Layout.fillWidth: true }
                Button {
                    objectName: "addColorButton"
                    text: "＋ 色を追加"
                    onClicked: colorPicker.open()
                }
                Button {
                    objectName: "addSelectedColorButton"
                    text: "＋ 選択中の色"
                    enabled: dialog.colorTarget && (dialog.target.color || "") !== ""
                    onClicked: dialog.shared.addColor(dialog.target.name || "", dialog.target.color)
                }
            }
            Flow {
                Layout.fillWidth: true
                spacing: 6
                Repeater {
                    objectName: "colorSwatches"
                    model: dialog.shared ? dialog.shared.colors : []
                    delegate: Rectangle {
                        id: swatch
                        required property var modelData
                        required property int index
                        objectName: "colorSwatch"
                        width: 32
                        height: 32
                        radius: 4
                        color: modelData.color
                        border.color: "#3a4356"
                        PlainToolTip {
                            objectName: "colorTip"
                            visible: swatchArea.containsMouse && swatch.modelData.name !== ""
                            text: swatch.modelData.name
                        }
                        MouseArea {
                            id: swatchArea
                            anchors.fill: parent
                            hoverEnabled: true
                            acceptedButtons: Qt.LeftButton | Qt.RightButton
                            onClicked: (mouse) => {
                                if (mouse.button === Qt.RightButton)
                                    dialog.openMenu("colors", swatch.index)
                                else
                                    dialog.applyColor(swatch.modelData)
                            }
                        }
                    }
                }
            }

            // ------------------------------------------------ text styles
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Label { text: "文字のスタイル"; font.bold: true; Layout.fillWidth: true }
                Button {
                    objectName: "addStyleButton"
                    text: "＋ 選択中のテロップ"
                    enabled: dialog.textTarget
                    onClicked: dialog.addSelectedStyle()
                }
            }
            Repeater {
                objectName: "styleRows"
                model: dialog.shared ? dialog.shared.textStyles : []
                delegate: Rectangle {
                    id: row
                    required property var modelData
                    required property int index
                    objectName: "styleRow"
                    Layout.fillWidth: true
                    implicitHeight: 36
                    color: rowArea.containsMouse ? "#232a38" : "transparent"
                    radius: 4
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        x: 8
                        width: parent.width - 16
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        text: row.modelData.name
                        font.family: row.modelData.font
                        font.bold: row.modelData.bold === true
                        font.italic: row.modelData.italic === true
                        font.pixelSize: 18
                        color: row.modelData.color
                    }
                    MouseArea {
                        id: rowArea
                        anchors.fill: parent
                        hoverEnabled: true
                        acceptedButtons: Qt.LeftButton | Qt.RightButton
                        onClicked: (mouse) => {
                            if (mouse.button === Qt.RightButton)
                                dialog.openMenu("textStyles", row.index)
                            else
                                dialog.applyStyle(row.modelData)
                        }
                    }
                }
            }

            // ------------------------------------------------------ logos
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Label { text: "ロゴ"; font.bold: true; Layout.fillWidth: true }
                Button {
                    objectName: "addLogoButton"
                    text: "＋ 画像から"
                    onClicked: logoPicker.open()
                }
            }
            Flow {
                Layout.fillWidth: true
                spacing: 8
                Repeater {
                    objectName: "logoTiles"
                    model: dialog.shared ? dialog.shared.logos : []
                    delegate: Rectangle {
                        id: tile
                        required property var modelData
                        required property int index
                        objectName: "logoTile"
                        width: 148
                        height: 148
                        radius: 4
                        color: "#1a202c"
                        border.color: "#3a4356"
                        Image {
                            anchors.centerIn: parent
                            asynchronous: true
                            fillMode: Image.PreserveAspectFit
                            width: 140
                            height: 140
                            sourceSize.width: 140
                            sourceSize.height: 140
                            source: tile.modelData.url
                        }
                        PlainToolTip {
                            objectName: "logoTip"
                            visible: tileArea.containsMouse
                            text: tile.modelData.name + "（クリックで再生位置に置く）"
                        }
                        MouseArea {
                            id: tileArea
                            anchors.fill: parent
                            hoverEnabled: true
                            acceptedButtons: Qt.LeftButton | Qt.RightButton
                            onClicked: (mouse) => {
                                if (mouse.button === Qt.RightButton)
                                    dialog.openMenu("logos", tile.index)
                                else
                                    dialog.placeLogo(tile.modelData)
                            }
                        }
                    }
                }
            }
        }
    }

    Menu {
        id: removeMenu
        objectName: "libraryMenu"
        property string kind: ""
        property int index: -1
        MenuItem {
            objectName: "libraryRemove"
            text: "削除"
            onTriggered: dialog.shared.remove(removeMenu.kind, removeMenu.index)
        }
    }

    ColorDialog {
        id: colorPicker
        objectName: "libraryColorPicker"
        title: "ライブラリに追加する色"
        onAccepted: dialog.shared.addColor("", selectedColor)
    }

    StudioFileDialog {
        id: logoPicker
        objectName: "logoPicker"
        kind: "media"
        title: "ロゴの画像"
        nameFilters: ["画像 (*.png *.jpg *.jpeg *.webp *.bmp)"]
        onAccepted: dialog.shared.addLogoFile("", file.toString())
    }
}
