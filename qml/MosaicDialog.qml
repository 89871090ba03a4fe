import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "Helpers.js" as Helpers
import "TimeText.js" as TimeText

// The privacy regions of one clip, drawn over its picture, and the faces
// analysis that covers every face with a mosaic. Every change goes to the
// project as one undoable step; what is shown is read again at each revision.
Dialog {
    id: dialog
    objectName: "mosaicDialog"

    property string clipId: ""
    property int selectedIndex: -1
    property bool redraw: false

    readonly property var target: {
        const found = studio.clips.find(clip => clip.id === clipId)
        return found ? found : ({})
    }
    readonly property var regions: Array.isArray(target.privacy) ? target.privacy : []
    readonly property var clipTracks: {
        studio.revision
        return clipId ? studio.motionTracks().filter(track => track.sourceId === clipId) : []
    }
    readonly property int clipStart: Number(target.start || 0)
    readonly property int clipDuration: Number(target.duration || 0)
    readonly property int previewFrame: Math.max(clipStart, Math.min(studio.frame, clipStart + clipDuration - 1))
    readonly property var evaluated: {
        studio.revision
        return target.id !== undefined && regions.length > 0 ? studio.privacyRegions(target, previewFrame) : []
    }
    readonly property var region: selectedIndex >= 0 && selectedIndex < regions.length ? regions[selectedIndex] : null
    readonly property bool tracked: region !== null && !!region.trackId
    readonly property bool isVideo: target.type === "video"
    readonly property var asset: {
        const found = studio.assets.find(entry => entry.id === target.assetId)
        return found ? found : null
    }
    readonly property string pictureSource: {
        if (!visible || !asset || (target.type !== "video" && target.type !== "image"))
            return ""
        const seconds = isVideo ? Math.max(0, studio.sourceTime(target, previewFrame)).toFixed(6) : "0"
        return "image://frames/" + asset.id + "/" + seconds + "/960"
    }
    readonly property real faceStart: TimeText.parse(faceStartField.text)
    readonly property real faceEnd: TimeText.parse(faceEndField.text)

    function showFor(id) {
        clipId = id
        studio.select(id)
        selectedIndex = regions.length > 0 ? 0 : -1
        redraw = false
        const fps = studio.fps
        const end = Math.min(clipStart + clipDuration, clipStart + Math.round(fps * 600))
        faceStartField.text = TimeText.format(clipStart / fps)
        faceEndField.text = TimeText.format(end / fps)
        faceConfirm.checked = false
        open()
    }

    // Shallow copies of every region, so the list handed on is new.
    function copies() {
        return regions.map(entry => Object.assign({}, entry))
    }
    function store(list) {
        return studio.setPrivacy(clipId, list)
    }
    function setFields(fields) {
        if (!region)
            return
        const list = copies()
        Object.assign(list[selectedIndex], fields)
        store(list)
    }
    function addRegion(x, y, w, h) {
        if (regions.length >= 8) {
            studio.notify("1つのクリップに付けられるのは8か所までです")
            return
        }
        const list = copies()
        list.push({style: "mosaic", shape: "rect", strength: 24, feather: 0.2, padding: 0.3, smoothing: 2,
                   hold: true, trackId: "", color: "#000000", x: x, y: y, w: w, h: h})
        if (store(list))
            selectedIndex = list.length - 1
    }
    function removeSelected() {
        if (!region)
            return
        const list = copies()
        const old = selectedIndex
        list.splice(old, 1)
        if (store(list))
            selectedIndex = Math.min(old, list.length - 1)
    }
    // A drawn box, in fractions of the picture.
    function boxDrawn(x, y, w, h) {
        if (w < 0.01 || h < 0.01)
            return
        if (redraw && region && !tracked) {
            setFields({x: x, y: y, w: w, h: h})
            redraw = false
        } else {
            addRegion(x, y, w, h)
        }
    }

    title: "モザイク・ぼかし"
    width: 860
    height: Math.min(implicitHeight, parent ? parent.height - 24 : 800)
    modal: true
    anchors.centerIn: Overlay.overlay
    closePolicy: Popup.CloseOnEscape

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            width: parent.width
            spacing: 8

            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                color: "#9bacbf"
                text: dialog.isVideo
                      ? "映像をドラッグして範囲を追加します。顔や人物に合わせて動かすには、下の「顔を自動検出」か、右クリック「対象をトラッキング」で解析してから「位置」で解析結果を選びます。"
                      : "映像をドラッグして範囲を追加します（動画クリップでは、解析結果に追従させることもできます）。"
            }

            Rectangle {
                id: previewArea
                Layout.fillWidth: true
                Layout.preferredHeight: 300
                Layout.minimumHeight: 160
                color: "#090d14"

                readonly property real aspect: {
                    const a = dialog.asset
                    if (a && Number(a.width) > 0 && Number(a.height) > 0)
                        return Number(a.width) / Number(a.height)
                    return studio.canvasWidth / Math.max(1, studio.canvasHeight)
                }

                Item {
                    id: pictureFrame
                    objectName: "mosaicPicture"
                    anchors.centerIn: parent
                    width: Math.min(parent.width, parent.height * previewArea.aspect)
                    height: width / previewArea.aspect

                    Image {
                        id: picture
                        anchors.fill: parent
                        source: dialog.pictureSource
                        asynchronous: true
                        cache: false
                        fillMode: Image.Stretch
                    }

                    Repeater {
                        model: picture.status === Image.Ready ? dialog.evaluated : []
                        delegate: Rectangle {
                            required property var modelData
                            x: modelData.x * pictureFrame.width
                            y: modelData.y * pictureFrame.height
                            width: modelData.w * pictureFrame.width
                            height: modelData.h * pictureFrame.height
                            radius: modelData.shape === 1 ? Math.min(width, height) / 2 : 0
                            color: modelData.style === 3 ? Qt.rgba(0, 0, 0, 0.55) : "#3348a3ff"
                            border.color: "#8ee2cb"
                            border.width: 2
                        }
                    }

                    Rectangle {
                        id: band
                        visible: drawArea.pressed
                        color: "#288ee2cb"
                        border.color: "#8ee2cb"
                        border.width: 2
                    }

                    MouseArea {
                        id: drawArea
                        objectName: "mosaicDrawArea"
                        anchors.fill: parent
                        enabled: picture.status === Image.Ready
                        cursorShape: Qt.CrossCursor

                        property real originX: 0
                        property real originY: 0

                        function clampX(value) { return Helpers.clamp(value / width, 0, 1) }
                        function clampY(value) { return Helpers.clamp(value / height, 0, 1) }
                        function place(mouse) {
                            const px = clampX(mouse.x)
                            const py = clampY(mouse.y)
                            band.x = Math.min(originX, px) * width
                            band.y = Math.min(originY, py) * height
                            band.width = Math.abs(px - originX) * width
                            band.height = Math.abs(py - originY) * height
                        }

                        onPressed: (mouse) => {
                            originX = clampX(mouse.x)
                            originY = clampY(mouse.y)
                            place(mouse)
                        }
                        onPositionChanged: (mouse) => place(mouse)
                        onReleased: (mouse) => {
                            const px = clampX(mouse.x)
                            const py = clampY(mouse.y)
                            dialog.boxDrawn(Math.min(originX, px), Math.min(originY, py), Math.abs(px - originX),
                                            Math.abs(py - originY))
                        }
                    }
                }

                Label {
                    objectName: "mosaicPictureNote"
                    anchors.centerIn: parent
                    visible: picture.status !== Image.Ready
                    color: "#9bacbf"
                    text: dialog.pictureSource === "" ? "このクリップはプレビュー画面で確認してください。"
                          : picture.status === Image.Error ? "映像を読み込めません。" : "映像を読み込み中…"
                }
            }

            RowLayout {
                spacing: 6
                Label {
                    font.bold: true
                    text: "範囲（" + dialog.regions.length + " / 8）"
                }
                Repeater {
                    model: dialog.regions.length
                    delegate: Button {
                        required property int index
                        objectName: "mosaicRegion" + (index + 1)
                        Layout.preferredWidth: 40
                        text: String(index + 1)
                        checkable: true
                        checked: dialog.selectedIndex === index
                        onClicked: {
                            dialog.selectedIndex = index
                            dialog.redraw = false
                            checked = Qt.binding(() => dialog.selectedIndex === index)
                        }
                    }
                }
                StudioButton {
                    objectName: "mosaicRemove"
                    text: "選択中の範囲を削除"
                    enabled: dialog.region !== null
                    onClicked: dialog.removeSelected()
                }
            }

            GridLayout {
                id: settings
                objectName: "mosaicRegionSettings"
                visible: dialog.region !== null
                Layout.fillWidth: true
                columns: 4
                columnSpacing: 12
                rowSpacing: 6

                readonly property var current: dialog.region ? dialog.region : ({})

                ColumnLayout {
                    Label { text: "種類" }
                    Choice {
                        objectName: "mosaicStyle"
                        Layout.preferredWidth: 150
                        entries: [["mosaic", "モザイク"], ["blur", "ぼかし"], ["fill", "塗りつぶし"]]
                        current: settings.current.style
                        onChosen: (id) => dialog.setFields({style: id})
                    }
                }
                ColumnLayout {
                    Label { text: "形" }
                    Choice {
                        objectName: "mosaicShape"
                        Layout.preferredWidth: 150
                        entries: [["rect", "四角"], ["ellipse", "楕円"]]
                        current: settings.current.shape
                        onChosen: (id) => dialog.setFields({shape: id})
                    }
                }
                ColumnLayout {
                    Label { text: settings.current.style === "blur" ? "ぼかしの強さ" : "モザイクの粗さ" }
                    SpinBox {
                        objectName: "mosaicStrength"
                        from: 2
                        to: 200
                        editable: true
                        enabled: settings.current.style !== "fill"
                        value: settings.current.strength !== undefined ? settings.current.strength : 24
                        onValueModified: dialog.setFields({strength: value})
                    }
                }
                ColumnLayout {
                    Label { text: "境界ぼかし（%）" }
                    SpinBox {
                        objectName: "mosaicFeather"
                        from: 0
                        to: 100
                        editable: true
                        value: settings.current.feather !== undefined
                               ? Math.round(settings.current.feather * 100) : 20
                        onValueModified: dialog.setFields({feather: value / 100})
                    }
                }
                ColumnLayout {
                    Layout.columnSpan: 3
                    Layout.fillWidth: true
                    Label { text: "位置" }
                    Choice {
                        objectName: "mosaicTrack"
                        Layout.fillWidth: true
                        entries: [["", "固定（映像をドラッグした範囲）"]].concat(dialog.clipTracks.map(track => [
                            track.trackId,
                            "追従：" + track.label + (Number(track.lost) !== 0 ? "（見失い " + track.lost + "）" : "")
                        ]))
                        current: settings.current.trackId !== undefined ? settings.current.trackId : ""
                        onChosen: (id) => dialog.setFields({trackId: id})
                    }
                }
                ColumnLayout {
                    visible: dialog.tracked
                    Label { text: "余白（%）" }
                    SpinBox {
                        objectName: "mosaicPadding"
                        from: 0
                        to: 300
                        editable: true
                        value: settings.current.padding !== undefined
                               ? Math.round(settings.current.padding * 100) : 30
                        onValueModified: dialog.setFields({padding: value / 100})
                    }
                }
                ColumnLayout {
                    visible: dialog.tracked
                    Label { text: "揺れをならす" }
                    SpinBox {
                        objectName: "mosaicSmoothing"
                        from: 0
                        to: 15
                        value: settings.current.smoothing !== undefined ? settings.current.smoothing : 2
                        onValueModified: dialog.setFields({smoothing: value})
                    }
                }
                CheckBox {
                    objectName: "mosaicHold"
                    visible: dialog.tracked
                    Layout.columnSpan: 2
                    text: "見失ったときは最後の位置に表示し続ける（おすすめ）"
                    checked: settings.current.hold !== false
                    onToggled: dialog.setFields({hold: checked})
                }
                CheckBox {
                    objectName: "mosaicRedraw"
                    visible: !dialog.tracked
                    Layout.columnSpan: 4
                    text: "次にドラッグした範囲で、選択中の範囲を描き直す"
                    checked: dialog.redraw
                    onToggled: dialog.redraw = checked
                }
            }

            ColumnLayout {
                visible: dialog.isVideo
                Layout.fillWidth: true
                spacing: 6

                Rectangle {
                    Layout.fillWidth: true
                    height: 1
                    color: "#2a3442"
                }
                Label {
                    font.bold: true
                    text: "顔を自動検出してモザイク"
                }
                RowLayout {
                    spacing: 6
                    Label { text: "開始（分:秒）" }
                    TextField {
                        id: faceStartField
                        objectName: "faceStart"
                        Layout.preferredWidth: 110
                        onTextEdited: faceConfirm.checked = false
                    }
                    Label { text: "終了（分:秒）" }
                    TextField {
                        id: faceEndField
                        objectName: "faceEnd"
                        Layout.preferredWidth: 110
                        onTextEdited: faceConfirm.checked = false
                    }
                    CheckBox {
                        id: faceConfirm
                        objectName: "faceConfirm"
                        text: "この範囲を解析する"
                    }
                    StudioButton {
                        objectName: "faceBegin"
                        text: "検出してモザイクを付ける"
                        enabled: faceConfirm.checked && !tracking.busy && !isNaN(dialog.faceStart)
                                 && !isNaN(dialog.faceEnd) && dialog.faceEnd > dialog.faceStart
                        onClicked: {
                            if (tracking.begin(dialog.clipId, dialog.faceStart, dialog.faceEnd, [0, 0, 1, 1], "faces",
                                               true, "cpu", -1))
                                dialog.close()
                        }
                    }
                }
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    color: "#9bacbf"
                    text: "PC内で解析します（1回最大10分）。見つかった顔ごとに、顔の動きと大きさに追従する楕円のモザイクを付けます（1クリップ8人まで）。横向き・小さい顔・隠れた顔は検出できないことがあるため、書き出す前に必ず全体を再生して確認し、足りない部分は範囲を追加してください。"
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    color: "#9bacbf"
                    text: "プレビューと書き出しに同じモザイクが反映されます。変更は Ctrl+Z で元に戻せます。"
                }
                StudioButton {
                    objectName: "mosaicClose"
                    text: "閉じる"
                    onClicked: dialog.close()
                }
            }
        }
    }
}
