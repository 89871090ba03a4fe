import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt.labs.platform as Platform
import "../pro"

// The editor's window: menus and shortcuts, the header with its page switches,
// the update banner, the asset browser, the program monitor with its transform
// handles and transport, the inspector, the timeline, the status bar, the
// message toast, the notice and every dialog. It owns no data: it reads the
// published objects and calls their invokables.
ApplicationWindow {
    id: window
    objectName: "mainWindow"

    readonly property color accent: "#8ee2cb"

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
                    scopeTarget: preview
                    onImportRequested: mediaDialog.open()
                    onSourceRequested: (assetId) => workflow.openSource(assetId)
                    onRelinkRequested: (assetId) => workflow.replaceAsset(assetId)
                }

                // The program monitor
                Rectangle {
                    id: monitor
                    objectName: "monitor"
                    SplitView.fillWidth: true
                    SplitView.minimumWidth: 440
                    color: "#0d1119"

                    property bool showAngles: false

                    ColumnLayout {
                        anchors.fill: parent
                        spacing: 0

                        RowLayout {
                            Layout.fillWidth: true
                            Layout.preferredHeight: 34
                            Layout.leftMargin: 14
                            Layout.rightMargin: 14
                            spacing: 10

                            Label {
                                text: "プログラムモニター"
                                font.pixelSize: 12
                                font.bold: true
                            }
                            Label {
                                objectName: "canvasLabel"
                                text: studio.canvasWidth + " × " + studio.canvasHeight + "  /  " + studio.fps.toFixed(2)
                                color: "#8b94a8"
                                font.pixelSize: 11
                            }
                            Rectangle {
                                Layout.preferredWidth: gpuText.implicitWidth + 12
                                Layout.preferredHeight: 18
                                radius: 4
                                color: "#1d2a2a"
                                border.color: "#2f4a44"
                                Label {
                                    id: gpuText
                                    anchors.centerIn: parent
                                    text: "GPU"
                                    color: window.accent
                                    font.pixelSize: 10
                                    font.bold: true
                                }
                            }
                            Item { Layout.fillWidth: true }
                        }

                        Item {
                            id: pictureArea
                            objectName: "pictureArea"
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            clip: true

                            readonly property real fit: Math.max(0.01, Math.min((width - 32) / studio.canvasWidth,
                                                                                 (height - 32) / studio.canvasHeight))

                            Scene {
                                id: preview
                                objectName: "preview"
                                width: studio.canvasWidth
                                height: studio.canvasHeight
                                transformOrigin: Item.TopLeft
                                scale: pictureArea.fit
                                x: (pictureArea.width - width * scale) / 2
                                y: (pictureArea.height - height * scale) / 2
                                interactive: true
                                uiScale: pictureArea.fit
                                previewWidth: [1920, 960, 480][Math.max(0, qualityBox.currentIndex)]
                                trimPreview: !studio.playing ? timeline.trimPreview : null
                                currentFrame: !studio.playing && timeline.trimPreviewFrame >= 0 ? timeline.trimPreviewFrame
                                                                                               : studio.frame
                            }

                            DropArea {
                                objectName: "pictureDrop"
                                anchors.fill: parent
                                onDropped: (drop) => {
                                    if (!drop.hasUrls)
                                        return
                                    drop.accept(Qt.CopyAction)
                                    studio.importFiles(drop.urls)
                                }
                            }

                            // The transform handles, laid exactly over the scene: its
                            // coordinates are canvas pixels, its tolerances screen
                            // pixels divided by the fit factor.
                            Item {
                                id: canvasInput
                                objectName: "canvasInput"

                                readonly property real fit: pictureArea.fit
                                property bool dragging: false
                                property bool moved: false
                                property string mode: "move"
                                property point pressPoint: Qt.point(0, 0)
                                property point base: Qt.point(0, 0)
                                property real baseScale: 1
                                property real baseRotation: 0
                                property real pressDistance: 1
                                property real pressAngle: 0
                                property bool snapX: false
                                property bool snapY: false
                                property string hoverHandle: ""
                                property var handles: {
                                    void studio.revision
                                    void studio.frame
                                    void studio.selectedIds
                                    void studio.playing
                                    void preview.dragOffset
                                    void preview.dragScale
                                    void preview.dragRotation
                                    void fit
                                    return handleGeometry()
                                }

                                x: preview.x
                                y: preview.y
                                width: studio.canvasWidth
                                height: studio.canvasHeight
                                transformOrigin: Item.TopLeft
                                scale: fit

                                // "レイヤーをドラッグして位置X/Yを変更する。Shiftで水平・垂直に固定、Altで中央スナップなし"
                                // "四隅のハンドルで拡大縮小、上の丸いハンドルで回転（Shiftで15°ごと）。Ctrl+クリックで複数選択"

                                // The selected layer's corners, centre, top edge middle and
                                // rotation knob, mapped through its transform; null unless
                                // exactly one visible layer is selected and nothing plays.
                                function handleGeometry() {
                                    if (studio.playing)
                                        return null
                                    const ids = studio.selectedIds
                                    if (ids.length !== 1)
                                        return null
                                    const target = preview.layerById(ids[0])
                                    if (!target || !target.active || target.kind === "" || target.kind === "audio")
                                        return null
                                    const b = target.box
                                    // read so that the geometry follows the layer's placement
                                    void (b.x + b.y + b.scale + b.rotation + b.width + b.height)
                                    const r = target.hitRect
                                    const corners = [b.mapToItem(canvasInput, r.x, r.y),
                                                     b.mapToItem(canvasInput, r.x + r.width, r.y),
                                                     b.mapToItem(canvasInput, r.x + r.width, r.y + r.height),
                                                     b.mapToItem(canvasInput, r.x, r.y + r.height)]
                                    const centre = b.mapToItem(canvasInput, b.width / 2, b.height / 2)
                                    const top = b.mapToItem(canvasInput, r.x + r.width / 2, r.y)
                                    const dx = top.x - centre.x
                                    const dy = top.y - centre.y
                                    const reach = Math.max(1, Math.hypot(dx, dy))
                                    const knob = Qt.point(top.x + dx / reach * 34 / fit, top.y + dy / reach * 34 / fit)
                                    return { corners: corners, centre: centre, top: top, knob: knob, target: target }
                                }

                                function handleAt(px, py) {
                                    const h = handles
                                    if (!h)
                                        return ""
                                    const tolerance = 9 / fit
                                    if (Math.hypot(px - h.knob.x, py - h.knob.y) <= tolerance)
                                        return "rotate"
                                    for (let i = 0; i < h.corners.length; ++i) {
                                        if (Math.hypot(px - h.corners[i].x, py - h.corners[i].y) <= tolerance)
                                            return "scale"
                                    }
                                    return ""
                                }

                                // The selected clip's own keyframed value at the playhead.
                                // A layer's sampled values also hold what follow, transitions,
                                // reframing and parents add for the moment; a drag based on
                                // them would write that into the clip.
                                function ownValue(name) {
                                    return studio.evaluated(name)
                                }

                                function press(mouse) {
                                    pressPoint = Qt.point(mouse.x, mouse.y)
                                    moved = false
                                    const control = (mouse.modifiers & Qt.ControlModifier) !== 0
                                    if (!control) {
                                        const handle = handleAt(mouse.x, mouse.y)
                                        if (handle !== "") {
                                            if (!studio.previewTransformEditable(handle))
                                                return
                                            const h = handles
                                            mode = handle
                                            baseScale = ownValue("scale")
                                            baseRotation = ownValue("rotation")
                                            pressDistance = Math.max(1, Math.hypot(mouse.x - h.centre.x, mouse.y - h.centre.y))
                                            pressAngle = Math.atan2(mouse.y - h.centre.y, mouse.x - h.centre.x)
                                            dragging = true
                                            preview.dragId = h.target.clipData.id
                                            return
                                        }
                                    }
                                    const target = preview.layerAt(mouse.x, mouse.y)
                                    if (control) {
                                        if (target)
                                            studio.toggleSelect(target.clipData.id)
                                        return
                                    }
                                    if (!target) {
                                        studio.select("")
                                        return
                                    }
                                    const id = target.clipData.id
                                    const selected = studio.selectedIds
                                    const group = selected.length > 1 && selected.indexOf(id) >= 0
                                    if (!group && id !== studio.selectedId)
                                        studio.select(id)
                                    if (!studio.previewTransformEditable("move"))
                                        return
                                    mode = "move"
                                    base = Qt.point(ownValue("x"), ownValue("y"))
                                    dragging = true
                                    const primary = group ? studio.selectedId : id
                                    preview.dragId = primary
                                    preview.dragOffset = Qt.point(0, 0)
                                    preview.dragGroup = group ? selected.filter(other => other !== primary) : []
                                }

                                // The resting mouse marks the layer and the handle under it.
                                function hover(px, py) {
                                    const under = preview.layerAt(px, py)
                                    preview.hoverId = under && under.clipData.id !== undefined ? String(under.clipData.id) : ""
                                    hoverHandle = handleAt(px, py)
                                }

                                function drag(mouse) {
                                    if (!dragging) {
                                        hover(mouse.x, mouse.y)
                                        return
                                    }
                                    let dx = mouse.x - pressPoint.x
                                    let dy = mouse.y - pressPoint.y
                                    if (!moved) {
                                        if (Math.abs(dx) + Math.abs(dy) < 3 / fit)
                                            return
                                        moved = true
                                    }
                                    const shift = (mouse.modifiers & Qt.ShiftModifier) !== 0
                                    const h = handles
                                    if (mode === "scale") {
                                        if (!h)
                                            return
                                        let factor = Math.hypot(mouse.x - h.centre.x, mouse.y - h.centre.y) / pressDistance
                                        factor = Math.max(0.01 / baseScale, Math.min(20 / baseScale, factor))
                                        if (shift)
                                            factor = Math.max(0.05, Math.round(baseScale * factor * 20) / 20) / baseScale
                                        preview.dragScale = factor
                                    } else if (mode === "rotate") {
                                        if (!h)
                                            return
                                        const angle = Math.atan2(mouse.y - h.centre.y, mouse.x - h.centre.x)
                                        let delta = (angle - pressAngle) * 180 / Math.PI
                                        delta = ((delta % 360) + 540) % 360 - 180
                                        if (shift)
                                            delta = Math.round((baseRotation + delta) / 15) * 15 - baseRotation
                                        preview.dragRotation = delta
                                    } else {
                                        if (shift) {
                                            if (Math.abs(dx) > Math.abs(dy))
                                                dy = 0
                                            else
                                                dx = 0
                                        }
                                        let x = Math.round(base.x + dx)
                                        let y = Math.round(base.y + dy)
                                        const snapping = (mouse.modifiers & Qt.AltModifier) === 0 && preview.dragGroup.length === 0
                                        const tolerance = 8 / fit
                                        snapX = snapping && Math.abs(x) < tolerance
                                        snapY = snapping && Math.abs(y) < tolerance
                                        if (snapX)
                                            x = 0
                                        if (snapY)
                                            y = 0
                                        preview.dragOffset = Qt.point(x - base.x, y - base.y)
                                    }
                                }

                                // Ends a drag; the project changes once, and only on commit.
                                function finish(commit) {
                                    if (!dragging)
                                        return
                                    // Copies: a point read from a property follows the property.
                                    const id = preview.dragId
                                    const offset = Qt.point(preview.dragOffset.x, preview.dragOffset.y)
                                    const factor = preview.dragScale
                                    const delta = preview.dragRotation
                                    const group = preview.dragGroup.length > 0
                                    preview.dragId = ""
                                    preview.dragOffset = Qt.point(0, 0)
                                    preview.dragScale = 1
                                    preview.dragRotation = 0
                                    preview.dragGroup = []
                                    dragging = false
                                    snapX = false
                                    snapY = false
                                    if (!commit || !moved || id !== studio.selectedId)
                                        return
                                    if (mode === "scale") {
                                        if (factor !== 1)
                                            studio.setParams({ scale: baseScale * factor })
                                    } else if (mode === "rotate") {
                                        if (delta !== 0)
                                            studio.setParams({ rotation: baseRotation + delta })
                                    } else if (offset.x !== 0 || offset.y !== 0) {
                                        if (group)
                                            studio.offsetSelected(offset.x, offset.y)
                                        else
                                            studio.setParams({ x: base.x + offset.x, y: base.y + offset.y })
                                    }
                                }

                                MouseArea {
                                    objectName: "canvasMouse"
                                    anchors.fill: parent
                                    acceptedButtons: Qt.LeftButton
                                    hoverEnabled: true
                                    preventStealing: true
                                    cursorShape: {
                                        if (canvasInput.dragging)
                                            return canvasInput.mode === "move" ? Qt.ClosedHandCursor
                                                 : canvasInput.mode === "scale" ? Qt.SizeFDiagCursor : Qt.CrossCursor
                                        if (canvasInput.hoverHandle === "scale")
                                            return Qt.SizeFDiagCursor
                                        if (canvasInput.hoverHandle === "rotate")
                                            return Qt.CrossCursor
                                        return preview.hoverId !== "" ? Qt.SizeAllCursor : Qt.ArrowCursor
                                    }
                                    onPressed: (mouse) => canvasInput.press(mouse)
                                    onPositionChanged: (mouse) => canvasInput.drag(mouse)
                                    onReleased: canvasInput.finish(true)
                                    onCanceled: canvasInput.finish(false)
                                    onEntered: {
                                        if (!canvasInput.dragging)
                                            canvasInput.hover(mouseX, mouseY)
                                    }
                                    onExited: {
                                        if (!canvasInput.dragging) {
                                            preview.hoverId = ""
                                            canvasInput.hoverHandle = ""
                                        }
                                    }
                                }

                                Rectangle {
                                    objectName: "snapGuideX"
                                    visible: canvasInput.snapX
                                    x: canvasInput.width / 2 - width / 2
                                    width: 1 / canvasInput.fit
                                    height: canvasInput.height
                                    color: "#f07ad0"
                                }
                                Rectangle {
                                    objectName: "snapGuideY"
                                    visible: canvasInput.snapY
                                    y: canvasInput.height / 2 - height / 2
                                    width: canvasInput.width
                                    height: 1 / canvasInput.fit
                                    color: "#f07ad0"
                                }

                                Item {
                                    id: transformHandles
                                    objectName: "transformHandles"
                                    anchors.fill: parent
                                    visible: canvasInput.handles !== null
                                             && !(canvasInput.dragging && canvasInput.mode === "move")

                                    readonly property var h: canvasInput.handles
                                    readonly property real unit: 1 / canvasInput.fit

                                    Rectangle {
                                        visible: transformHandles.h !== null
                                        x: transformHandles.h ? transformHandles.h.top.x : 0
                                        y: transformHandles.h ? transformHandles.h.top.y - height / 2 : 0
                                        width: transformHandles.h ? Math.hypot(transformHandles.h.knob.x - transformHandles.h.top.x,
                                                                               transformHandles.h.knob.y - transformHandles.h.top.y) : 0
                                        height: 1.5 * transformHandles.unit
                                        transformOrigin: Item.Left
                                        rotation: transformHandles.h
                                                  ? Math.atan2(transformHandles.h.knob.y - transformHandles.h.top.y,
                                                               transformHandles.h.knob.x - transformHandles.h.top.x) * 180 / Math.PI
                                                  : 0
                                        color: window.accent
                                        antialiasing: true
                                    }

                                    Repeater {
                                        model: 4
                                        delegate: Rectangle {
                                            required property int index
                                            readonly property point at: transformHandles.h ? transformHandles.h.corners[index]
                                                                                           : Qt.point(0, 0)
                                            x: at.x - width / 2
                                            y: at.y - height / 2
                                            width: 10 * transformHandles.unit
                                            height: width
                                            color: "#11151e"
                                            border.color: window.accent
                                            border.width: transformHandles.unit
                                        }
                                    }

                                    Rectangle {
                                        objectName: "rotationKnob"
                                        readonly property point at: transformHandles.h ? transformHandles.h.knob : Qt.point(0, 0)
                                        x: at.x - width / 2
                                        y: at.y - height / 2
                                        width: 12 * transformHandles.unit
                                        height: width
                                        radius: width / 2
                                        color: canvasInput.hoverHandle === "rotate"
                                               || (canvasInput.dragging && canvasInput.mode === "rotate")
                                               ? window.accent : "#11151e"
                                        border.color: window.accent
                                        border.width: transformHandles.unit
                                        antialiasing: true
                                    }
                                }

                                Rectangle {
                                    objectName: "transformLabel"
                                    readonly property point at: canvasInput.handles ? canvasInput.handles.centre : Qt.point(0, 0)
                                    visible: canvasInput.dragging && canvasInput.mode !== "move" && canvasInput.handles !== null
                                    scale: 1 / canvasInput.fit
                                    x: at.x - width / 2
                                    y: at.y - height / 2
                                    width: transformText.implicitWidth + 14
                                    height: transformText.implicitHeight + 8
                                    radius: 4
                                    color: "#d911151e"
                                    Text {
                                        id: transformText
                                        objectName: "transformText"
                                        anchors.centerIn: parent
                                        color: window.accent
                                        font.pixelSize: 12
                                        textFormat: Text.PlainText
                                        text: canvasInput.mode === "scale"
                                              ? "スケール " + (canvasInput.baseScale * preview.dragScale).toFixed(2)
                                              : "回転 " + (canvasInput.baseRotation + preview.dragRotation).toFixed(1) + "°"
                                    }
                                }

                                MaskEditor {
                                    objectName: "maskEditor"
                                    anchors.fill: parent
                                    active: inspector.maskEditing && inspector.page === 1
                                    pen: inspector.maskPen
                                    maskIndex: inspector.maskIndex
                                    scene: preview
                                    uiScale: canvasInput.fit
                                    onPenFinished: (index) => inspector.maskIndex = index
                                    onPenClosed: inspector.maskPen = false
                                }
                            }

                            Rectangle {
                                x: preview.x - 1
                                y: preview.y - 1
                                width: preview.width * preview.scale + 2
                                height: preview.height * preview.scale + 2
                                color: "transparent"
                                border.width: 1
                                border.color: "#344055"
                            }

                            MulticamView {
                                id: multicamView
                                objectName: "multicamView"
                                anchors.fill: parent
                                visible: monitor.showAngles && angles.length > 0
                            }

                            StudioButton {
                                objectName: "angleButton"
                                anchors.top: parent.top
                                anchors.right: parent.right
                                anchors.margins: 8
                                visible: !!studio.selected.multicam
                                text: monitor.showAngles ? "プログラム" : "アングル一覧"
                                onClicked: monitor.showAngles = !monitor.showAngles
                            }

                            Column {
                                objectName: "emptyProjectPanel"
                                anchors.centerIn: parent
                                spacing: 12
                                visible: studio.clips.length === 0

                                Label {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: "YOUR STORY STARTS HERE"
                                    font.pixelSize: 22
                                    font.bold: true
                                    font.letterSpacing: 2
                                }
                                Label {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: "映像、言葉、動きをひとつに。"
                                    color: "#8b94a8"
                                }
                                Row {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    spacing: 10
                                    StudioButton {
                                        objectName: "emptyImportButton"
                                        accent: true
                                        text: "素材を読み込む"
                                        onClicked: mediaDialog.open()
                                    }
                                    StudioButton {
                                        objectName: "emptyDemoButton"
                                        text: "サンプルを開く"
                                        onClicked: window.switchProject("demo")
                                    }
                                }
                            }
                        }

                        // Transport
                        RowLayout {
                            Layout.fillWidth: true
                            Layout.preferredHeight: 44
                            Layout.leftMargin: 14
                            Layout.rightMargin: 14
                            spacing: 6

                            Label {
                                objectName: "timecodeLabel"
                                text: studio.timecode(studio.frame)
                                font.family: "Consolas"
                                font.pixelSize: 15
                                color: "#dce3ef"
                            }
                            Item { Layout.fillWidth: true }
                            StudioButton { text: "|◀"; onClicked: window.stepFrame(0) }
                            StudioButton { text: "‹"; onClicked: window.stepFrame(studio.frame - 1) }
                            StudioButton {
                                objectName: "playButton"
                                text: studio.playing ? "Ⅱ" : "▶"
                                accent: studio.playing
                                onClicked: studio.togglePlayback()
                            }
                            StudioButton { text: "›"; onClicked: window.stepFrame(studio.frame + 1) }
                            StudioButton { text: "▶|"; onClicked: window.stepFrame(studio.duration - 1) }
                            Item { Layout.fillWidth: true }

                            // -60 to 0 dBFS while playing: yellow from -12 dB, red from -3 dB.
                            Rectangle {
                                objectName: "levelMeter"
                                Layout.preferredWidth: 90
                                Layout.preferredHeight: 8
                                radius: 2
                                color: "#1b2030"
                                Rectangle {
                                    width: parent.width * Math.max(0, Math.min(1, studio.audioLevel))
                                    height: parent.height
                                    radius: 2
                                    color: studio.audioLevel > 0.95 ? "#e05a5a" : studio.audioLevel > 0.8 ? "#e2c38e" : window.accent
                                    Behavior on width { NumberAnimation { duration: 60 } }
                                }
                                Rectangle {
                                    x: parent.width * 0.8
                                    width: 1
                                    height: parent.height
                                    color: "#5b6478"
                                }
                            }
                            ComboBox {
                                id: qualityBox
                                objectName: "qualityBox"
                                Layout.preferredWidth: 86
                                model: ["フル", "1/2", "1/4"]
                                currentIndex: 1
                                focusPolicy: Qt.NoFocus
                            }
                        }

                        // Tools
                        RowLayout {
                            Layout.fillWidth: true
                            Layout.preferredHeight: 44
                            Layout.leftMargin: 14
                            Layout.rightMargin: 14
                            spacing: 6

                            StudioButton {
                                text: "＋ テロップ"
                                onClicked: {
                                    studio.addText()
                                    window.showPage(2)
                                }
                            }
                            StudioButton {
                                text: "＋ シェイプ"
                                onClicked: {
                                    studio.addShape()
                                    window.showPage(2)
                                }
                            }
                            StudioButton {
                                text: "＋ 調整レイヤー"
                                hint: "下の映像全体に色・効果をまとめて適用します"
                                onClicked: {
                                    studio.addAdjustmentLayer()
                                    window.showPage(1)
                                }
                            }
                            StudioButton {
                                objectName: "toolUndoButton"
                                text: "↶"
                                hint: "元に戻す"
                                enabled: studio.canUndo
                                onClicked: studio.undo()
                            }
                            StudioButton {
                                objectName: "toolRedoButton"
                                text: "↷"
                                hint: "やり直す"
                                enabled: studio.canRedo
                                onClicked: studio.redo()
                            }
                            Item { Layout.fillWidth: true }
                            Label {
                                objectName: "durationLabel"
                                text: studio.duration + " frames"
                                color: "#8b94a8"
                                font.pixelSize: 11
                            }
                        }
                    }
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
