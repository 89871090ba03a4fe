import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt.labs.platform as Platform
import "../pro"

// The editor's window: menus and shortcuts, the header with its page switches,
// the update banner and the layout of the asset browser, the program monitor
// (ProgramMonitor.qml), the inspector and the timeline, the status bar, the
// message toast, the notice and every dialog. It owns no data: it reads the
// published objects and calls their invokables.
ApplicationWindow {
    id: window
    objectName: "mainWindow"

    readonly property color accent: "#8ee2cb"
    // The program monitor's scene and transform handles under the names the
    // window's shortcuts and expressions evaluated in it use.
    readonly property Item preview: monitor.preview
    readonly property Item canvasInput: monitor.canvasInput

    // Editing shortcuts are off while a dialog is open or text is being typed.
    readonly property bool typing: inspector.expressionEditing || seekDialog.visible || captionEditor.visible
                                   || (inspector.maskPen && inspector.maskEditing && inspector.page === 1)
                                   || audioDeliveryDialog.visible || proDialog.visible || workflow.showing
                                   || audioSettings.visible || trackingDialog.visible || followDialog.visible
                                   || mosaicDialog.visible || exportDialog.visible || exportProgress.visible
                                   || silenceDialog.visible || shortDialog.visible
                                   || (activeFocusItem !== null && activeFocusItem.cursorPosition !== undefined)
    property bool installAfterSave: false
    // Both ways of ending the editor say this while a tracking analysis runs.
    readonly property string trackingEndText: "トラッキング解析中です。終了すると解析を中止します。保存していない編集内容は失われます。"
    property string notice: ""
    property bool closeApproved: false
    property string pendingProjectAction: "new"

    // What the screen leaves free for the window. Its own sizes hold where
    // the screen has room for them; a smaller screen gets a window that fits.
    readonly property int roomWidth: Screen.width > 0 ? Math.min(Screen.width, Screen.desktopAvailableWidth) : 1580
    readonly property int roomHeight: Screen.height > 0 ? Math.min(Screen.height, Screen.desktopAvailableHeight) : 960

    width: Math.min(1580, roomWidth)
    height: Math.min(960, roomHeight)
    minimumWidth: Math.min(1220, roomWidth)
    minimumHeight: Math.min(740, roomHeight)
    visible: true
    color: "#10131c"
    title: "Tavimor Studio（ベータ版）  ·  " + studio.projectName + (studio.dirty ? " *" : "")

    palette {
        window: "#171b26"
        windowText: "#dce3ef"
        text: "#dce3ef"
        buttonText: "#dce3ef"
        base: "#101520"
        alternateBase: "#242b3b"
        button: "#242b39"
        highlight: "#557e75"
        highlightedText: "white"
        mid: "#394356"
        dark: "#111520"
        light: "#465169"
        // A disabled control says so: its text dims as StudioButton's label does.
        disabled.windowText: "#515563"
        disabled.text: "#515563"
        disabled.buttonText: "#515563"
    }

    // The user's key sequence for a default key. Reading the revision makes
    // every binding through here follow a change of the preferences at once.
    function keyFor(original) {
        void studio.preferences.revision
        return studio.preferences.shortcut(original)
    }

    function saveProject() {
        if (studio.filePath !== "")
            studio.save()
        else
            saveDialog.open()
    }

    function openSilence(id) {
        let clipId = id
        if (clipId === "") {
            const selected = studio.selected
            if (selected && (selected.type === "video" || selected.type === "audio"))
                clipId = selected.id || ""
        }
        if (!clipId) {
            studio.notify("無音カットする動画・音声のクリップを選択してください")
            return
        }
        silenceDialog.showFor(clipId)
    }

    // Quitting for the installer skips the close guard, so a running tracking
    // analysis is asked about here too.
    function beginInstall() {
        if (studio.dirty || studio.exporting || tracking.busy)
            installDialog.open()
        else
            updater.install()
    }

    function saveThenInstall() {
        if (studio.filePath !== "") {
            if (studio.save())
                updater.install()
        } else {
            installAfterSave = true
            saveDialog.open()
        }
    }

    function switchProject(action) {
        pendingProjectAction = action
        if (studio.dirty)
            discardDialog.open()
        else
            continueProjectAction()
    }

    function continueProjectAction() {
        if (pendingProjectAction === "new")
            studio.newProject()
        else if (pendingProjectAction === "demo")
            studio.loadDemo()
        else
            openDialog.open()
    }

    function stepFrame(frame) {
        studio.stop()
        studio.setFrame(Math.max(0, frame))
    }

    function showPage(page) {
        inspector.page = page
    }

    function addParticles(style) {
        studio.addParticles(style)
        showPage(2)
    }

    function captureLayout() {
        return {
            width: window.width,
            height: window.height,
            inspectorPage: inspector.page,
            timelineMinutes: studio.timelineViewMinutes
        }
    }

    function applyLayout(layout) {
        if (!layout)
            return
        const screenWidth = window.screen ? window.screen.width : window.width
        const screenHeight = window.screen ? window.screen.height : window.height
        const w = Number(layout.width)
        if (w > 0)
            window.width = Math.max(window.minimumWidth, Math.min(screenWidth, w))
        const h = Number(layout.height)
        if (h > 0)
            window.height = Math.max(window.minimumHeight, Math.min(screenHeight, h))
        if (layout.inspectorPage !== undefined)
            inspector.page = Number(layout.inspectorPage)
        const minutes = Number(layout.timelineMinutes)
        if (minutes > 0)
            studio.timelineViewMinutes = minutes
    }

    onClosing: (close) => {
        if (!closeApproved && (studio.dirty || studio.exporting || tracking.busy)) {
            close.accepted = false
            closeGuard.open()
        }
    }

    Component.onCompleted: {
        // From here on the size is the user's: a later change of the screen
        // moves only the minimum.
        width = width
        height = height
        if (updater.updatedFrom !== "")
            notice = "v" + updater.updatedFrom + " から v" + updater.current + " に更新しました"
        recoveryTimer.start()
    }

    // Autosaves of editors that ended without saving are offered once per run,
    // one second after the window shows.
    Timer {
        id: recoveryTimer
        interval: 1000
        onTriggered: {
            if (!studio.dirty && studio.recoveries().length > 0)
                workflow.openRecoveries()
        }
    }

    Connections {
        target: updater
        function onChanged() {
            if ((updater.state === "idle" || updater.state === "available") && updater.message !== "")
                window.notice = updater.message
        }
        function onReadyToInstall() {
            window.beginInstall()
        }
    }

    Connections {
        target: studio
        function onMessageChanged() {
            toastTimer.restart()
        }
    }

    // A menu entry that shows and sets a property of the project. The entry
    // checks itself when triggered; it is bound to the property again at once,
    // so that an undo or a refused change shows too.
    component CheckAction: Action {
        required property string setting
        checkable: true
        checked: !!studio[setting]
        onTriggered: {
            studio[setting] = checked
            checked = Qt.binding(() => !!studio[setting])
        }
    }

    // ------------------------------------------------------------ menus
    menuBar: Loader {
        sourceComponent: MenuBar {
            background: Rectangle {
                implicitHeight: 28
                color: "#171b25"
            }

            StudioMenu {
                title: "ファイル"
                Action { text: "制作管理・保存履歴…"; onTriggered: proDialog.open() }
                MenuSeparator {}
                Action { text: "XML・EDLを書き出す（Premiere・Resolve用）…"; onTriggered: interchangeExportDialog.open() }
                Action { text: "XML・EDLを読み込む…"; onTriggered: interchangeImportDialog.open() }
                MenuSeparator {}
                Action {
                    objectName: "newProjectAction"
                    text: "新規プロジェクト"
                    shortcut: window.keyFor("Ctrl+N")
                    onTriggered: window.switchProject("new")
                }
                Action {
                    objectName: "openProjectAction"
                    text: "プロジェクトを開く…"
                    shortcut: window.keyFor("Ctrl+O")
                    onTriggered: window.switchProject("file")
                }
                Action {
                    objectName: "saveAction"
                    text: "保存"
                    shortcut: window.keyFor("Ctrl+S")
                    onTriggered: window.saveProject()
                }
                Action {
                    objectName: "saveAsAction"
                    text: "名前を付けて保存…"
                    shortcut: window.keyFor("Ctrl+Shift+S")
                    onTriggered: saveDialog.open()
                }
                MenuSeparator {}
                Action {
                    text: "素材を読み込む…"
                    shortcut: window.keyFor("Ctrl+I")
                    onTriggered: mediaDialog.open()
                }
                Action { text: "SRT字幕を読み込む…"; onTriggered: subtitleDialog.open() }
                Action { text: "LUT（.cube）を読み込む…"; onTriggered: lutDialog.open() }
                MenuSeparator {}
                Action {
                    text: "書き出し…"
                    shortcut: window.keyFor("Ctrl+M")
                    onTriggered: exportDialog.open()
                }
                Action { text: "書き出しキュー…"; onTriggered: exportQueue.open() }
                Action { text: "自動保存から復旧…"; onTriggered: workflow.openRecoveries() }
                Action { text: "見つからない素材を再指定…"; onTriggered: workflow.openMissing() }
                Action {
                    objectName: "demoAction"
                    text: "サンプルを開く"
                    onTriggered: window.switchProject("demo")
                }
            }

            StudioMenu {
                title: "編集"
                Action { text: "ライブラリ（Canvas と共通）…"; onTriggered: libraryDialog.open() }
                MenuSeparator {}
                CheckAction {
                    objectName: "linearBlendingAction"
                    text: "描画モードをリニアで合成"
                    setting: "linearBlending"
                }
                CheckAction {
                    objectName: "linkedEditingAction"
                    text: "映像と音声を連動して編集"
                    setting: "linkedEditing"
                }
                CheckAction {
                    objectName: "proxyEnabledAction"
                    text: "プロキシで軽量プレビュー"
                    setting: "proxyEnabled"
                }
                CheckAction {
                    objectName: "previewLoudnormAction"
                    text: "音声プレビューの音量をそろえる（納品設定）"
                    setting: "previewLoudnorm"
                }
                Action {
                    objectName: "retimeAction"
                    text: "速度と時間の変更…"
                    enabled: studio.selected.type === "video" || studio.selected.type === "audio"
                    onTriggered: workflow.openRetime()
                }
                Action {
                    objectName: "stabilizeAction"
                    text: "手ぶれ補正…"
                    enabled: studio.selected.type === "video"
                    onTriggered: workflow.openStabilize()
                }
                Action {
                    objectName: "scenesAction"
                    text: "シーンの切り替わりを検出…"
                    enabled: studio.selected.type === "video"
                    onTriggered: workflow.openScenes()
                }
                MenuSeparator {}
                Action {
                    objectName: "seekAction"
                    text: "タイムコードへ移動…"
                    onTriggered: seekDialog.open()
                }
                CheckAction {
                    objectName: "dropFrameTimecodeAction"
                    text: "ドロップフレームのタイムコード"
                    setting: "dropFrameTimecode"
                    enabled: studio.supportsDropFrame
                }
                Action { text: "字幕一覧・言語別編集…"; onTriggered: captionEditor.open() }
                Action { text: "音声の納品設定・ステム…"; onTriggered: audioDeliveryDialog.open() }
                Action { text: "音声出力の設定…"; onTriggered: audioSettings.open() }
                Action { text: "素材の作業フォルダ…"; onTriggered: mediaSettings.open() }
                MenuSeparator {}
                Action {
                    objectName: "undoAction"
                    text: "元に戻す"
                    shortcut: window.keyFor("Ctrl+Z")
                    enabled: studio.canUndo && !window.typing
                    onTriggered: studio.undo()
                }
                Action {
                    objectName: "redoAction"
                    text: "やり直す"
                    shortcut: window.keyFor("Ctrl+Shift+Z")
                    enabled: studio.canRedo && !window.typing
                    onTriggered: studio.redo()
                }
                MenuSeparator {}
                Action {
                    objectName: "duplicateAction"
                    text: "選択クリップを複製"
                    shortcut: window.keyFor("Ctrl+D")
                    enabled: studio.selectedId !== "" && !window.typing
                    onTriggered: studio.duplicateSelected()
                }
                Action {
                    objectName: "rippleDeleteAction"
                    text: "リップル削除"
                    enabled: studio.selectedId !== ""
                    onTriggered: studio.removeSelected(true)
                }
                Action {
                    objectName: "selectAllAction"
                    text: "すべて選択"
                    shortcut: window.keyFor("Ctrl+A")
                    enabled: !window.typing
                    onTriggered: studio.selectAll()
                }
                MenuSeparator {}
                Action { text: "無音部分をカット…"; onTriggered: window.openSilence("") }
                Action {
                    objectName: "beatsAction"
                    text: "拍を検出してマーカーを付ける"
                    enabled: studio.selectedId !== ""
                    onTriggered: studio.detectBeats(studio.selectedId)
                }
                Action {
                    objectName: "markerAction"
                    text: "マーカーを追加"
                    shortcut: window.keyFor("M")
                    enabled: !window.typing
                    onTriggered: studio.addMarker(studio.frame)
                }
                Action { text: "拍のマーカーをすべて削除"; onTriggered: studio.removeMarkers("beat") }
                Action { text: "シーンのマーカーをすべて削除"; onTriggered: studio.removeMarkers("scene") }
                Action { text: "マーカーをすべて削除"; onTriggered: studio.removeMarkers("all") }
                MenuSeparator {}
                CheckAction {
                    objectName: "separateAudioAction"
                    text: "動画の音声を分離して配置"
                    setting: "separateAudio"
                }
            }

            StudioMenu {
                title: "追加"
                Action { text: "テロップ"; onTriggered: studio.addText() }
                Action { text: "シェイプ"; onTriggered: studio.addShape() }
                Action {
                    text: "制御レイヤー（親子付け）"
                    onTriggered: {
                        studio.addTransformController()
                        window.showPage(0)
                    }
                }
                Action {
                    text: "調整レイヤー"
                    onTriggered: {
                        studio.addAdjustmentLayer()
                        window.showPage(1)
                    }
                }
                Action { text: "選択した動画でマルチカムを作成"; onTriggered: studio.createMulticam("auto") }
                StudioMenu {
                    title: "パーティクル"
                    Action { text: "雪"; onTriggered: window.addParticles("snow") }
                    Action { text: "きらめき"; onTriggered: window.addParticles("sparkle") }
                    Action { text: "紙吹雪"; onTriggered: window.addParticles("confetti") }
                    Action { text: "泡"; onTriggered: window.addParticles("bubbles") }
                    Action { text: "ぼけ光"; onTriggered: window.addParticles("bokeh") }
                }
                Action { text: "映像トラック"; onTriggered: studio.addTrack(false) }
                Action { text: "音声トラック"; onTriggered: studio.addTrack(true) }
            }

            StudioMenu {
                title: "シーケンス"
                Action {
                    objectName: "sequenceSettingsAction"
                    text: "解像度・フレームレート…"
                    onTriggered: sequenceDialog.open()
                }
                Action {
                    objectName: "makeCompositionAction"
                    text: "選択クリップを合成に変換"
                    enabled: studio.selectedId !== ""
                    onTriggered: studio.makeComposition()
                }
                Action { text: "メインシーケンスに戻る"; onTriggered: studio.openComposition("main") }
                MenuSeparator {}
                Action { text: "ショート動画を作成…"; onTriggered: shortDialog.open() }
            }

            StudioMenu {
                title: "ヘルプ"
                Action { text: "操作ガイド"; onTriggered: guideDialog.open() }
                Action { text: "更新を確認"; onTriggered: updater.check(true) }
                Action {
                    objectName: "revealAction"
                    text: "保存フォルダを開く"
                    enabled: studio.filePath !== ""
                    onTriggered: studio.revealFile(studio.filePath)
                }
            }
        }
    }

    // ------------------------------------------------------ window shortcuts
    Shortcut {
        sequence: window.keyFor("Space")
        enabled: !window.typing
        onActivated: studio.togglePlayback()
    }
    Shortcut {
        objectName: "splitShortcut"
        sequence: window.keyFor("S")
        enabled: !window.typing
        onActivated: studio.splitSelected()
    }
    Instantiator {
        model: 9
        delegate: Shortcut {
            required property int index
            sequence: window.keyFor(String(index + 1))
            enabled: !window.typing
            onActivated: studio.switchAngle(index)
        }
    }
    Instantiator {
        model: 9
        delegate: Shortcut {
            required property int index
            sequence: window.keyFor("Ctrl+" + (index + 1))
            enabled: !window.typing
            onActivated: studio.switchAngle(index, true)
        }
    }
    Shortcut {
        sequence: window.keyFor("J")
        enabled: !window.typing
        onActivated: studio.shuttle(-1)
    }
    Shortcut {
        sequence: window.keyFor("K")
        enabled: !window.typing
        onActivated: studio.shuttle(0)
    }
    Shortcut {
        sequence: window.keyFor("L")
        enabled: !window.typing
        onActivated: studio.shuttle(1)
    }
    Shortcut {
        sequence: window.keyFor("Q")
        enabled: !window.typing
        onActivated: studio.trimToPlayhead("in")
    }
    Shortcut {
        sequence: window.keyFor("W")
        enabled: !window.typing
        onActivated: studio.trimToPlayhead("out")
    }
    Instantiator {
        model: [["V", "select"], ["B", "ripple"], ["N", "roll"], ["Y", "slip"], ["U", "slide"]]
        delegate: Shortcut {
            required property var modelData
            sequence: window.keyFor(modelData[0])
            enabled: !window.typing
            onActivated: timeline.editTool = modelData[1]
        }
    }
    Instantiator {
        model: [["Alt+Shift+Left", -1, false], ["Alt+Shift+Right", 1, false], ["Ctrl+Alt+Left", -1, true],
                ["Ctrl+Alt+Right", 1, true]]
        delegate: Shortcut {
            required property var modelData
            sequence: window.keyFor(modelData[0])
            enabled: !window.typing
            onActivated: {
                if (studio.selectedId === "")
                    return
                if (modelData[2])
                    studio.slideClip(studio.selectedId, modelData[1])
                else
                    studio.slipClip(studio.selectedId, modelData[1])
            }
        }
    }
    Shortcut {
        sequence: window.keyFor("Delete")
        enabled: !window.typing
        onActivated: studio.removeSelected()
    }
    Shortcut {
        sequence: window.keyFor("Left")
        enabled: !window.typing
        onActivated: window.stepFrame(studio.frame - 1)
    }
    Shortcut {
        sequence: window.keyFor("Right")
        enabled: !window.typing
        onActivated: window.stepFrame(studio.frame + 1)
    }
    Shortcut {
        sequence: window.keyFor("Home")
        enabled: !window.typing
        onActivated: window.stepFrame(0)
    }
    Shortcut {
        sequence: window.keyFor("End")
        enabled: !window.typing
        onActivated: window.stepFrame(studio.duration - 1)
    }
    Shortcut {
        objectName: "escapeShortcut"
        sequence: window.keyFor("Escape")
        enabled: !window.typing && canvasInput.dragging
        onActivated: canvasInput.finish(false)
    }

    // ------------------------------------------------------------ layout
    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            color: "#181d28"

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                spacing: 10

                Rectangle {
                    Layout.preferredWidth: 30
                    Layout.preferredHeight: 30
                    radius: 7
                    color: window.accent
                    Text {
                        anchors.centerIn: parent
                        text: (Qt.application.displayName || "Tavimor Studio").charAt(0)
                        textFormat: Text.PlainText
                        color: "#10191a"
                        font.pixelSize: 16
                        font.bold: true
                    }
                }
                Column {
                    spacing: 1
                    Label {
                        text: "TAVIMOR STUDIO"
                        font.pixelSize: 13
                        font.bold: true
                        font.letterSpacing: 1.5
                    }
                    Label {
                        text: "CREATE YOUR NEXT FRAME"
                        font.pixelSize: 9
                        font.letterSpacing: 1.2
                        color: "#7f8aa0"
                    }
                }
                Item { Layout.preferredWidth: 24 }
                StudioButton {
                    objectName: "editPageButton"
                    text: "編集"
                    checked: inspector.page === 0
                    onClicked: {
                        inspector.page = 0
                        browser.page = 0
                    }
                }
                StudioButton {
                    objectName: "motionPageButton"
                    text: "モーション"
                    checked: inspector.page === 3
                    onClicked: inspector.page = 3
                }
                StudioButton {
                    objectName: "colorPageButton"
                    text: "カラー / FX"
                    checked: inspector.page === 1
                    onClicked: {
                        inspector.page = 1
                        browser.page = 1
                    }
                }
                Item { Layout.fillWidth: true }
                StudioButton {
                    objectName: "headerSaveButton"
                    text: "保存"
                    hint: "Ctrl+S"
                    onClicked: window.saveProject()
                }
                StudioButton {
                    objectName: "exportButton"
                    Layout.preferredWidth: 116
                    accent: true
                    text: studio.exporting ? "書き出し中…" : "書き出し  ↗"
                    onClicked: studio.exporting ? exportProgress.open() : exportDialog.open()
                }
            }
        }

        UpdateBanner {
            objectName: "updateBanner"
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            onNotesRequested: releaseNotesDialog.open()
            onInstallRequested: window.beginInstall()
        }

        SplitView {
            id: mainSplit
            Layout.fillWidth: true
            Layout.fillHeight: true
            orientation: Qt.Vertical
            handle: Rectangle {
                implicitWidth: 5
                implicitHeight: 5
                color: SplitHandle.pressed ? window.accent : "#0c0f16"
            }

            SplitView {
                SplitView.fillHeight: true
                SplitView.minimumHeight: 330
                orientation: Qt.Horizontal
                handle: Rectangle {
                    implicitWidth: 5
                    implicitHeight: 5
                    color: SplitHandle.pressed ? window.accent : "#0c0f16"
                }

                AssetBrowser {
                    id: browser
                    objectName: "browser"
                    SplitView.preferredWidth: 250
                    SplitView.minimumWidth: 220
                    scopeTarget: monitor.preview
                    onImportRequested: mediaDialog.open()
                    onSourceRequested: (assetId) => workflow.openSource(assetId)
                    onRelinkRequested: (assetId) => workflow.replaceAsset(assetId)
                }

                // The program monitor
                ProgramMonitor {
                    id: monitor
                    objectName: "monitor"
                    SplitView.fillWidth: true
                    SplitView.minimumWidth: 440
                    timelineView: timeline
                    inspectorPanel: inspector
                    accent: window.accent
                    onImportRequested: mediaDialog.open()
                    onDemoRequested: window.switchProject("demo")
                    onStepRequested: (frame) => window.stepFrame(frame)
                    onPageRequested: (page) => window.showPage(page)
                }

                Inspector {
                    id: inspector
                    objectName: "inspector"
                    SplitView.preferredWidth: 330
                    SplitView.minimumWidth: 295
                }
            }

            Timeline {
                id: timeline
                objectName: "timeline"
                // On a low screen the timeline gives up height first, down to
                // its minimum, so that the split never runs past the window.
                SplitView.preferredHeight: Math.max(200, Math.min(335, mainSplit.height - 330 - 5))
                SplitView.minimumHeight: 200
                onInspectorRequested: (page) => inspector.page = page
                onTrackingRequested: (clipId) => trackingDialog.showFor(clipId)
                onRemovalRequested: (clipId) => trackingDialog.showRemoval(clipId)
                onFollowRequested: (clipId) => followDialog.showFor(clipId)
                onMosaicRequested: (clipId) => mosaicDialog.showFor(clipId)
                onSilenceRequested: (clipId) => window.openSilence(clipId)
            }
        }

        // Status bar
        Rectangle {
            objectName: "statusBar"
            Layout.fillWidth: true
            Layout.preferredHeight: studio.exporting ? 42 : 25
            color: "#141822"

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                spacing: 10

                Item { Layout.fillWidth: true }

                Label {
                    visible: studio.audioPreparing
                    text: "音声を準備中…"
                    font.pixelSize: 11
                }

                Label {
                    objectName: "mediaStatusLabel"
                    visible: studio.mediaBusy
                    Layout.maximumWidth: 180
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    text: studio.mediaStatus
                    font.pixelSize: 11
                }
                ProgressBar {
                    objectName: "mediaProgressBar"
                    visible: studio.mediaBusy
                    Layout.preferredWidth: 90
                    from: 0
                    to: 1
                    value: studio.mediaProgress
                }
                StudioButton {
                    objectName: "cancelMediaTaskButton"
                    visible: studio.mediaBusy
                    implicitHeight: 20
                    text: "素材処理を中止"
                    onClicked: studio.cancelMediaTask()
                }

                Label {
                    visible: studio.exporting
                    Layout.maximumWidth: 340
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    text: studio.exportStatus
                    font.pixelSize: 11
                }

                Label {
                    objectName: "trackingStatusLabel"
                    visible: tracking.busy
                    Layout.maximumWidth: 440
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    text: tracking.status
                    color: "#8ee2cb"
                    font.pixelSize: 11
                }
                ProgressBar {
                    objectName: "trackingProgressBar"
                    visible: tracking.busy
                    Layout.preferredWidth: 110
                    from: 0
                    to: 1
                    value: tracking.progress
                }
                StudioButton {
                    objectName: "cancelTrackingButton"
                    visible: tracking.busy
                    implicitHeight: 20
                    text: "解析を中止"
                    onClicked: tracking.cancel()
                }

                Label {
                    visible: localMedia.busy
                    Layout.maximumWidth: 300
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    text: localMedia.status !== "" ? localMedia.status : "素材のコピーの順番待ち…"
                    font.pixelSize: 11
                    MouseArea {
                        anchors.fill: parent
                        onClicked: mediaSettings.open()
                    }
                }
                ProgressBar {
                    visible: localMedia.busy
                    Layout.preferredWidth: 90
                    from: 0
                    to: 1
                    value: localMedia.progress
                }

                ProgressBar {
                    visible: studio.exporting
                    Layout.preferredWidth: 120
                    from: 0
                    to: 1
                    value: studio.exportProgress
                }

                StudioButton {
                    objectName: "queueButton"
                    readonly property var jobs: studio.exportQueue
                    readonly property int waiting: jobs.filter(job => job.state === "queued" || job.state === "running").length
                    visible: jobs.length > 0
                    implicitHeight: 20
                    text: "キュー " + waiting + "/" + jobs.length
                    hint: "書き出しキューを表示"
                    onClicked: exportQueue.open()
                }
                StudioButton {
                    visible: studio.exporting
                    implicitHeight: 20
                    text: "中止"
                    onClicked: studio.cancelExport()
                }
                Label {
                    objectName: "saveState"
                    visible: !studio.exporting
                    text: studio.dirty ? "未保存の変更あり" : "保存済み"
                    color: studio.dirty ? "#f3c774" : "#8b94a8"
                    font.pixelSize: 11
                }
                Label {
                    text: "v" + updater.current
                    color: "#6d768a"
                    font.pixelSize: 11
                }
            }
        }
    }

    // ------------------------------------------------------------ messages
    Rectangle {
        id: toast
        objectName: "toast"
        visible: studio.message !== ""
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 60
        width: Math.min(600, toastText.implicitWidth + 32)
        height: toastText.implicitHeight + 20
        radius: 6
        color: "#e6222a38"
        border.color: "#394356"
        z: 10

        Text {
            id: toastText
            objectName: "toastText"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, 600 - 32)
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            color: "#dce3ef"
            font.pixelSize: 13
            text: studio.message
        }
        MouseArea {
            anchors.fill: parent
            onClicked: studio.clearMessage()
        }
    }
    Timer {
        id: toastTimer
        interval: 5500
        onTriggered: studio.clearMessage()
    }

    Rectangle {
        id: noticeBox
        objectName: "notice"
        visible: window.notice !== ""
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 64
        width: Math.min(520, noticeText.implicitWidth + 32)
        height: noticeText.implicitHeight + 20
        radius: 6
        color: "#e61d3434"
        border.color: "#2f4a44"
        z: 10
        onVisibleChanged: {
            if (visible)
                noticeTimer.restart()
        }

        Text {
            id: noticeText
            anchors.centerIn: parent
            width: Math.min(implicitWidth, 520 - 32)
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            color: "#dce3ef"
            font.pixelSize: 13
            text: window.notice
        }
        MouseArea {
            anchors.fill: parent
            onClicked: window.notice = ""
        }
    }
    Timer {
        id: noticeTimer
        interval: 6000
        onTriggered: window.notice = ""
    }

    // ------------------------------------------------------------ components
    AudioDeliveryDialog { id: audioDeliveryDialog }
    CaptionEditor { id: captionEditor }
    ProDialog {
        id: proDialog
        safety: studio.safety
        backend: studio
        video: true
        dirty: studio.dirty
        position: studio.frame
        reviewContext: studio.currentComposition
        goToComment: function(row) {
            if (row.context)
                studio.openComposition(row.context)
            studio.stop()
            studio.setFrame(Math.round(row.time))
        }
        captureLayout: function() { return window.captureLayout() }
        applyLayout: function(layout) { window.applyLayout(layout) }
    }
    AudioSettings { id: audioSettings }
    MediaSettings { id: mediaSettings }
    TrackingDialog { id: trackingDialog }
    FollowDialog { id: followDialog }
    MosaicDialog { id: mosaicDialog }
    WorkflowDialogs {
        id: workflow
        objectName: "workflow"
    }
    ExportDialog { id: exportDialog }
    ExportQueue { id: exportQueue }
    ExportProgress { id: exportProgress }
    SilenceDialog { id: silenceDialog }
    ShortDialog { id: shortDialog }
    LibraryDialog { id: libraryDialog }

    // ------------------------------------------------------------ file dialogs
    StudioFileDialog {
        id: mediaDialog
        objectName: "mediaDialog"
        kind: "media"
        title: "動画・音声・画像を読み込む"
        fileMode: Platform.FileDialog.OpenFiles
        nameFilters: ["メディア (*.mp4 *.mov *.mkv *.webm *.avi *.m4v *.wav *.mp3 *.m4a *.flac *.ogg *.png *.jpg *.jpeg *.webp *.svg)",
                      "すべてのファイル (*)"]
        onAccepted: studio.importFiles(files)
    }
    StudioFileDialog {
        id: openDialog
        objectName: "openDialog"
        kind: "project"
        title: "プロジェクトを開く"
        fileMode: Platform.FileDialog.OpenFile
        nameFilters: ["Tavimor Studio (*.vstudio *.autosave)", "すべてのファイル (*)"]
        onAccepted: studio.load(file)
    }
    StudioFileDialog {
        id: saveDialog
        objectName: "saveDialog"
        kind: "project"
        title: "プロジェクトを保存"
        fileMode: Platform.FileDialog.SaveFile
        nameFilters: ["Tavimor Studio (*.vstudio)"]
        defaultSuffix: "vstudio"
        onAccepted: {
            const install = window.installAfterSave
            window.installAfterSave = false
            if (studio.save(file) && install)
                updater.install()
        }
        onRejected: window.installAfterSave = false
    }
    StudioFileDialog {
        id: lutDialog
        objectName: "lutDialog"
        kind: "lut"
        title: "LUT（.cube）を読み込む"
        fileMode: Platform.FileDialog.OpenFile
        nameFilters: ["3D LUT (*.cube)"]
        onAccepted: {
            const id = studio.importLut(file)
            if (id !== "" && studio.selectedId !== "")
                studio.setProperty("lutId", id)
        }
    }
    StudioFileDialog {
        id: subtitleDialog
        objectName: "subtitleDialog"
        kind: "subtitles"
        title: "SRT字幕を読み込む"
        fileMode: Platform.FileDialog.OpenFile
        nameFilters: ["SubRip (*.srt)"]
        onAccepted: studio.importSubtitles(file)
    }
    StudioFileDialog {
        id: interchangeExportDialog
        objectName: "interchangeExportDialog"
        kind: "interchange"
        title: "XML・EDLを書き出す"
        fileMode: Platform.FileDialog.SaveFile
        nameFilters: ["Final Cut Pro XML（Premiere・Resolve用） (*.xml)", "EDL（CMX3600） (*.edl)"]
        defaultSuffix: selectedNameFilter.index === 1 ? "edl" : "xml"
        onAccepted: studio.exportInterchange(file)
    }
    StudioFileDialog {
        id: interchangeImportDialog
        objectName: "interchangeImportDialog"
        kind: "interchange"
        title: "XML・EDLを読み込む"
        fileMode: Platform.FileDialog.OpenFile
        nameFilters: ["XML・EDL (*.xml *.edl)"]
        onAccepted: studio.importInterchange(file)
    }

    // ------------------------------------------------------------ dialogs
    Dialog {
        id: seekDialog
        objectName: "seekDialog"
        title: "タイムコードへ移動"
        modal: true
        anchors.centerIn: Overlay.overlay
        standardButtons: Dialog.Ok | Dialog.Cancel
        onAboutToShow: seekField.text = studio.timecode(studio.frame)
        onOpened: {
            seekField.forceActiveFocus()
            seekField.selectAll()
        }
        onAccepted: studio.seekTimecode(seekField.text)

        TextField {
            id: seekField
            objectName: "seekField"
            width: 220
            placeholderText: "00:00:00:00"
            font.family: "Consolas"
            onAccepted: seekDialog.accept()
        }
    }

    Dialog {
        id: closeGuard
        objectName: "closeGuard"
        title: "変更を保存していません"
        modal: true
        // A width of its own: its text follows every export start and end,
        // and a dialog sized by its text and buttons would resize in a loop.
        width: Math.min(480, window.width - 40)
        anchors.centerIn: Overlay.overlay
        standardButtons: Dialog.Discard | Dialog.Cancel
        onDiscarded: {
            window.closeApproved = true
            closeGuard.close()
            window.close()
        }

        Label {
            objectName: "closeGuardText"
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: tracking.busy ? window.trackingEndText
                : studio.exporting ? "書き出し中です。終了すると書き出しを中止します。"
                                     + (studio.dirty ? "\n保存していない編集内容もあります。" : "")
                : "保存していない編集内容があります。"
        }
    }

    Dialog {
        id: discardDialog
        objectName: "discardDialog"
        title: "別のプロジェクトを開く"
        modal: true
        anchors.centerIn: Overlay.overlay
        standardButtons: Dialog.Discard | Dialog.Cancel
        onDiscarded: {
            discardDialog.close()
            window.continueProjectAction()
        }

        Label {
            text: "保存していない編集内容を破棄して続けますか？"
        }
    }

    Dialog {
        id: sequenceDialog
        objectName: "sequenceDialog"
        title: "シーケンス設定"
        modal: true
        width: 420
        anchors.centerIn: Overlay.overlay
        standardButtons: Dialog.Ok | Dialog.Cancel

        ListModel { id: rateModel }

        // Three decimals at most: 24000/1001 reads "23.976", 25/1 reads "25".
        function rateLabel(num, den) {
            let text = (num / den).toFixed(3)
            text = text.replace(/0+$/, "").replace(/\.$/, "")
            return text
        }

        onAboutToShow: {
            widthBox.value = studio.canvasWidth
            heightBox.value = studio.canvasHeight
            rateModel.clear()
            const rates = [["24", 24, 1], ["25", 25, 1], ["30", 30, 1], ["29.97", 30000, 1001], ["60", 60, 1],
                           ["59.94", 60000, 1001]]
            for (const r of rates)
                rateModel.append({ label: r[0], num: r[1], den: r[2] })
            const documentValue = studio.document
            const num = Number(documentValue.fpsNumerator)
            const den = Number(documentValue.fpsDenominator)
            let index = -1
            for (let i = 0; i < rates.length; ++i) {
                if (rates[i][1] === num && rates[i][2] === den)
                    index = i
            }
            if (index < 0 && num > 0 && den > 0) {
                rateModel.append({ label: rateLabel(num, den) + "（現在）", num: num, den: den })
                index = rateModel.count - 1
            }
            rateBox.currentIndex = Math.max(0, index)
        }
        onAccepted: {
            const rate = rateModel.get(rateBox.currentIndex)
            studio.configure(widthBox.value, heightBox.value, rate.num, rate.den)
        }

        GridLayout {
            width: parent.width
            columns: 2
            columnSpacing: 12
            rowSpacing: 10

            Label { text: "幅 / 高さ" }
            RowLayout {
                SpinBox {
                    id: widthBox
                    objectName: "sequenceWidth"
                    from: 64
                    to: 4096
                    stepSize: 2
                    editable: true
                }
                SpinBox {
                    id: heightBox
                    objectName: "sequenceHeight"
                    from: 64
                    to: 4096
                    stepSize: 2
                    editable: true
                }
            }
            Label { text: "フレームレート" }
            ComboBox {
                id: rateBox
                objectName: "sequenceRate"
                Layout.fillWidth: true
                model: rateModel
                textRole: "label"
            }
            Label {
                Layout.columnSpan: 2
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                color: "#8b94a8"
                font.pixelSize: 11
                text: "シーケンスの長さはクリップに合わせて自動で伸縮します。フレームレートを変更しても、配置済みクリップのフレーム数は維持されます。"
            }
        }
    }

    Dialog {
        id: guideDialog
        objectName: "guideDialog"
        title: "Tavimor Studio（ベータ版）  ·  操作ガイド"
        modal: true
        width: 530
        anchors.centerIn: Overlay.overlay
        standardButtons: Dialog.Ok

        Label {
            width: parent.width
            wrapMode: Text.Wrap
            lineHeight: 1.25
            text: ["1. 素材を読み込み、ダブルクリックで配置",
                   "2. タイムラインのクリップをドラッグして移動",
                   "3. 左右の端をドラッグしてトリミング",
                   "4. Sキーで再生位置を分割",
                   "5. インスペクターで変形・色・エフェクトを調整",
                   "6. ◇ボタンでキーフレームを追加",
                   "7. Ctrl+Sで保存、Ctrl+Mで動画を書き出し",
                   "",
                   "Space：再生／停止　← →：1フレーム移動",
                   "Ctrl+Z：元に戻す　Ctrl+D：複製　M：マーカー",
                   "Ctrl+A：すべて選択　Ctrl+クリック：複数選択",
                   "プレビューの四隅で拡大縮小、上の丸で回転（Shiftで15°ごと）",
                   "",
                   "タイムライン上でホイール：左右へ移動",
                   "Ctrl＋ホイール：タイムラインを拡大縮小"].join("\n")
        }
    }

    Dialog {
        id: releaseNotesDialog
        objectName: "releaseNotesDialog"
        title: "v" + updater.latest + " の更新内容"
        modal: true
        width: Math.min(540, window.width - 60)
        height: Math.min(520, window.height - 80)
        anchors.centerIn: Overlay.overlay
        standardButtons: Dialog.Close

        ScrollView {
            anchors.fill: parent
            clip: true
            Label {
                width: releaseNotesDialog.availableWidth
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: updater.notes
            }
        }
    }

    Dialog {
        id: installDialog
        objectName: "installDialog"
        title: "更新をインストール"
        modal: true
        width: 470
        anchors.centerIn: Overlay.overlay

        ColumnLayout {
            width: parent.width
            spacing: 16

            Label {
                objectName: "installDialogText"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: (tracking.busy ? window.trackingEndText
                       : studio.exporting ? "書き出し中です。インストールすると書き出しを中止します。"
                       : "保存していない編集内容があります。")
                      + "\nインストールのためにStudioを終了し、完了後に自動で起動します。"
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 8
                StudioButton {
                    visible: studio.dirty && !studio.exporting
                    accent: true
                    text: "保存してインストール"
                    onClicked: {
                        installDialog.close()
                        window.saveThenInstall()
                    }
                }
                StudioButton {
                    text: studio.exporting ? "書き出しを中止してインストール" : "保存せずにインストール"
                    onClicked: {
                        installDialog.close()
                        if (studio.exporting)
                            studio.cancelExport()
                        updater.install()
                    }
                }
                StudioButton {
                    text: "後で"
                    onClicked: installDialog.close()
                }
            }
        }
    }
}
