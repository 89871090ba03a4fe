import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The time curve of a video or audio clip: which source second each clip frame
// shows, as points on a graph with straight lines between them.
Dialog {
    id: dialog

    property string clipId: ""
    property var info: ({})
    // Clip-relative points {frame, seconds}, as edited here.
    property var points: []
    property var feedback: ({})
    readonly property bool forSelection: clipId !== "" && clipId === studio.selectedId
    readonly property real duration: info.duration > 0 ? info.duration : 1
    readonly property real assetDuration: info.assetDuration > 0 ? info.assetDuration : 1

    function showForSelection() {
        clipId = studio.selectedId
        refresh()
        open()
    }

    function refresh() {
        info = studio.timeRemapInfo(clipId)
        points = info.points ? info.points.map(p => ({frame: Number(p.frame), seconds: Number(p.seconds)})) : []
        feedback = {}
        graph.requestPaint()
    }

    function changed(list) {
        points = list
        feedback = studio.previewTimeRemap(clipId, points)
        graph.requestPaint()
    }

    // The edited curve's value at a clip frame.
    function valueAt(f) {
        return studio.timeRemapSeconds(points, f)
    }

    function playheadFrame() {
        return studio.frame - (info.start || 0)
    }

    function addPoint() {
        let f = Math.min(Math.max(Math.round(playheadFrame()), 1), duration - 1)
        if (points.some(p => p.frame === f)) {
            let widest = -1
            let at = -1
            for (let i = 1; i < points.length; ++i) {
                const gap = points[i].frame - points[i - 1].frame
                if (gap > widest) {
                    widest = gap
                    at = i
                }
            }
            if (widest < 2)
                return
            f = Math.round((points[at - 1].frame + points[at].frame) / 2)
        }
        const list = points.concat([{frame: f, seconds: valueAt(f)}])
        list.sort((a, b) => a.frame - b.frame)
        changed(list)
    }

    function reverse() {
        changed(points.slice().reverse().map(p => ({frame: duration - p.frame, seconds: p.seconds})))
    }

    function hold() {
        const s = Math.min(Math.max(valueAt(playheadFrame()), 0), assetDuration)
        changed([{frame: 0, seconds: s}, {frame: duration, seconds: s}])
    }

    function replacePoint(index, point) {
        const list = points.slice()
        list[index] = point
        changed(list)
    }

    function removePoint(index) {
        const list = points.slice()
        list.splice(index, 1)
        changed(list)
    }

    function xOf(frame) { return 12 + frame / Math.max(1, duration) * (graph.width - 24) }
    function yOf(seconds) { return graph.height - 12 - seconds / Math.max(0.001, assetDuration) * (graph.height - 24) }

    title: "時間カーブ"
    modal: true
    // A stray click beside the dialog keeps the edits.
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: Overlay.overlay
    width: Math.min(760, (Overlay.overlay ? Overlay.overlay.width : 800) - 40)
    height: Math.min(implicitHeight, (Overlay.overlay ? Overlay.overlay.height : 800) - 40)

    footer: DialogButtonBox {
        Button {
            objectName: "remapCheck"
            text: "確認"
            enabled: dialog.points.length >= 2
            onClicked: dialog.feedback = studio.previewTimeRemap(dialog.clipId, dialog.points)
            DialogButtonBox.buttonRole: DialogButtonBox.ActionRole
        }
        Button {
            objectName: "remapApply"
            text: "適用"
            enabled: dialog.forSelection && dialog.points.length >= 2
            DialogButtonBox.buttonRole: DialogButtonBox.ActionRole
            onClicked: {
                dialog.feedback = studio.previewTimeRemap(dialog.clipId, dialog.points)
                if (dialog.feedback.valid && studio.setTimeRemap(dialog.clipId, dialog.points))
                    dialog.refresh()
            }
        }
        Button {
            objectName: "remapClear"
            text: "時間カーブを解除"
            enabled: dialog.forSelection && !!dialog.info.active
            DialogButtonBox.buttonRole: DialogButtonBox.ActionRole
            onClicked: {
                if (studio.setTimeRemap(dialog.clipId, []))
                    dialog.refresh()
            }
        }
        Button {
            text: "閉じる"
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            width: scroll.availableWidth
            spacing: 8

            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: dialog.info.error || "横軸：クリップ内のフレーム　縦軸：元素材の秒数。点の間を直線で補間します。"
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                visible: !dialog.info.error
                text: "水平の区間は停止（音声は無音）、右下がりは逆再生です。速度は正逆0.1〜8倍。"
                      + (dialog.info.linked ? "連動する映像・音声にも適用します。" : "")
            }
            Canvas {
                id: graph
                objectName: "remapGraph"
                Layout.fillWidth: true
                Layout.preferredHeight: 180
                // clear of the scroll bar
                Layout.rightMargin: 12
                property int dragIndex: -1

                onWidthChanged: requestPaint()
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    ctx.fillStyle = "#19202b"
                    ctx.fillRect(0, 0, width, height)
                    ctx.strokeStyle = "#344254"
                    ctx.lineWidth = 1
                    for (let i = 0; i <= 4; ++i) {
                        const y = 12 + i * (height - 24) / 4
                        ctx.beginPath()
                        ctx.moveTo(0, y)
                        ctx.lineTo(width, y)
                        ctx.stroke()
                    }
                    const list = dialog.points
                    if (list.length > 0) {
                        ctx.strokeStyle = "#91baff"
                        ctx.lineWidth = 2
                        ctx.beginPath()
                        ctx.moveTo(dialog.xOf(list[0].frame), dialog.yOf(list[0].seconds))
                        for (let i = 1; i < list.length; ++i)
                            ctx.lineTo(dialog.xOf(list[i].frame), dialog.yOf(list[i].seconds))
                        ctx.stroke()
                    }
                    ctx.fillStyle = "#dce9ff"
                    for (let i = 0; i < list.length; ++i) {
                        ctx.beginPath()
                        ctx.arc(dialog.xOf(list[i].frame), dialog.yOf(list[i].seconds), 5, 0, 2 * Math.PI)
                        ctx.fill()
                    }
                }

                MouseArea {
                    anchors.fill: parent
                    // A drag moves a point, never the scroll view around the graph.
                    preventStealing: true
                    onPressed: (mouse) => {
                        graph.dragIndex = -1
                        for (let i = 0; i < dialog.points.length; ++i) {
                            const p = dialog.points[i]
                            if (Math.hypot(dialog.xOf(p.frame) - mouse.x, dialog.yOf(p.seconds) - mouse.y) <= 14)
                                graph.dragIndex = i
                        }
                    }
                    onPositionChanged: (mouse) => {
                        const i = graph.dragIndex
                        if (i < 0)
                            return
                        const list = dialog.points
                        let frame = list[i].frame
                        if (i > 0 && i < list.length - 1) {
                            frame = Math.round((mouse.x - 12) / Math.max(1, graph.width - 24) * dialog.duration)
                            frame = Math.min(Math.max(frame, list[i - 1].frame + 1), list[i + 1].frame - 1)
                        }
                        const seconds = Math.min(Math.max((graph.height - 12 - mouse.y) / Math.max(1, graph.height - 24)
                                                          * dialog.assetDuration, 0), dialog.assetDuration)
                        dialog.replacePoint(i, {frame: frame, seconds: seconds})
                    }
                    onReleased: graph.dragIndex = -1
                }
            }
            RowLayout {
                spacing: 6
                Button {
                    objectName: "remapAddPoint"
                    text: "点を追加"
                    enabled: dialog.points.length >= 2 && dialog.points.length <= 127
                    onClicked: dialog.addPoint()
                }
                Button {
                    objectName: "remapReverse"
                    text: "時間を反転"
                    enabled: dialog.points.length >= 2
                    onClicked: dialog.reverse()
                }
                Button {
                    objectName: "remapHold"
                    text: "現在位置で停止"
                    enabled: dialog.points.length >= 2
                    onClicked: dialog.hold()
                }
            }
            Repeater {
                model: dialog.points.length
                delegate: RowLayout {
                    id: row
                    required property int index
                    readonly property var point: dialog.points[index] || ({frame: 0, seconds: 0})
                    readonly property bool inner: index > 0 && index < dialog.points.length - 1
                    objectName: "remapRow" + index
                    spacing: 6
                    Label { text: String(row.index + 1) }
                    TextField {
                        objectName: "remapFrame"
                        Accessible.name: "クリップ内フレーム"
                        Layout.preferredWidth: 90
                        readOnly: !row.inner
                        text: String(row.point.frame)
                        validator: IntValidator { bottom: 0; top: Math.max(0, dialog.duration) }
                        onEditingFinished: {
                            const value = parseInt(text)
                            if (!isNaN(value) && value !== row.point.frame)
                                dialog.replacePoint(row.index, {frame: value, seconds: row.point.seconds})
                        }
                    }
                    Label { text: "f →" }
                    TextField {
                        objectName: "remapSeconds"
                        Accessible.name: "素材の秒数"
                        Layout.preferredWidth: 140
                        text: Number(row.point.seconds).toFixed(9)
                        validator: DoubleValidator {
                            bottom: 0
                            top: dialog.assetDuration
                            decimals: 9
                            notation: DoubleValidator.StandardNotation
                            locale: "C"
                        }
                        onEditingFinished: {
                            const value = parseFloat(text)
                            if (!isNaN(value) && value !== row.point.seconds)
                                dialog.replacePoint(row.index, {frame: row.point.frame, seconds: value})
                        }
                    }
                    Label { text: "秒" }
                    Button {
                        objectName: "remapRemove"
                        visible: row.inner
                        text: "削除"
                        onClicked: dialog.removePoint(row.index)
                    }
                }
            }
            Label {
                objectName: "remapFeedback"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: dialog.feedback.error
                      ? dialog.feedback.error
                      : dialog.feedback.valid
                        ? "現在位置の素材時刻：" + Number(dialog.feedback.seconds).toFixed(6) + " 秒"
                        : "変更は「適用」で確定します。解除すると元の速度・素材開始位置に戻ります。"
            }
        }
    }
}
