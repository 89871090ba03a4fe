import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Studio.Compositor
import "Helpers.js" as Helpers

// The timeline: toolbar, track headers, ruler with markers and playhead, and
// the clips of the current composition drawn from "studio". It keeps only the
// state of a gesture (zoom, scroll, the trim or drag in progress); every change
// goes through an invokable, and the drawing follows the project's signals.
Rectangle {
    id: timeline

    color: "#131823"

    // Zoom and rows.
    property real pixelsPerSecond: 66
    readonly property real minimumZoom: Math.max(0.001, view.width / (Math.max(1, studio.timelineViewMinutes) * 60))
    property int trackHeight: 60
    property int headerWidth: 142
    property bool snapping: true
    // "select", "ripple", "roll", "slip" or "slide".
    property string editTool: "select"

    // The other selected clips follow the one being dragged by this offset.
    property real groupDx: 0
    property string groupDragId: ""

    // Asset id to true for every asset with sound: their clips get a waveform.
    readonly property var audioAssets: {
        const result = {}
        for (const asset of studio.assets) {
            if (asset && asset.hasAudio === true)
                result[String(asset.id)] = true
        }
        return result
    }

    // The trim in progress: {clip, left, pressX, revision}, and the trial clip.
    property var trimState: null
    property var trimPreview: null
    // The frame the monitor shows while a picture clip's edge is trimmed.
    readonly property int trimPreviewFrame: {
        const preview = trimPreview
        if (!preview || !trimState || preview.type === "audio")
            return -1
        return trimState.left ? preview.start : preview.start + preview.duration - 1
    }

    // Rows: picture tracks from the highest index down, then sound tracks upwards.
    readonly property var trackList: studio.tracks
    readonly property var trackOrder: {
        const pictures = []
        const sounds = []
        for (let i = 0; i < trackList.length; ++i)
            (trackList[i].type === "audio" ? sounds : pictures).push(i)
        pictures.reverse()
        return pictures.concat(sounds)
    }
    readonly property var rowOfTrack: {
        const rows = {}
        for (let row = 0; row < trackOrder.length; ++row)
            rows[trackOrder[row]] = row
        return rows
    }
    readonly property int rowCount: trackOrder.length

    readonly property real fps: Math.max(0.001, studio.fps)
    readonly property var selectedSet: {
        const set = {}
        for (const id of studio.selectedIds)
            set[id] = true
        return set
    }

    // The time grid: a line at least every 12 pixels, a label every 60.
    readonly property var gridSteps: [1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200]
    readonly property real gridStep: stepAtLeast(12 / pixelsPerSecond)
    readonly property real labelStep: stepAtLeast(60 / pixelsPerSecond)

    readonly property var transitionLabels: [
        ["dissolve", "クロスフェード", "フェードアウト"], ["dip", "暗転", "暗転"], ["wipe", "ワイプ", "ワイプ"],
        ["slide", "スライド", "スライド"], ["zoom", "ズーム", "ズーム"], ["blur", "ぼかし", "ぼかし"],
        ["wipeUp", "ワイプ（上下）", "ワイプ（上下）"], ["slideUp", "スライド（下から）", "スライド（下から）"],
        ["slideDown", "スライド（上から）", "スライド（上から）"], ["slideRight", "スライド（左から）", "スライド（左から）"],
        ["iris", "円形", "円形"], ["clock", "時計", "時計"], ["spin", "回転", "回転"], ["whip", "ホイップ", "ホイップ"],
        ["crossZoom", "クロスズーム", "クロスズーム"], ["glitch", "グリッチ", "グリッチ"], ["flash", "フラッシュ", "フラッシュ"]]
    readonly property var textAnimationLabels: [
        ["fade", "フェード"], ["slideUp", "下から"], ["pop", "ポップ"], ["typewriter", "タイプライター"],
        ["charFade", "1文字ずつ"], ["charRise", "1文字ずつ下から"], ["charPop", "1文字ずつポップ"], ["wipe", "ワイプ"],
        ["none", "なし"]]

    signal inspectorRequested(int page)
    signal trackingRequested(string clipId)
    signal removalRequested(string clipId)
    signal followRequested(string clipId)
    signal mosaicRequested(string clipId)
    signal silenceRequested(string clipId)

    function stepAtLeast(seconds) {
        for (const step of gridSteps) {
            if (step >= seconds)
                return step
        }
        return 7200
    }

    function setZoom(value) {
        pixelsPerSecond = Helpers.clamp(value, minimumZoom, 220)
    }
    onMinimumZoomChanged: setZoom(pixelsPerSecond)

    function frameAt(x) {
        return Math.round(x / pixelsPerSecond * fps)
    }

    function xOf(frame) {
        return frame / fps * pixelsPerSecond
    }

    function trackLocked(index) {
        const track = trackList[index]
        return !!track && track.locked === true
    }

    function clipById(id) {
        for (const clip of studio.clips) {
            if (String(clip.id) === id)
                return clip
        }
        return null
    }

    // A frame drawn to the nearest of frame 0, the playhead, the clip edges
    // (but those of the excluded clip) and the markers within 7 pixels.
    function snapFrame(frame, excludeId) {
        if (!snapping)
            return Math.max(0, frame)
        const tolerance = 7 / pixelsPerSecond * fps
        const candidates = [0, studio.frame]
        for (const clip of studio.clips) {
            if (String(clip.id) === excludeId)
                continue
            const start = Helpers.toNumber(clip.start, 0)
            candidates.push(start, start + Helpers.toNumber(clip.duration, 0))
        }
        for (const marker of studio.markers)
            candidates.push(Helpers.toNumber(marker.frame, 0))
        let best = null
        let distance = tolerance
        for (const candidate of candidates) {
            const d = Math.abs(candidate - frame)
            if (d < distance) {
                best = candidate
                distance = d
            }
        }
        return best !== null ? Math.round(best) : Math.max(0, frame)
    }

    // ------------------------------------------------------------ trims
    function beginTrim(clip, left, x) {
        timeline.forceActiveFocus()
        studio.select(String(clip.id))
        trimState = { clip: clip, left: left, pressX: x, revision: studio.revision }
        trimPreview = Object.assign({}, clip)
    }

    // The trial clip with its edge at the pointer; the view offers only what
    // the trim commands take: the left edge goes back no further than the
    // source before the clip, frame 0 for clips without source.
    function trimmed(x) {
        const state = trimState
        const clip = state.clip
        const delta = frameAt(x - state.pressX)
        const start = Helpers.toNumber(clip.start, 0)
        const duration = Helpers.toNumber(clip.duration, 1)
        if (state.left) {
            const range = studio.trimSourceRange(clip, snapFrame(start + delta, String(clip.id)))
            return Object.assign({}, clip, {
                start: range.start,
                duration: range.duration,
                sourceIn: range.sourceIn,
                animationOffset: range.animationOffset
            })
        }
        return Object.assign({}, clip, {
            start: start,
            duration: Math.max(1, Math.min(Tables.maxFrames - start,
                                           snapFrame(start + duration + delta, String(clip.id)) - start)),
            sourceIn: Helpers.toNumber(clip.sourceIn, 0),
            animationOffset: Helpers.toNumber(clip.animationOffset, 0)
        })
    }

    function moveTrim(x) {
        if (trimState)
            trimPreview = trimmed(x)
    }

    function endTrim(x) {
        if (!trimState)
            return
        const state = trimState
        const preview = trimmed(x)
        cancelTrim()
        const clip = state.clip
        const id = String(clip.id)
        const start = Helpers.toNumber(clip.start, 0)
        const duration = Helpers.toNumber(clip.duration, 1)
        if (preview.start === start && preview.duration === duration)
            return
        if (editTool === "ripple") {
            if (state.left)
                studio.rippleTrim(id, "in", preview.start - start)
            else
                studio.rippleTrim(id, "out", preview.duration - duration)
        } else if (editTool === "roll") {
            if (state.left)
                studio.rollEdit(id, "in", preview.start - start)
            else
                studio.rollEdit(id, "out", preview.start + preview.duration - (start + duration))
        } else {
            studio.trimClip(id, preview.start, preview.duration, preview.sourceIn)
        }
    }

    function cancelTrim() {
        trimPreview = null
        trimState = null
    }

    Keys.onEscapePressed: (event) => {
        if (trimState) {
            cancelTrim()
            event.accepted = true
        } else {
            event.accepted = false
        }
    }

    Connections {
        target: studio
        // Any change of the project drops a trim under way without a call.
        function onChanged() {
            if (timeline.trimState && studio.revision !== timeline.trimState.revision)
                timeline.cancelTrim()
        }
    }

    // ------------------------------------------------------------ menu
    property string menuClipId: ""
    readonly property var menuClip: {
        void studio.revision
        return menuClipId !== "" ? clipById(menuClipId) : null
    }
    readonly property bool menuEditable: !!menuClip && !trackLocked(Helpers.toNumber(menuClip.track, -1))
    readonly property string menuType: menuClip ? String(menuClip.type || "") : ""
    readonly property bool menuVisual: !!menuClip && menuType !== "audio"
    readonly property bool menuSound: menuType === "video" || menuType === "audio"

    function openMenu(id, item, x, y) {
        menuClipId = id
        clipMenu.popup(item, x, y)
    }

    function applyMenuPreset(name, page) {
        studio.select(menuClipId)
        studio.applyPreset(name)
        if (page !== undefined)
            inspectorRequested(page)
    }

    function showPage(page) {
        studio.select(menuClipId)
        inspectorRequested(page)
    }

    // ------------------------------------------------------------ layout
    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Toolbar
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 40
            color: "#161b27"

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 10
                anchors.rightMargin: 10
                spacing: 6

                Label {
                    objectName: "compositionLabel"
                    text: studio.currentComposition === "main" ? "メインシーケンス" : "コンポジション"
                    font.pixelSize: 12
                    font.bold: true
                }
                StudioButton {
                    objectName: "backToMainButton"
                    visible: studio.currentComposition !== "main"
                    text: "↩ メインへ"
                    onClicked: studio.openComposition("main")
                }
                Item { Layout.preferredWidth: 6 }
                StudioButton {
                    objectName: "splitButton"
                    text: "分割"
                    hint: "S · 再生位置で分割"
                    enabled: studio.selectedId !== ""
                    onClicked: studio.splitSelected()
                }
                StudioButton {
                    objectName: "duplicateButton"
                    text: "複製"
                    hint: "Ctrl+D"
                    enabled: studio.selectedId !== ""
                    onClicked: studio.duplicateSelected()
                }
                StudioButton {
                    objectName: "removeButton"
                    text: "削除"
                    hint: "Delete"
                    enabled: studio.selectedId !== ""
                    onClicked: studio.removeSelected()
                }
                StudioButton {
                    objectName: "snapButton"
                    text: "スナップ"
                    checked: timeline.snapping
                    onClicked: timeline.snapping = !timeline.snapping
                }
                StudioButton {
                    objectName: "mixerButton"
                    text: "ミキサー"
                    hint: "音声トラックの音量・定位・ソロ"
                    onClicked: mixer.open()
                }
                Item { Layout.preferredWidth: 6 }
                Repeater {
                    model: [["select", "選択", "V", "通常の移動・トリム"],
                            ["ripple", "リップル", "B", "端のトリムで後ろのクリップも詰める"],
                            ["roll", "ロール", "N", "隣り合う2つのクリップの境目を動かす"],
                            ["slip", "スリップ", "Y", "位置と長さはそのままで、使う素材の範囲をずらす"],
                            ["slide", "スライド", "U", "前後のクリップの長さを調整しながら動かす"]]
                    delegate: StudioButton {
                        required property var modelData
                        objectName: "tool_" + modelData[0]
                        text: modelData[1]
                        hint: modelData[2] + " · " + modelData[3]
                        checked: timeline.editTool === modelData[0]
                        onClicked: timeline.editTool = modelData[0]
                    }
                }
                Item { Layout.fillWidth: true }
                Label {
                    objectName: "playheadTimecode"
                    font.family: "Consolas"
                    font.pixelSize: 13
                    text: {
                        const rate = studio.playbackRate
                        let suffix = ""
                        if (studio.playing && rate !== 1)
                            suffix = rate < 0 ? "  ◀ ×" + Math.abs(rate) : "  ▶ ×" + rate
                        return studio.timecode(studio.frame) + suffix
                    }
                }
                StudioButton {
                    objectName: "rangeButton"
                    text: "表示範囲"
                    hint: "最大まで縮小したときの時間幅（現在 " + studio.timelineViewMinutes + "分）"
                    onClicked: rangeDialog.open()
                }
                StudioButton {
                    objectName: "zoomOutButton"
                    text: "−"
                    onClicked: timeline.setZoom(timeline.pixelsPerSecond / 1.3)
                }
                Slider {
                    id: zoomSlider
                    objectName: "zoomSlider"
                    Layout.preferredWidth: 120
                    focusPolicy: Qt.NoFocus
                    from: timeline.minimumZoom
                    to: 220
                    value: timeline.pixelsPerSecond
                    onMoved: timeline.setZoom(value)
                }
                StudioButton {
                    objectName: "zoomInButton"
                    text: "＋"
                    onClicked: timeline.setZoom(timeline.pixelsPerSecond * 1.3)
                }
            }
        }

        Item {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: true

            // Track headers: they scroll vertically with the rows.
            Item {
                id: headers
                objectName: "trackHeaders"
                width: timeline.headerWidth
                height: parent.height
                clip: true

                Item {
                    y: -view.contentY
                    width: parent.width
                    height: view.contentHeight

                    Repeater {
                        model: timeline.trackOrder
                        delegate: Rectangle {
                            id: header
                            required property var modelData
                            required property int index
                            readonly property int track: modelData
                            readonly property var info: timeline.trackList[track] || ({})
                            readonly property bool audio: info.type === "audio"
                            objectName: "trackHeader_" + track
                            y: 30 + index * timeline.trackHeight
                            width: headers.width
                            height: timeline.trackHeight
                            color: index % 2 === 0 ? "#171c28" : "#151a25"
                            border.color: "#0f131b"

                            Rectangle {
                                x: 0
                                width: 4
                                height: parent.height
                                color: header.audio ? "#3e9b7f" : header.track === 2 ? "#8a6bc1" : "#4c7fb8"
                            }
                            Label {
                                x: 10
                                y: 6
                                width: parent.width - 16
                                elide: Text.ElideRight
                                textFormat: Text.PlainText
                                text: String(header.info.name || "")
                                font.pixelSize: 11
                                color: "#c3cad8"
                            }
                            Row {
                                x: 8
                                y: 28
                                spacing: 3
                                StudioButton {
                                    objectName: "visibleButton"
                                    implicitWidth: 24
                                    implicitHeight: 22
                                    text: header.info.visible === false ? "○" : "◉"
                                    hint: "表示"
                                    onClicked: studio.setTrackFlag(header.track, "visible", header.info.visible === false)
                                }
                                StudioButton {
                                    objectName: "muteButton"
                                    implicitWidth: 24
                                    implicitHeight: 22
                                    text: "M"
                                    hint: "ミュート"
                                    checked: header.info.muted === true
                                    onClicked: studio.setTrackFlag(header.track, "muted", header.info.muted !== true)
                                }
                                StudioButton {
                                    objectName: "lockButton"
                                    implicitWidth: 24
                                    implicitHeight: 22
                                    text: header.info.locked === true ? "L" : "U"
                                    hint: "ロック"
                                    checked: header.info.locked === true
                                    onClicked: studio.setTrackFlag(header.track, "locked", header.info.locked !== true)
                                }
                                StudioButton {
                                    objectName: "bgmButton"
                                    visible: header.audio
                                    implicitHeight: 22
                                    text: "BGM"
                                    hint: "BGMトラック：声が出ている間は自動で音量を下げます"
                                    checked: header.info.role === "bgm"
                                    onClicked: studio.setTrackRole(header.track, header.info.role === "bgm" ? "" : "bgm")
                                }
                            }
                        }
                    }

                    Row {
                        x: 8
                        y: 30 + timeline.rowCount * timeline.trackHeight + 8
                        spacing: 6
                        StudioButton {
                            objectName: "addVideoTrackButton"
                            implicitHeight: 26
                            text: "＋映像"
                            onClicked: studio.addTrack(false)
                        }
                        StudioButton {
                            objectName: "addAudioTrackButton"
                            implicitHeight: 26
                            text: "＋音声"
                            onClicked: studio.addTrack(true)
                        }
                    }
                }

                Rectangle {
                    width: parent.width
                    height: 30
                    color: "#121722"
                    Label {
                        x: 10
                        anchors.verticalCenter: parent.verticalCenter
                        text: "TRACKS"
                        color: "#74859f"
                        font.pixelSize: 9
                        font.letterSpacing: 1.8
                    }
                }
            }

            Flickable {
                id: view
                objectName: "timelineView"
                x: timeline.headerWidth
                width: parent.width - timeline.headerWidth
                height: parent.height
                clip: true
                interactive: false
                boundsBehavior: Flickable.StopAtBounds
                contentWidth: Math.max(width, (Math.max(studio.duration, studio.frame) / timeline.fps + 60)
                                       * timeline.pixelsPerSecond)
                contentHeight: Math.max(height, 30 + timeline.rowCount * timeline.trackHeight + 44)

                ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AsNeeded }
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

                function clampScroll() {
                    contentX = Helpers.clamp(contentX, 0, Math.max(0, contentWidth - width))
                    contentY = Helpers.clamp(contentY, 0, Math.max(0, contentHeight - height))
                }
                function scrollBy(dx, dy) {
                    contentX += dx
                    contentY += dy
                    clampScroll()
                }
                onContentWidthChanged: clampScroll()
                onContentHeightChanged: clampScroll()
                onWidthChanged: clampScroll()
                onHeightChanged: clampScroll()

                // Rows
                Repeater {
                    model: timeline.rowCount
                    delegate: Rectangle {
                        required property int index
                        y: 30 + index * timeline.trackHeight
                        width: view.contentWidth
                        height: timeline.trackHeight
                        color: index % 2 === 0 ? "#141925" : "#121721"
                    }
                }

                // Grid lines over the rows
                Repeater {
                    model: Math.ceil(view.width / (timeline.gridStep * timeline.pixelsPerSecond)) + 2
                    delegate: Rectangle {
                        required property int index
                        readonly property real seconds: (Math.floor(view.contentX / (timeline.gridStep * timeline.pixelsPerSecond))
                                                         + index) * timeline.gridStep
                        x: seconds * timeline.pixelsPerSecond
                        y: 30
                        width: 1
                        height: view.contentHeight - 30
                        color: seconds % timeline.labelStep === 0 ? "#263043" : "#1b2231"
                    }
                }

                // The empty track area seeks while playback is stopped.
                MouseArea {
                    objectName: "trackArea"
                    y: 30
                    width: view.contentWidth
                    height: view.contentHeight - 30
                    property bool scrubbing: false
                    onPressed: (mouse) => {
                        scrubbing = !studio.playing
                        if (scrubbing)
                            studio.setFrame(Math.max(0, timeline.frameAt(mouse.x)))
                    }
                    onPositionChanged: (mouse) => {
                        if (scrubbing)
                            studio.setFrame(Math.max(0, timeline.frameAt(mouse.x)))
                    }
                    onReleased: scrubbing = false
                    onCanceled: scrubbing = false
                }

                // Clips
                Repeater {
                    id: clipRepeater
                    objectName: "clipRepeater"
                    model: studio.clipModel
                    delegate: ClipBox {}
                }

                // The trial clip of a trim, its edge guide and label.
                Rectangle {
                    objectName: "trimPreviewBox"
                    readonly property var preview: timeline.trimPreview
                    visible: preview !== null
                    x: preview ? timeline.xOf(preview.start) : 0
                    y: preview ? 30 + (timeline.rowOfTrack[preview.track] ?? 0) * timeline.trackHeight + 6 : 0
                    width: preview ? Math.max(5, timeline.xOf(preview.duration)) : 0
                    height: 48
                    z: 20
                    radius: 4
                    color: "transparent"
                    border.width: 2
                    border.color: "#8ee2cb"
                }
                Rectangle {
                    id: trimGuide
                    readonly property var preview: timeline.trimPreview
                    readonly property int edge: preview && timeline.trimState ? (timeline.trimState.left ? preview.start
                                                                                 : preview.start + preview.duration) : 0
                    visible: preview !== null
                    x: timeline.xOf(edge)
                    y: 30
                    width: 1
                    height: view.contentHeight - 30
                    z: 21
                    color: "#8ee2cb"
                }
                Rectangle {
                    objectName: "trimLabel"
                    readonly property var preview: timeline.trimPreview
                    visible: preview !== null
                    x: Helpers.clamp(trimGuide.x + 6, view.contentX + 2, view.contentX + view.width - width - 2)
                    y: view.contentY + 34
                    z: 22
                    width: trimText.implicitWidth + 12
                    height: trimText.implicitHeight + 8
                    radius: 4
                    color: "#e611151e"
                    border.color: "#2f4a44"
                    Text {
                        id: trimText
                        objectName: "trimLabelText"
                        anchors.centerIn: parent
                        color: "#dce3ef"
                        font.pixelSize: 11
                        textFormat: Text.PlainText
                        text: {
                            const p = parent.preview
                            if (!p || !timeline.trimState)
                                return ""
                            return (timeline.trimState.left ? "開始  " : "終了  ") + studio.timecode(trimGuide.edge)
                                   + "\n長さ  " + studio.timecode(p.duration)
                                   + "（" + (p.duration / timeline.fps).toFixed(2) + "秒）"
                        }
                    }
                }

                // Files dragged over the rows
                DropArea {
                    id: drop
                    objectName: "trackDrop"
                    width: view.contentWidth
                    height: view.contentHeight
                    property int row: -1
                    property int frame: 0

                    function follow(x, y) {
                        row = Helpers.clamp(Math.floor((y - 30) / timeline.trackHeight), 0, timeline.rowCount - 1)
                        frame = timeline.snapFrame(timeline.frameAt(x), "")
                    }
                    onEntered: (drag) => {
                        if (!drag.hasUrls || timeline.rowCount === 0) {
                            drag.accepted = false
                            return
                        }
                        drag.accept(Qt.CopyAction)
                        follow(drag.x, drag.y)
                    }
                    onPositionChanged: (drag) => {
                        if (drag.hasUrls)
                            follow(drag.x, drag.y)
                    }
                    onExited: row = -1
                    onDropped: (event) => {
                        const row = drop.row
                        drop.row = -1
                        if (!event.hasUrls || timeline.rowCount === 0)
                            return
                        event.accept(Qt.CopyAction)
                        drop.follow(event.x, event.y)
                        const track = timeline.trackOrder[drop.row]
                        const frame = drop.frame
                        drop.row = -1
                        studio.importAndPlace(event.urls, track, frame)
                    }
                }
                Rectangle {
                    objectName: "dropBox"
                    visible: drop.row >= 0
                    x: timeline.xOf(drop.frame)
                    y: 30 + Math.max(0, drop.row) * timeline.trackHeight + 6
                    z: 23
                    width: Math.max(90, 5 * timeline.pixelsPerSecond)
                    height: 48
                    radius: 4
                    color: "#338ee2cb"
                    border.color: "#8ee2cb"
                    Text {
                        x: 6
                        anchors.verticalCenter: parent.verticalCenter
                        color: "#dce3ef"
                        font.pixelSize: 11
                        textFormat: Text.PlainText
                        text: "ここに配置  " + studio.timecode(drop.frame)
                    }
                }

                // End of the content and the playhead
                Rectangle {
                    objectName: "endLine"
                    visible: studio.clips.length > 0
                    x: timeline.xOf(studio.duration)
                    y: 30
                    width: 1
                    height: view.contentHeight - 30
                    z: 24
                    color: "#4a5670"
                }
                Rectangle {
                    objectName: "playhead"
                    x: timeline.xOf(studio.frame)
                    width: 1
                    height: view.contentHeight
                    z: 30
                    color: "#ff6b6b"
                }

                // Ruler, kept at the top of the visible area
                Item {
                    id: ruler
                    objectName: "ruler"
                    y: view.contentY
                    z: 40
                    width: view.contentWidth
                    height: 30

                    Rectangle {
                        anchors.fill: parent
                        color: "#10141d"
                    }
                    Repeater {
                        model: Math.ceil(view.width / (timeline.gridStep * timeline.pixelsPerSecond)) + 2
                        delegate: Item {
                            required property int index
                            readonly property real seconds: (Math.floor(view.contentX / (timeline.gridStep * timeline.pixelsPerSecond))
                                                             + index) * timeline.gridStep
                            readonly property bool labelled: seconds % timeline.labelStep === 0
                            x: seconds * timeline.pixelsPerSecond
                            height: ruler.height
                            Rectangle {
                                y: parent.labelled ? 12 : 22
                                width: 1
                                height: ruler.height - y
                                color: parent.labelled ? "#8b94a8" : "#3a4458"
                            }
                            Text {
                                objectName: "rulerLabel"
                                visible: parent.labelled
                                x: 3
                                y: 1
                                color: "#8b94a8"
                                font.pixelSize: 9
                                textFormat: Text.PlainText
                                text: String(Math.floor(parent.seconds / 60)).padStart(2, "0") + ":"
                                      + String(Math.floor(parent.seconds % 60)).padStart(2, "0")
                            }
                        }
                    }
                    MouseArea {
                        objectName: "rulerMouse"
                        anchors.fill: parent
                        onPressed: (mouse) => {
                            studio.stop()
                            studio.setFrame(Math.max(0, timeline.frameAt(mouse.x)))
                        }
                        onPositionChanged: (mouse) => {
                            if (pressed)
                                studio.setFrame(Math.max(0, timeline.frameAt(mouse.x)))
                        }
                    }
                    // Markers of the visible range, at most 600.
                    Repeater {
                        model: {
                            const from = timeline.frameAt(view.contentX) - 2
                            const to = timeline.frameAt(view.contentX + view.width) + 2
                            const shown = []
                            for (const marker of studio.markers) {
                                const frame = Helpers.toNumber(marker.frame, -1)
                                if (frame >= from && frame <= to) {
                                    shown.push(marker)
                                    if (shown.length === 600)
                                        break
                                }
                            }
                            return shown
                        }
                        delegate: Item {
                            required property var modelData
                            readonly property bool beat: modelData.kind === "beat"
                            objectName: "marker"
                            x: timeline.xOf(Helpers.toNumber(modelData.frame, 0)) - 5
                            y: 14
                            width: 10
                            height: 16
                            Rectangle {
                                visible: parent.beat
                                x: 4
                                y: 6
                                width: 2
                                height: 10
                                color: "#e2c38e"
                            }
                            Rectangle {
                                visible: !parent.beat
                                x: 1
                                y: 2
                                width: 8
                                height: 8
                                rotation: 45
                                color: "#f3c774"
                            }
                            Text {
                                visible: !parent.beat && String(modelData.label || "") !== ""
                                x: 12
                                y: -1
                                color: "#f3c774"
                                font.pixelSize: 9
                                textFormat: Text.PlainText
                                text: String(modelData.label || "")
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: {
                                    studio.stop()
                                    studio.setFrame(Helpers.toNumber(modelData.frame, 0))
                                }
                            }
                        }
                    }
                    Rectangle {
                        objectName: "playheadHead"
                        x: timeline.xOf(studio.frame) - 5
                        y: 18
                        width: 11
                        height: 12
                        radius: 2
                        color: "#ff6b6b"
                    }
                }
            }

            // Wheel over the headers, the ruler and the rows: zoom with Ctrl,
            // sideways with Shift, else both ways.
            MouseArea {
                objectName: "wheelArea"
                anchors.fill: parent
                acceptedButtons: Qt.NoButton
                onWheel: (wheel) => {
                    const dx = wheel.angleDelta.x
                    const dy = wheel.angleDelta.y
                    if (wheel.modifiers & Qt.ControlModifier) {
                        const d = dy !== 0 ? dy : dx
                        if (d > 0)
                            timeline.setZoom(timeline.pixelsPerSecond * 1.15)
                        else if (d < 0)
                            timeline.setZoom(timeline.pixelsPerSecond * 0.87)
                    } else if (wheel.modifiers & Qt.ShiftModifier) {
                        view.scrollBy(-(dy !== 0 ? dy : dx), 0)
                    } else {
                        view.scrollBy(-dx, -dy)
                    }
                    wheel.accepted = true
                }
            }
        }
    }

    // ------------------------------------------------------------ one clip
    component ClipBox: Item {
        id: box

        required property var modelData
        required property int index

        readonly property var clip: modelData
        readonly property string clipId: String(clip.id)
        readonly property string kind: String(clip.type || "")
        readonly property int start: Helpers.toNumber(clip.start, 0)
        readonly property int length: Helpers.toNumber(clip.duration, 1)
        readonly property int row: timeline.rowOfTrack[clip.track] ?? 0
        readonly property bool locked: timeline.trackLocked(Helpers.toNumber(clip.track, -1))
        readonly property bool selected: timeline.selectedSet[clipId] === true
        readonly property real modelX: timeline.xOf(start)
        readonly property real modelY: 30 + row * timeline.trackHeight + 6
        readonly property bool trimming: timeline.trimState !== null && String(timeline.trimState.clip.id) === clipId
        readonly property bool hasRemap: clip.timeRemap !== undefined
        readonly property bool grouped: timeline.groupDragId !== "" && timeline.groupDragId !== clipId && selected
        property bool dragging: false

        objectName: "clip_" + clipId
        x: modelX + (grouped ? timeline.groupDx : 0)
        y: modelY
        z: dragging ? 15 : 10
        width: Math.max(5, timeline.xOf(length))
        height: 48
        opacity: trimming ? 0.3 : 1

        function rebind() {
            dragging = false
            x = Qt.binding(() => box.modelX + (box.grouped ? timeline.groupDx : 0))
            y = Qt.binding(() => box.modelY)
        }

        Rectangle {
            anchors.fill: parent
            radius: 4
            clip: true
            color: box.kind === "adjustment" ? "#5f6a2e" : box.kind === "particles" ? "#2e5f6a"
                   : box.kind === "audio" ? "#336858" : box.kind === "text" ? "#695493"
                   : box.kind === "shape" ? "#8b6750" : box.kind === "composition" ? "#78537c" : "#395f7d"
            border.width: box.selected ? 2 : 1
            border.color: box.selected ? "#eef3fb" : "#00000040"

            Image {
                objectName: "waveform"
                readonly property bool wanted: !box.hasRemap && timeline.audioAssets[String(box.clip.assetId || "")] === true
                                               && (box.kind === "audio" || (box.kind === "video" && box.clip.audioSeparated !== true))
                visible: wanted
                anchors.fill: parent
                anchors.topMargin: 18
                asynchronous: true
                cache: false
                fillMode: Image.Stretch
                source: {
                    if (!wanted)
                        return ""
                    const range = studio.sourceRange(box.clip)
                    return "image://waveform/" + box.clip.assetId + "/" + range[0].toFixed(3) + "/" + range[1].toFixed(3) + "/"
                           + Math.min(4096, Math.round(box.width)) + "/" + Math.round(height) + "/"
                           + (box.kind === "audio" ? "a8e6d4" : "9fc4e0") + "/" + studio.waveformRevision
                }
            }

            // Transition shading
            Rectangle {
                objectName: "transitionIn"
                readonly property var record: box.clip.transitionIn
                visible: !!record
                width: record ? Math.min(box.width / 2, timeline.xOf(Helpers.toNumber(record.frames, 0))) : 0
                height: parent.height
                color: "#40ffffff"
                Text {
                    anchors.centerIn: parent
                    text: "⇄"
                    color: "#eef3fb"
                    font.pixelSize: 11
                    visible: parent.width > 12
                }
            }
            Rectangle {
                objectName: "transitionOut"
                readonly property var record: box.clip.transitionOut
                visible: !!record
                anchors.right: parent.right
                width: record ? Math.min(box.width / 2, timeline.xOf(Helpers.toNumber(record.frames, 0))) : 0
                height: parent.height
                color: "#40ffffff"
            }

            Column {
                x: 7
                y: 4
                width: box.width - 14
                spacing: 1
                Text {
                    objectName: "clipName"
                    width: parent.width
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    color: "#f1f4fa"
                    font.pixelSize: 11
                    font.bold: true
                    text: String(box.clip.name || "")
                }
                Text {
                    objectName: "clipDetail"
                    width: parent.width
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    color: "#d5dbe7"
                    font.pixelSize: 10
                    text: box.hasRemap ? "時間カーブ"
                          : box.kind === "text" ? "T  " + String(box.clip.text || "")
                          : box.kind === "audio" ? "♪  AUDIO"
                          : box.kind === "composition" ? "▣  COMPOSITION"
                          : "↗  " + Helpers.toNumber(box.clip.speed, 1).toFixed(1) + "×"
                            + (box.clip.audioSeparated === true ? "  ·  音声分離" : "")
                }
            }

            // Keys of the first animated parameter
            Repeater {
                model: {
                    const keyframes = box.clip.keyframes
                    if (!keyframes || typeof keyframes !== "object")
                        return []
                    for (const name of Object.keys(keyframes)) {
                        const keys = keyframes[name]
                        if (Array.isArray(keys) && keys.length > 0)
                            return keys
                    }
                    return []
                }
                delegate: Rectangle {
                    required property var modelData
                    readonly property real at: timeline.xOf(Helpers.toNumber(modelData.frame, 0)
                                                            - Helpers.toNumber(box.clip.animationOffset, 0))
                    objectName: "keyDiamond"
                    visible: at >= 0 && at <= box.width
                    x: at - 3
                    y: box.height - 10
                    width: 6
                    height: 6
                    rotation: 45
                    color: "#f3c774"
                }
            }
        }

        MouseArea {
            objectName: "clipBody"
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            preventStealing: true

            property string gesture: "none"
            property bool moved: false
            property point pressAt: Qt.point(0, 0)
            property point origin: Qt.point(0, 0)

            function contentPoint(mouse) {
                return mapToItem(view.contentItem, mouse.x, mouse.y)
            }

            function finish(commit) {
                const kind = gesture
                const wasMoved = moved
                const x = box.x
                const y = box.y
                gesture = "none"
                moved = false
                timeline.groupDragId = ""
                timeline.groupDx = 0
                box.rebind()
                if (!commit)
                    return
                if (kind === "group") {
                    if (!wasMoved) {
                        studio.select(box.clipId)
                        return
                    }
                    const delta = timeline.snapFrame(timeline.frameAt(x), box.clipId) - box.start
                    if (delta !== 0)
                        studio.moveSelectedBy(delta)
                    return
                }
                if (kind !== "drag" || !wasMoved)
                    return
                if (timeline.editTool === "slip" || timeline.editTool === "slide") {
                    const delta = timeline.frameAt(x) - box.start
                    if (delta === 0)
                        return
                    if (timeline.editTool === "slip")
                        studio.slipClip(box.clipId, -delta)
                    else
                        studio.slideClip(box.clipId, delta)
                    return
                }
                const frame = timeline.snapFrame(timeline.frameAt(x), box.clipId)
                const row = Helpers.clamp(Math.round((y - 36) / timeline.trackHeight), 0, timeline.rowCount - 1)
                const track = timeline.trackOrder[row]
                if (frame !== box.start || track !== Helpers.toNumber(box.clip.track, -1))
                    studio.moveClip(box.clipId, frame, track)
            }

            onPressed: (mouse) => {
                if (mouse.button === Qt.RightButton) {
                    gesture = "none"
                    studio.select(box.clipId)
                    timeline.openMenu(box.clipId, this, mouse.x, mouse.y)
                    return
                }
                if (mouse.modifiers & (Qt.ControlModifier | Qt.ShiftModifier)) {
                    gesture = "none"
                    studio.toggleSelect(box.clipId)
                    return
                }
                const ids = studio.selectedIds
                const group = ids.length > 1 && ids.indexOf(box.clipId) >= 0
                if (!group)
                    studio.select(box.clipId)
                gesture = group ? "group" : box.locked ? "none" : "drag"
                moved = false
                pressAt = contentPoint(mouse)
                origin = Qt.point(box.x, box.y)
            }
            onPositionChanged: (mouse) => {
                if (gesture === "none" || box.locked)
                    return
                const p = contentPoint(mouse)
                const dx = p.x - pressAt.x
                const dy = p.y - pressAt.y
                if (!moved && Math.abs(dx) + Math.abs(dy) < 3)
                    return
                moved = true
                box.dragging = true
                const x = Math.max(0, origin.x + dx)
                box.x = x
                if (gesture === "group") {
                    timeline.groupDragId = box.clipId
                    timeline.groupDx = x - box.modelX
                } else if (timeline.editTool !== "slip" && timeline.editTool !== "slide") {
                    box.y = origin.y + dy
                }
            }
            onReleased: finish(true)
            onCanceled: finish(false)
            onDoubleClicked: (mouse) => {
                if (mouse.button === Qt.LeftButton && box.kind === "composition" && box.clip.compositionId)
                    studio.openComposition(String(box.clip.compositionId))
            }
        }

        // Edge handles
        Repeater {
            model: 2
            delegate: MouseArea {
                required property int index
                readonly property bool leftEdge: index === 0
                objectName: leftEdge ? "trimLeft" : "trimRight"
                x: leftEdge ? 0 : box.width - width
                width: Math.min(7, box.width / 2)
                height: box.height
                enabled: !box.locked
                hoverEnabled: true
                preventStealing: true
                cursorShape: Qt.SizeHorCursor

                function contentX(mouse) {
                    return mapToItem(view.contentItem, mouse.x, mouse.y).x
                }
                onPressed: (mouse) => timeline.beginTrim(box.clip, leftEdge, contentX(mouse))
                onPositionChanged: (mouse) => {
                    if (pressed)
                        timeline.moveTrim(contentX(mouse))
                }
                onReleased: (mouse) => timeline.endTrim(contentX(mouse))
                onCanceled: timeline.cancelTrim()

                Rectangle {
                    anchors.fill: parent
                    radius: 2
                    color: "#8ee2cb"
                    opacity: parent.containsMouse || parent.pressed ? 0.75 : 0
                }
            }
        }
    }

    // ------------------------------------------------------------ clip menu
    Menu {
        id: clipMenu
        objectName: "clipMenu"

        // A hidden entry takes no room.
        component Entry: MenuItem {
            height: visible ? implicitHeight : 0
        }
        component Rule: MenuSeparator {
            height: visible ? implicitHeight : 0
        }

        Component.onCompleted: {
            // The entries of the submenus follow the same rules.
            const rules = [[chromaMenu, () => timeline.menuEditable], [lookMenu, () => timeline.menuEditable],
                           [motionMenu, () => timeline.menuEditable], [transitionMenu, () => timeline.menuEditable],
                           [textMenu, () => timeline.menuEditable]]
            for (let i = 0; i < count; ++i) {
                const item = itemAt(i)
                for (const rule of rules) {
                    if (item && item.subMenu === rule[0]) {
                        item.visible = Qt.binding(rule[1])
                        item.height = Qt.binding(() => item.visible ? item.implicitHeight : 0)
                    }
                }
            }
        }

        onAboutToShow: transitionMenu.rebuild()

        Entry {
            id: menuTitle
            objectName: "menuTitle"
            text: timeline.menuClip && String(timeline.menuClip.name || "") !== "" ? String(timeline.menuClip.name)
                                                                                 : "クリップ"
            enabled: false
            contentItem: Text {
                text: menuTitle.text
                textFormat: Text.PlainText
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
                color: "#8b94a8"
                font: menuTitle.font
            }
        }
        Rule {}
        Entry {
            text: "エフェクトを設定…"
            visible: timeline.menuEditable
            enabled: timeline.menuVisual
            onTriggered: timeline.showPage(1)
        }
        Menu {
            id: chromaMenu
            title: "背景を抜く（クロマキー）"
            enabled: timeline.menuVisual
            MenuItem { text: "緑を抜く（グリーンバック）"; onTriggered: timeline.applyMenuPreset("chroma-green", 1) }
            MenuItem { text: "青を抜く（ブルーバック）"; onTriggered: timeline.applyMenuPreset("chroma-blue", 1) }
            MenuItem { text: "色・抜く範囲を調整…"; onTriggered: timeline.showPage(1) }
            MenuItem { text: "クロマキーを解除"; onTriggered: timeline.applyMenuPreset("chroma-off") }
        }
        Menu {
            id: lookMenu
            title: "色調・映像効果"
            enabled: timeline.menuVisual
            MenuItem { text: "シネマ"; onTriggered: timeline.applyMenuPreset("cinema") }
            MenuItem { text: "モノクロ"; onTriggered: timeline.applyMenuPreset("mono") }
            MenuItem { text: "グロー"; onTriggered: timeline.applyMenuPreset("glow") }
            MenuItem { text: "ソフトフォーカス"; onTriggered: timeline.applyMenuPreset("soft") }
            MenuItem { text: "円形マスク"; onTriggered: timeline.applyMenuPreset("circle") }
        }
        Menu {
            id: motionMenu
            title: "アニメーション"
            enabled: timeline.menuVisual
            MenuItem { text: "フェードイン・アウト"; onTriggered: timeline.applyMenuPreset("fade") }
            MenuItem { text: "スライドイン"; onTriggered: timeline.applyMenuPreset("slide") }
            MenuItem { text: "スローズーム"; onTriggered: timeline.applyMenuPreset("zoom") }
        }
        Menu {
            id: transitionMenu
            title: "トランジション"

            // The entries depend on the clip's type: built each time the menu opens.
            function rebuild() {
                while (count > 0) {
                    const item = takeItem(0)
                    if (item)
                        item.destroy()
                }
                const clip = timeline.menuClip
                if (!clip)
                    return
                const audio = timeline.menuType === "audio"
                const ins = audio ? [["dissolve", "クロスフェード"], ["dip", "暗転（フェード）"]]
                                  : timeline.transitionLabels.map(entry => [entry[0], entry[1]])
                const outs = audio ? [["dissolve", "フェードアウト"]]
                                   : timeline.transitionLabels.map(entry => [entry[0], entry[2]])
                const id = String(clip.id)
                for (const entry of ins)
                    addItem(transitionEntry.createObject(transitionMenu.contentItem, { text: "始まり：「" + entry[1] + "」", clipId: id,
                                                                edge: "in", type: entry[0] }))
                addItem(ruleEntry.createObject(transitionMenu.contentItem))
                for (const entry of outs)
                    addItem(transitionEntry.createObject(transitionMenu.contentItem, { text: "終わり：「" + entry[1] + "」", clipId: id,
                                                                edge: "out", type: entry[0] }))
                addItem(ruleEntry.createObject(transitionMenu.contentItem))
                addItem(transitionEntry.createObject(transitionMenu.contentItem, { text: "始まりのトランジションを外す", clipId: id, edge: "in",
                                                            type: "none", enabled: !!clip.transitionIn }))
                const out = clip.transitionOut
                addItem(transitionEntry.createObject(transitionMenu.contentItem, { text: "終わりのトランジションを外す", clipId: id, edge: "out",
                                                            type: "none",
                                                            enabled: !!out && !(Helpers.toNumber(out.overlap, 0) > 0) }))
            }
        }
        Menu {
            id: textMenu
            title: "文字アニメーション"
            enabled: timeline.menuType === "text"
            Instantiator {
                model: timeline.textAnimationLabels
                delegate: MenuItem {
                    required property var modelData
                    text: modelData[1]
                    onTriggered: {
                        const slow = modelData[0] === "typewriter" || modelData[0] === "charFade"
                        studio.setTextAnimation(timeline.menuClipId, modelData[0], slow ? "fade" : modelData[0],
                                                slow ? 1.0 : 0.4)
                    }
                }
                onObjectAdded: (index, object) => textMenu.insertItem(index, object)
                onObjectRemoved: (index, object) => textMenu.removeItem(object)
            }
        }
        Menu {
            id: toolsMenu
            title: "音声・AIツール"
            Entry {
                text: "物体を消去（LaMa）…"
                visible: timeline.menuEditable
                enabled: timeline.menuType === "video"
                onTriggered: timeline.removalRequested(timeline.menuClipId)
            }
            Entry {
                text: "物体消去を解除"
                visible: timeline.menuEditable && !!timeline.menuClip && timeline.menuClip.removal !== undefined
                onTriggered: studio.clearRemoval(timeline.menuClipId)
            }
            Entry {
                text: "文字起こしして台本を作る"
                enabled: timeline.menuSound && typeof transcriber !== "undefined" && !!transcriber
                         && transcriber.busy === false
                onTriggered: {
                    studio.select(timeline.menuClipId)
                    transcriber.begin(timeline.menuClipId, "ja")
                }
            }
            Entry {
                text: "無音部分をカット…"
                visible: timeline.menuEditable
                enabled: timeline.menuSound
                onTriggered: timeline.silenceRequested(timeline.menuClipId)
            }
            Entry {
                text: "拍を検出してマーカーを付ける"
                enabled: timeline.menuSound
                onTriggered: studio.detectBeats(timeline.menuClipId)
            }
            Entry {
                text: "背景を切り抜く（人物を残す）"
                visible: timeline.menuEditable
                enabled: timeline.menuType === "video" && !tracking.busy
                onTriggered: {
                    studio.select(timeline.menuClipId)
                    studio.requestMatte(timeline.menuClipId)
                }
            }
            Entry {
                text: "色を合わせる・LUT…"
                visible: timeline.menuEditable
                enabled: timeline.menuType === "video" || timeline.menuType === "image"
                onTriggered: timeline.showPage(1)
            }
        }
        Rule { visible: timeline.menuEditable }
        Entry {
            text: "対象をトラッキング…"
            visible: timeline.menuEditable
            enabled: timeline.menuType === "video"
            onTriggered: timeline.trackingRequested(timeline.menuClipId)
        }
        Entry {
            objectName: "followSettings"
            text: "追従を設定…"
            visible: timeline.menuEditable
            enabled: timeline.menuVisual
            onTriggered: timeline.followRequested(timeline.menuClipId)
        }
        Entry {
            objectName: "mosaicSettings"
            text: "モザイク・ぼかし…"
            visible: timeline.menuEditable
            enabled: timeline.menuType === "video" || timeline.menuType === "image" || timeline.menuType === "composition"
            onTriggered: timeline.mosaicRequested(timeline.menuClipId)
        }
        Rule { visible: timeline.menuEditable }
        Entry {
            text: "音声を分離"
            visible: timeline.menuEditable && timeline.menuType === "video" && timeline.menuClip.audioSeparated !== true
            onTriggered: studio.detachAudio(timeline.menuClipId)
        }
        Entry {
            text: timeline.menuVisual ? "変形・速度・音量を設定…" : "速度・音量を設定…"
            visible: timeline.menuEditable
            onTriggered: timeline.showPage(0)
        }
        Entry {
            text: "キーフレームを設定…"
            visible: timeline.menuEditable
            onTriggered: timeline.showPage(3)
        }
        Rule { visible: timeline.menuEditable }
        Entry {
            text: "変形・エフェクト・キーをリセット"
            visible: timeline.menuEditable
            enabled: timeline.menuVisual
            onTriggered: timeline.applyMenuPreset("reset")
        }
        Rule { visible: timeline.menuEditable }
        Entry {
            text: "削除"
            visible: timeline.menuEditable
            onTriggered: {
                studio.select(timeline.menuClipId)
                studio.removeSelected()
            }
        }
        Entry {
            text: "トラックがロックされています"
            visible: !!timeline.menuClip && !timeline.menuEditable
            enabled: false
        }
    }

    Component {
        id: transitionEntry
        MenuItem {
            property string clipId
            property string edge
            property string type
            onTriggered: studio.setTransition(clipId, edge, type, type === "none" ? 0 : 0.5)
        }
    }
    Component {
        id: ruleEntry
        MenuSeparator {}
    }

    // ------------------------------------------------------------ dialogs
    MixerDialog {
        id: mixer
        objectName: "mixerDialog"
    }

    Dialog {
        id: rangeDialog
        objectName: "rangeDialog"
        title: "タイムラインの表示範囲"
        modal: true
        anchors.centerIn: Overlay.overlay
        standardButtons: Dialog.Ok | Dialog.Cancel
        onAboutToShow: rangeSpin.value = studio.timelineViewMinutes
        onAccepted: studio.timelineViewMinutes = rangeSpin.value

        ColumnLayout {
            spacing: 10
            Label {
                text: "最大まで縮小したとき、画面に表示する時間幅を設定します。"
            }
            RowLayout {
                Label { text: "最大表示時間（分）" }
                SpinBox {
                    id: rangeSpin
                    objectName: "rangeSpin"
                    from: 1
                    to: 120
                    editable: true
                }
            }
            Label {
                Layout.maximumWidth: 420
                wrapMode: Text.Wrap
                color: "#8b94a8"
                font.pixelSize: 11
                text: "1〜120分。初期設定は10分です。動画の長さは変わりません。次回起動時もこの設定を使います。"
            }
        }
    }
}
