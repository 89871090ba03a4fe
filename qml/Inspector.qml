import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Dialogs
import Qt.labs.platform as Platform
import "Helpers.js" as Helpers

// The panel beside the monitor that edits the primary selected clip on four
// pages: transform, time, sound and transitions; colour and effects; text,
// shape and particles; keyframes. Every value is read from "studio" and every
// change goes through one of its invokables; only real changes are written.
Rectangle {
    id: inspector

    color: "#131823"

    property var clipInfo: studio.selected
    // 0 transform, 1 colour and effects, 2 text, shape and particles, 3 keys.
    property int page: 0
    readonly property bool expressionEditing: expressionDialog.visible || timeRemapDialog.visible
    property alias maskEditing: maskPanel.editing
    property alias maskPen: maskPanel.pen
    property alias maskIndex: maskPanel.maskIndex
    // The parameter of the key page.
    property string keyParam: "opacity"
    readonly property var keys: clipInfo && clipInfo.keyframes && Array.isArray(clipInfo.keyframes[keyParam])
                                ? clipInfo.keyframes[keyParam] : []

    readonly property string kind: clipInfo && clipInfo.type ? String(clipInfo.type) : ""
    readonly property string clipId: clipInfo && clipInfo.id !== undefined ? String(clipInfo.id) : ""
    readonly property bool hasClip: studio.selectedId !== "" && clipId !== ""
    readonly property bool isVisual: kind !== "" && kind !== "audio"
    readonly property bool isMedia: kind === "video" || kind === "audio"
    readonly property bool isLayer: isVisual && kind !== "adjustment"
    readonly property real fps: Math.max(0.001, studio.fps)
    // The clips a video or image clip can take its colours from.
    readonly property var matchCandidates: {
        void studio.revision
        return studio.clips.filter(clip => (clip.type === "video" || clip.type === "image")
                                           && String(clip.id) !== inspector.clipId)
    }

    readonly property var transitionTypes: [
        ["none", "なし"], ["dissolve", "クロスフェード"], ["dip", "暗転"], ["wipe", "ワイプ"], ["slide", "スライド"],
        ["zoom", "ズーム"], ["blur", "ぼかし"], ["wipeUp", "ワイプ（上下）"], ["slideUp", "スライド（下から）"],
        ["slideDown", "スライド（上から）"], ["slideRight", "スライド（左から）"], ["iris", "円形"], ["clock", "時計"],
        ["spin", "回転"], ["whip", "ホイップ"], ["crossZoom", "クロスズーム"], ["glitch", "グリッチ"], ["flash", "フラッシュ"]]
    readonly property var textAnimations: [
        ["none", "なし"], ["fade", "フェード"], ["slideUp", "下から"], ["pop", "ポップ"], ["typewriter", "タイプライター"],
        ["charFade", "1文字ずつ"], ["charRise", "1文字ずつ下から"], ["charPop", "1文字ずつポップ"],
        ["charDrop", "1文字ずつ上から"], ["wipe", "ワイプ"]]
    readonly property var blendModes: [
        ["normal", "通常"], ["multiply", "乗算"], ["screen", "スクリーン"], ["overlay", "オーバーレイ"],
        ["softLight", "ソフトライト"], ["hardLight", "ハードライト"], ["darken", "比較（暗）"], ["lighten", "比較（明）"],
        ["colorDodge", "覆い焼きカラー"], ["colorBurn", "焼き込みカラー"], ["add", "加算"], ["subtract", "減算"],
        ["difference", "差の絶対値"], ["exclusion", "除外"]]
    readonly property var easings: [
        ["linear", "直線"], ["easeIn", "ゆっくり始まる"], ["easeOut", "ゆっくり止まる"], ["easeInOut", "ゆっくり始まり止まる"],
        ["hold", "停止（次まで保持）"], ["easeInCubic", "強くゆっくり始まる"], ["easeOutCubic", "強くゆっくり止まる"],
        ["easeInOutCubic", "強く始まり止まる"], ["back", "行き過ぎて戻る"], ["elastic", "弾む（ゴム）"], ["bounce", "バウンド"],
        ["bezier", "ベジェ（グラフで編集）"]]

    function value(key, fallback) {
        return clipInfo && clipInfo[key] !== undefined && clipInfo[key] !== null ? clipInfo[key] : fallback
    }

    // The colour dialog edits one key of the selected clip at a time.
    function chooseColour(key, fallback) {
        colourDialog.key = key
        colourDialog.selectedColor = String(value(key, fallback))
        colourDialog.open()
    }

    // ------------------------------------------------------------ pieces
    component Heading: Label {
        topPadding: 8
        color: "#74859f"
        font.pixelSize: 9
        font.letterSpacing: 1.8
    }
    component Note: Label {
        width: parent ? parent.width : 100
        wrapMode: Text.Wrap
        color: "#8797b1"
        font.pixelSize: 10
    }
    component Rule: Rectangle {
        width: parent ? parent.width : 0
        height: 1
        color: "#232a39"
    }
    // A swatch of a colour key and the button that opens the colour dialog.
    component ColourButton: Row {
        property string key: ""
        property string fallback: "#ffffff"
        property string label: "色を選択"
        spacing: 6
        Rectangle {
            width: 24
            height: 24
            radius: 4
            color: String(inspector.value(parent.key, parent.fallback))
            border.color: "#3a4254"
        }
        StudioButton {
            objectName: "colour_" + parent.key
            implicitHeight: 26
            text: parent.label
            onClicked: inspector.chooseColour(parent.key, parent.fallback)
        }
    }
    // A sound clean-up slider: written on release when it differs from the clip.
    component CleanupRow: RowLayout {
        id: cleanup
        property string label: ""
        property string key: ""
        property real from: 0
        property real to: 1
        property real step: 0.05
        property bool gate: false
        readonly property real stored: Helpers.toNumber(inspector.value(key, 0), 0)
        width: parent ? parent.width : 100
        spacing: 6
        Label {
            Layout.preferredWidth: 65
            color: "#aeb5c7"
            font.pixelSize: 11
            text: cleanup.label
        }
        Slider {
            id: cleanupSlider
            objectName: "cleanup_" + cleanup.key
            Layout.fillWidth: true
            from: cleanup.from
            to: cleanup.to
            stepSize: cleanup.step
            value: cleanup.stored
            onPressedChanged: {
                if (pressed)
                    return
                const number = value
                value = Qt.binding(() => cleanup.stored)
                if (number !== cleanup.stored)
                    studio.setProperty(cleanup.key, number)
            }
        }
        Label {
            objectName: "cleanupValue"
            Layout.preferredWidth: 44
            font.pixelSize: 11
            text: cleanup.gate ? (cleanupSlider.value < -1 ? Math.round(cleanupSlider.value) + "dB" : "OFF")
                               : (cleanupSlider.value > 0 ? Math.round(cleanupSlider.value * 100) + "%" : "OFF")
        }
    }
    // The transition of one edge: its type and its length in seconds.
    component TransitionRow: RowLayout {
        id: edgeRow
        property string edge: "in"
        property string label: ""
        readonly property var record: inspector.value(edge === "in" ? "transitionIn" : "transitionOut", null)
        readonly property string type: record && record.type ? String(record.type) : "none"
        readonly property string shown: record
            ? (Helpers.toNumber(record.frames, 0) * (type === "dip" ? 2 : 1) / inspector.fps).toFixed(2) : "0.50"
        width: parent ? parent.width : 100
        spacing: 6
        Label {
            Layout.preferredWidth: 44
            color: "#aeb5c7"
            font.pixelSize: 11
            text: edgeRow.label
        }
        Choice {
            objectName: "transitionType_" + edgeRow.edge
            Layout.fillWidth: true
            entries: inspector.transitionTypes
            current: edgeRow.type
            onChosen: (id) => {
                const seconds = Number(secondsField.text)
                studio.setTransition(inspector.clipId, edgeRow.edge, id,
                                     isFinite(seconds) && seconds !== 0 ? seconds : 0.5)
            }
        }
        TextField {
            id: secondsField
            objectName: "transitionSeconds_" + edgeRow.edge
            Layout.preferredWidth: 52
            selectByMouse: true
            font.pixelSize: 11
            text: edgeRow.shown
            onEditingFinished: {
                const seconds = Number(text.trim())
                text = Qt.binding(() => edgeRow.shown)
                if (edgeRow.record && isFinite(seconds) && seconds > 0
                        && Math.abs(seconds - Number(edgeRow.shown)) > 0.005)
                    studio.setTransition(inspector.clipId, edgeRow.edge, edgeRow.type, seconds)
            }
        }
        Label {
            text: "秒"
            font.pixelSize: 11
        }
    }

    // ------------------------------------------------------------ layout
    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 10
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            Label {
                text: "インスペクター"
                font.pixelSize: 12
                font.bold: true
            }
            Item { Layout.fillWidth: true }
            Label {
                objectName: "clipTypeLabel"
                text: inspector.kind.toUpperCase()
                color: "#8ee2cb"
                font.pixelSize: 10
                font.letterSpacing: 1.2
            }
        }
        TextField {
            id: nameField
            objectName: "nameField"
            Layout.fillWidth: true
            enabled: inspector.hasClip
            selectByMouse: true
            placeholderText: "クリップを選択"
        }
        ClipTextSync {
            target: nameField
            field: "name"
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 4
            Repeater {
                model: ["変形", "エフェクト", "文字", "キー"]
                delegate: StudioButton {
                    required property var modelData
                    required property int index
                    objectName: "pageButton_" + index
                    Layout.fillWidth: true
                    text: modelData
                    checked: inspector.page === index
                    onClicked: inspector.page = index
                }
            }
        }

        ScrollView {
            id: scroll
            objectName: "inspectorScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            enabled: inspector.hasClip
            clip: true
            contentWidth: availableWidth

            Column {
                width: scroll.availableWidth
                spacing: 8

                // ---------------------------------------------------- page 0
                Column {
                    objectName: "transformPage"
                    visible: inspector.page === 0
                    width: parent.width
                    spacing: 6

                    Heading { text: "TRANSFORM" }
                    Row {
                        spacing: 6
                        StudioButton {
                            objectName: "timeRemapButton"
                            visible: inspector.isMedia
                            text: "時間カーブ…"
                            onClicked: timeRemapDialog.showForSelection()
                        }
                        StudioButton {
                            objectName: "expressionButton"
                            visible: inspector.isVisual
                            text: "数式でアニメーション…"
                            onClicked: expressionDialog.showForSelection()
                        }
                    }
                    Note {
                        visible: inspector.value("expressions", undefined) !== undefined
                        text: "数式を適用中。数値欄は数式へ渡す元の値です。"
                    }
                    ParentingPanel {
                        objectName: "parentingPanel"
                        visible: inspector.isLayer
                        width: parent.width
                    }
                    Note {
                        visible: inspector.value("parentBinding", undefined) !== undefined
                        text: "親子付け中。数値欄で元の動きを編集します。"
                    }
                    Param { objectName: "param_x"; width: parent.width; label: "位置 X"; keyName: "x"; minimum: -1920; maximum: 1920; step: 1; decimals: 0 }
                    Param { objectName: "param_y"; width: parent.width; label: "位置 Y"; keyName: "y"; minimum: -1080; maximum: 1080; step: 1; decimals: 0 }
                    Param { objectName: "param_scale"; width: parent.width; label: "スケール"; keyName: "scale"; minimum: 0.01; maximum: 3 }
                    Param { objectName: "param_rotation"; width: parent.width; label: "回転"; keyName: "rotation"; minimum: -180; maximum: 180; step: 1; decimals: 0 }
                    Param { objectName: "param_rotationX"; width: parent.width; visible: inspector.isLayer; label: "3D回転 X"; keyName: "rotationX"; minimum: -180; maximum: 180; step: 1 }
                    Param { objectName: "param_rotationY"; width: parent.width; visible: inspector.isLayer; label: "3D回転 Y"; keyName: "rotationY"; minimum: -180; maximum: 180; step: 1 }
                    Param { objectName: "param_opacity"; width: parent.width; label: "不透明度"; keyName: "opacity" }
                    RowLayout {
                        visible: inspector.isLayer
                        width: parent.width
                        Label { Layout.preferredWidth: 65; text: "描画モード"; color: "#aeb5c7"; font.pixelSize: 11 }
                        Choice {
                            objectName: "blendModeChoice"
                            Layout.fillWidth: true
                            entries: inspector.blendModes
                            current: String(inspector.value("blendMode", "normal"))
                            onChosen: (id) => studio.setProperty("blendMode", id)
                        }
                    }

                    Heading { text: "TIME / AUDIO" }
                    RowLayout {
                        width: parent.width
                        Label { Layout.preferredWidth: 65; text: "再生速度"; color: "#aeb5c7"; font.pixelSize: 11 }
                        Choice {
                            objectName: "speedChoice"
                            Layout.fillWidth: true
                            enabled: inspector.value("timeRemap", undefined) === undefined
                            entries: [[0.25, "0.25 ×"], [0.5, "0.5 ×"], [1, "1 ×"], [1.5, "1.5 ×"], [2, "2 ×"], [4, "4 ×"]]
                            current: Helpers.toNumber(inspector.value("speed", 1), 1)
                            displayText: Helpers.toNumber(inspector.value("speed", 1), 1) + " ×"
                            onChosen: (id) => studio.setProperty("speed", id)
                        }
                    }
                    Param { objectName: "param_volume"; width: parent.width; label: "音量"; keyName: "volume" }
                    Column {
                        visible: inspector.isMedia
                        width: parent.width
                        spacing: 6
                        Label { text: "EQ（dB）"; color: "#aeb5c7"; font.pixelSize: 11 }
                        Param { objectName: "param_eqLow"; width: parent.width; label: "低域"; keyName: "eqLow"; minimum: -24; maximum: 24; step: 0.5; decimals: 1; animated: false }
                        Param { objectName: "param_eqMid"; width: parent.width; label: "中域"; keyName: "eqMid"; minimum: -24; maximum: 24; step: 0.5; decimals: 1; animated: false }
                        Param { objectName: "param_eqHigh"; width: parent.width; label: "高域"; keyName: "eqHigh"; minimum: -24; maximum: 24; step: 0.5; decimals: 1; animated: false }
                        Label { text: "コンプレッサー"; color: "#aeb5c7"; font.pixelSize: 11 }
                        Param { objectName: "param_compThreshold"; width: parent.width; label: "しきい値"; keyName: "compThreshold"; minimum: -60; maximum: 0; step: 1; decimals: 0; animated: false }
                        Param { objectName: "param_compRatio"; width: parent.width; label: "比率"; keyName: "compRatio"; minimum: 1; maximum: 20; step: 0.5; decimals: 1; animated: false }
                        Note { text: "しきい値より大きい音を比率に応じて抑えます（比率1で無効）。EQ・コンプレッサーは音声プレビューと書き出しに反映します。" }
                    }
                    CheckBox {
                        id: muteBox
                        objectName: "clipMute"
                        focusPolicy: Qt.NoFocus
                        text: "このクリップをミュート"
                        checked: inspector.value("muted", false) === true
                        onClicked: {
                            const wanted = checked
                            checked = Qt.binding(() => inspector.value("muted", false) === true)
                            studio.setProperty("muted", wanted)
                        }
                    }
                    Column {
                        visible: inspector.isMedia
                        width: parent.width
                        spacing: 4
                        CleanupRow { label: "ノイズ除去"; key: "denoise" }
                        CleanupRow { label: "声の強調"; key: "voiceEnhance" }
                        CleanupRow { label: "ディエッサー"; key: "deesser" }
                        CleanupRow { label: "ゲート"; key: "gateThreshold"; from: -80; to: 0; step: 1; gate: true }
                        Note { text: "ノイズ除去は書き出し時に適用されます（エアコン・ホワイトノイズなど）。音量の自動調整は書き出し画面で選べます。" }
                    }

                    Heading { text: "TRANSITION" }
                    TransitionRow { edge: "in"; label: "始まり" }
                    TransitionRow { edge: "out"; label: "終わり" }
                    Label {
                        objectName: "clipTimes"
                        font.pixelSize: 11
                        color: "#aeb5c7"
                        text: "開始  " + studio.timecode(Helpers.toNumber(inspector.value("start", 0), 0))
                              + "\n長さ  " + studio.timecode(Helpers.toNumber(inspector.value("duration", 0), 0))
                    }
                    Row {
                        spacing: 6
                        StudioButton {
                            objectName: "makeCompositionButton"
                            text: "コンポジションに変換"
                            hint: "選択したクリップを入れ子の合成にします"
                            onClicked: studio.makeComposition()
                        }
                        StudioButton {
                            objectName: "openCompositionButton"
                            visible: inspector.kind === "composition"
                            text: "コンポジションを開く"
                            onClicked: studio.openComposition(String(inspector.value("compositionId", "")))
                        }
                    }
                }

                // ---------------------------------------------------- page 1
                Column {
                    objectName: "effectsPage"
                    visible: inspector.page === 1
                    width: parent.width
                    spacing: 6

                    ChromaKeyControls {
                        objectName: "chromaKeyControls"
                        visible: inspector.isVisual
                        width: parent.width
                        clipInfo: inspector.clipInfo
                    }
                    Heading { text: "COLOR" }
                    Param { objectName: "param_exposure"; width: parent.width; label: "露出"; keyName: "exposure"; minimum: -3; maximum: 3; step: 0.05 }
                    Param { objectName: "param_contrast"; width: parent.width; label: "コントラスト"; keyName: "contrast"; minimum: 0; maximum: 2 }
                    Param { objectName: "param_saturation"; width: parent.width; label: "彩度"; keyName: "saturation"; minimum: 0; maximum: 2 }
                    Param { objectName: "param_temperature"; width: parent.width; label: "色温度"; keyName: "temperature"; minimum: -2; maximum: 2; step: 0.05 }
                    Rule { visible: inspector.isVisual }
                    ColorWheels {
                        objectName: "colorWheels"
                        visible: inspector.isVisual
                        width: parent.width
                    }
                    Rule { visible: inspector.isLayer }
                    MaskPanel {
                        id: maskPanel
                        objectName: "maskPanel"
                        visible: inspector.isLayer
                        width: parent.width
                    }
                    Rule { visible: inspector.isVisual }
                    CurvesEditor {
                        objectName: "curvesEditor"
                        visible: inspector.isVisual
                        width: parent.width
                        clipInfo: inspector.clipInfo
                    }
                    Rule { visible: inspector.isVisual }
                    EffectStack {
                        objectName: "effectStack"
                        visible: inspector.isVisual
                        width: parent.width
                        clipInfo: inspector.clipInfo
                    }
                    Rule { visible: inspector.isLayer }
                    PluginPanel {
                        objectName: "pluginPanel"
                        visible: inspector.isLayer
                        width: parent.width
                        clipInfo: inspector.clipInfo
                    }

                    Heading { text: "GPU EFFECTS" }
                    Param { objectName: "param_blur"; width: parent.width; label: "ぼかし"; keyName: "blur"; minimum: 0; maximum: 40; step: 0.5; decimals: 1 }
                    Param { objectName: "param_glow"; width: parent.width; label: "グロー"; keyName: "glow"; minimum: 0; maximum: 3; step: 0.05 }
                    Param { objectName: "param_vignette"; width: parent.width; label: "周辺減光"; keyName: "vignette" }
                    Param { objectName: "param_invert"; width: parent.width; label: "色反転"; keyName: "invert" }
                    RowLayout {
                        width: parent.width
                        Label { Layout.preferredWidth: 65; text: "マスク"; color: "#aeb5c7"; font.pixelSize: 11 }
                        Choice {
                            objectName: "maskChoice"
                            Layout.fillWidth: true
                            entries: [[0, "なし"], [1, "円形"], [2, "矩形"]]
                            current: {
                                void studio.revision
                                void studio.frame
                                void studio.selectedId
                                return Math.round(studio.evaluated("mask"))
                            }
                            onChosen: (id) => studio.setParam("mask", id)
                        }
                    }
                    Param { objectName: "param_feather"; width: parent.width; label: "境界ぼかし"; keyName: "feather" }

                    Column {
                        visible: inspector.isVisual
                        width: parent.width
                        spacing: 6
                        Heading { text: "LUT / COLOR MATCH" }
                        RowLayout {
                            width: parent.width
                            Label { Layout.preferredWidth: 65; text: "LUT"; color: "#aeb5c7"; font.pixelSize: 11 }
                            Choice {
                                objectName: "lutChoice"
                                Layout.fillWidth: true
                                entries: [["", "なし"]].concat(studio.luts.map(lut => [String(lut.id), String(lut.name)]))
                                current: String(inspector.value("lutId", ""))
                                onChosen: (id) => studio.setProperty("lutId", id)
                            }
                            StudioButton {
                                objectName: "lutImportButton"
                                text: "読込…"
                                onClicked: lutFileDialog.open()
                            }
                        }
                        Param {
                            objectName: "param_lutMix"
                            width: parent.width
                            visible: inspector.value("lutId", "") !== ""
                            label: "LUTの強さ"
                            keyName: "lutMix"
                        }
                        Column {
                            visible: inspector.kind === "video" || inspector.kind === "image"
                            width: parent.width
                            spacing: 6
                            property int chosenIndex: 0
                            id: matchColumn
                            RowLayout {
                                width: parent.width
                                Label { Layout.preferredWidth: 65; text: "色合わせ"; color: "#aeb5c7"; font.pixelSize: 11 }
                                Choice {
                                    objectName: "matchChoice"
                                    Layout.fillWidth: true
                                    enabled: inspector.matchCandidates.length > 0
                                    entries: inspector.matchCandidates.length > 0
                                             ? inspector.matchCandidates.map((clip, i) => [i, String(clip.name || "")])
                                             : [[0, "基準のクリップがありません"]]
                                    current: matchColumn.chosenIndex
                                    onChosen: (id) => matchColumn.chosenIndex = id
                                }
                                StudioButton {
                                    objectName: "matchButton"
                                    text: "合わせる"
                                    hint: "選んだクリップの色味（明るさ・色の偏り）にこのクリップを合わせます"
                                    enabled: inspector.matchCandidates.length > 0
                                    onClicked: {
                                        const candidates = inspector.matchCandidates
                                        const reference = candidates[Math.min(matchColumn.chosenIndex, candidates.length - 1)]
                                        studio.colorMatch(inspector.clipId, String(reference.id))
                                    }
                                }
                            }
                            StudioButton {
                                objectName: "clearMatchButton"
                                visible: inspector.value("colorMatch", undefined) !== undefined
                                text: "色合わせを解除"
                                onClicked: studio.clearColorMatch(inspector.clipId)
                            }
                        }
                    }

                    Column {
                        visible: inspector.kind === "video"
                        width: parent.width
                        spacing: 6
                        Heading { text: "BACKGROUND REMOVAL" }
                        StudioButton {
                            objectName: "matteButton"
                            visible: inspector.value("matteId", "") === ""
                            enabled: !tracking.busy
                            text: tracking.busy ? "解析中…" : "背景を切り抜く（人物を解析）"
                            hint: "AIで人物の形を解析し、背景を透明にします（クリップ全体・10分まで）"
                            onClicked: studio.requestMatte(inspector.clipId)
                        }
                        RowLayout {
                            visible: inspector.value("matteId", "") !== ""
                            width: parent.width
                            Choice {
                                objectName: "matteModeChoice"
                                Layout.fillWidth: true
                                entries: [["person", "人物だけ残す"], ["background", "背景だけ残す"]]
                                current: String(inspector.value("matteMode", "person"))
                                onChosen: (id) => studio.setProperty("matteMode", id)
                            }
                            StudioButton {
                                objectName: "clearMatteButton"
                                text: "解除"
                                onClicked: studio.clearMatte(inspector.clipId)
                            }
                        }
                        Note { text: "下のトラックに背景の画像・動画を置くと、人物を合成できます。" }
                    }

                    StudioButton {
                        objectName: "resetEffectsButton"
                        text: "変形・エフェクトをリセット"
                        onClicked: studio.applyPreset("reset")
                    }
                }

                // ---------------------------------------------------- page 2
                Column {
                    objectName: "textPage"
                    visible: inspector.page === 2
                    width: parent.width
                    spacing: 6

                    Column {
                        visible: inspector.kind === "particles"
                        width: parent.width
                        spacing: 6
                        Heading { text: "PARTICLES" }
                        RowLayout {
                            width: parent.width
                            Label { Layout.preferredWidth: 65; text: "種類"; color: "#aeb5c7"; font.pixelSize: 11 }
                            Choice {
                                objectName: "particleStyleChoice"
                                Layout.fillWidth: true
                                entries: [["snow", "雪"], ["sparkle", "きらめき"], ["confetti", "紙吹雪"], ["bubbles", "泡"],
                                          ["bokeh", "ぼけ光"]]
                                current: String(inspector.value("particleStyle", "snow"))
                                onChosen: (id) => studio.setProperty("particleStyle", id)
                            }
                        }
                        Param { objectName: "param_particleDensity"; width: parent.width; label: "量"; keyName: "particleDensity" }
                        Param { objectName: "param_particleSize"; width: parent.width; label: "大きさ"; keyName: "particleSize"; minimum: 0.1; maximum: 5; step: 0.05 }
                        Param { objectName: "param_particleSpeed"; width: parent.width; label: "速さ"; keyName: "particleSpeed"; minimum: 0; maximum: 5; step: 0.05 }
                        ColourButton { key: "color" }
                        Note { text: "紙吹雪は色が自動で変わります。エフェクト・描画モード・マスクも使えます。" }
                    }

                    Heading {
                        visible: inspector.kind !== "particles"
                        text: inspector.kind === "shape" ? "SHAPE" : "TYPOGRAPHY"
                    }

                    Column {
                        visible: inspector.kind === "text"
                        width: parent.width
                        spacing: 6
                        TextArea {
                            id: textArea
                            objectName: "textArea"
                            width: parent.width
                            height: Math.max(70, implicitHeight)
                            wrapMode: TextEdit.Wrap
                            selectByMouse: true
                            font.pixelSize: 12
                            background: Rectangle { color: "#101520"; border.color: "#303443"; radius: 4 }
                        }
                        ClipTextSync {
                            target: textArea
                            field: "text"
                        }
                        TextField {
                            id: fontField
                            objectName: "fontField"
                            width: parent.width
                            selectByMouse: true
                            font.pixelSize: 11
                        }
                        ClipTextSync {
                            target: fontField
                            field: "font"
                            fallback: "Yu Gothic UI"
                        }
                        Row {
                            spacing: 10
                            CheckBox {
                                objectName: "boldBox"
                                focusPolicy: Qt.NoFocus
                                text: "太字"
                                checked: inspector.value("bold", true) === true
                                onClicked: {
                                    const wanted = checked
                                    checked = Qt.binding(() => inspector.value("bold", true) === true)
                                    studio.setProperty("bold", wanted)
                                }
                            }
                            CheckBox {
                                objectName: "italicBox"
                                focusPolicy: Qt.NoFocus
                                text: "斜体"
                                checked: inspector.value("italic", false) === true
                                onClicked: {
                                    const wanted = checked
                                    checked = Qt.binding(() => inspector.value("italic", false) === true)
                                    studio.setProperty("italic", wanted)
                                }
                            }
                        }
                        Param { objectName: "param_fontSize"; width: parent.width; label: "文字サイズ"; keyName: "fontSize"; minimum: 8; maximum: 300; step: 1; decimals: 0 }
                        Param { objectName: "param_tracking"; width: parent.width; label: "文字間隔"; keyName: "tracking"; minimum: -10; maximum: 40; step: 0.5; decimals: 1 }
                        Param { objectName: "param_outline"; width: parent.width; label: "縁取り"; keyName: "outline"; minimum: 0; maximum: 20; step: 0.5; decimals: 1 }
                    }

                    Column {
                        visible: inspector.kind === "shape"
                        width: parent.width
                        spacing: 6
                        Param { objectName: "param_radius"; width: parent.width; label: "角丸"; keyName: "radius"; minimum: 0; maximum: 500; step: 1; decimals: 0 }
                        RowLayout {
                            width: parent.width
                            Label { text: "幅 × 高さ"; color: "#aeb5c7"; font.pixelSize: 11 }
                            SpinBox {
                                objectName: "shapeWidthBox"
                                from: 20
                                to: 4096
                                editable: true
                                value: Helpers.toNumber(inspector.value("shapeWidth", 800), 800)
                                onValueModified: studio.setProperty("shapeWidth", value)
                            }
                            SpinBox {
                                objectName: "shapeHeightBox"
                                from: 20
                                to: 4096
                                editable: true
                                value: Helpers.toNumber(inspector.value("shapeHeight", 360), 360)
                                onValueModified: studio.setProperty("shapeHeight", value)
                            }
                        }
                    }

                    Column {
                        visible: inspector.kind === "text" || inspector.kind === "shape"
                        width: parent.width
                        spacing: 6
                        ColourButton { key: "color" }
                        ColourButton {
                            visible: inspector.kind === "text"
                            key: "outlineColor"
                            fallback: "#151520"
                            label: "輪郭の色"
                        }
                        RowLayout {
                            visible: inspector.kind === "text"
                            width: parent.width
                            Choice {
                                objectName: "alignChoice"
                                Layout.fillWidth: true
                                entries: [[0, "左揃え"], [1, "中央揃え"], [2, "右揃え"]]
                                current: Helpers.toNumber(inspector.value("textAlign", 1), 1)
                                onChosen: (id) => studio.setProperty("textAlign", id)
                            }
                        }
                    }

                    Column {
                        id: styleColumn
                        visible: inspector.kind === "text"
                        width: parent.width
                        spacing: 6
                        property int templateIndex: 0
                        property string scope: "selected"
                        readonly property var templates: studio.textTemplates
                        readonly property var template: templates.length > 0
                                                        ? templates[Math.min(templateIndex, templates.length - 1)] : null

                        Heading { text: "STYLE / TEMPLATE" }
                        RowLayout {
                            width: parent.width
                            Choice {
                                objectName: "templateChoice"
                                Layout.fillWidth: true
                                entries: styleColumn.templates.map((template, i) => [i, String(template.name || "")])
                                current: styleColumn.templateIndex
                                onChosen: (id) => styleColumn.templateIndex = id
                            }
                            StudioButton {
                                objectName: "removeTemplateButton"
                                visible: !!styleColumn.template && styleColumn.template.builtin !== true
                                text: "×"
                                hint: "このテンプレートを削除"
                                onClicked: studio.removeTextTemplate(String(styleColumn.template.name))
                            }
                        }
                        RowLayout {
                            width: parent.width
                            Choice {
                                objectName: "scopeChoice"
                                Layout.fillWidth: true
                                entries: [["selected", "選択中のテロップ"], ["track", "同じトラックのテロップ"], ["all", "すべてのテロップ"]]
                                current: styleColumn.scope
                                onChosen: (id) => styleColumn.scope = id
                            }
                            StudioButton {
                                objectName: "applyTemplateButton"
                                accent: true
                                text: "適用"
                                enabled: !!styleColumn.template
                                onClicked: studio.applyTextStyle(styleColumn.template, styleColumn.scope)
                            }
                        }
                        RowLayout {
                            width: parent.width
                            TextField {
                                id: templateName
                                objectName: "templateNameField"
                                Layout.fillWidth: true
                                selectByMouse: true
                                font.pixelSize: 11
                                placeholderText: "テンプレート名"
                            }
                            StudioButton {
                                objectName: "saveTemplateButton"
                                text: "現在のスタイルを保存"
                                enabled: templateName.text.trim() !== ""
                                onClicked: {
                                    if (studio.saveTextTemplate(templateName.text))
                                        templateName.text = ""
                                }
                            }
                        }
                        Param { objectName: "param_outline2"; width: parent.width; label: "外側の縁"; keyName: "outline2"; minimum: 0; maximum: 40; step: 0.5; decimals: 1 }
                        Param { objectName: "param_shadow"; width: parent.width; label: "影"; keyName: "shadow" }
                        Param { objectName: "param_shadowDistance"; width: parent.width; label: "影の距離"; keyName: "shadowDistance"; minimum: 0; maximum: 80; step: 1; decimals: 0 }
                        Param { objectName: "param_shadowBlur"; width: parent.width; label: "影のぼかし"; keyName: "shadowBlur"; minimum: 0; maximum: 40; step: 0.5; decimals: 1 }
                        Param { objectName: "param_plate"; width: parent.width; label: "座布団"; keyName: "plate" }
                        Param { objectName: "param_platePadding"; width: parent.width; label: "座布団の余白"; keyName: "platePadding"; minimum: 0; maximum: 200; step: 1; decimals: 0 }
                        Grid {
                            columns: 2
                            spacing: 6
                            ColourButton { key: "outline2Color"; fallback: "#ffffff"; label: "外側の縁の色" }
                            ColourButton { key: "shadowColor"; fallback: "#000000"; label: "影の色" }
                            ColourButton { key: "plateColor"; fallback: "#000000"; label: "座布団の色" }
                        }

                        Heading { text: "TEXT ANIMATION" }
                        Column {
                            id: animationColumn
                            width: parent.width
                            spacing: 6
                            readonly property var stored: inspector.value("textAnimation", null)
                            readonly property var record: stored && typeof stored === "object" ? stored
                                : ({ "in": "none", "out": "none", frames: Math.round(inspector.fps * 0.5) })
                            readonly property string inType: String(record["in"] || "none")
                            readonly property string outType: String(record["out"] || "none")
                            readonly property string shown: (Helpers.toNumber(record.frames, 0) / inspector.fps).toFixed(2)

                            function length() {
                                const seconds = Number(lengthField.text)
                                return isFinite(seconds) && seconds !== 0 ? seconds : 0.5
                            }

                            RowLayout {
                                width: parent.width
                                Label { Layout.preferredWidth: 44; text: "登場"; color: "#aeb5c7"; font.pixelSize: 11 }
                                Choice {
                                    objectName: "textInChoice"
                                    Layout.fillWidth: true
                                    entries: inspector.textAnimations
                                    current: animationColumn.inType
                                    onChosen: (id) => studio.setTextAnimation(inspector.clipId, id, animationColumn.outType,
                                                                               animationColumn.length())
                                }
                            }
                            RowLayout {
                                width: parent.width
                                Label { Layout.preferredWidth: 44; text: "退場"; color: "#aeb5c7"; font.pixelSize: 11 }
                                Choice {
                                    objectName: "textOutChoice"
                                    Layout.fillWidth: true
                                    entries: inspector.textAnimations
                                    current: animationColumn.outType
                                    onChosen: (id) => studio.setTextAnimation(inspector.clipId, animationColumn.inType, id,
                                                                               animationColumn.length())
                                }
                            }
                            RowLayout {
                                width: parent.width
                                Label { text: "表示中の動き"; color: "#aeb5c7"; font.pixelSize: 11 }
                                Choice {
                                    objectName: "textLoopChoice"
                                    Layout.fillWidth: true
                                    entries: [["none", "なし"], ["wave", "ウェーブ（波打つ）"], ["shake", "揺れ"]]
                                    current: String(inspector.value("textLoop", "none"))
                                    onChosen: (id) => studio.setProperty("textLoop", id)
                                }
                            }
                            RowLayout {
                                width: parent.width
                                Label { text: "アニメーションの長さ"; color: "#aeb5c7"; font.pixelSize: 11 }
                                TextField {
                                    id: lengthField
                                    objectName: "textAnimationLength"
                                    Layout.preferredWidth: 52
                                    selectByMouse: true
                                    font.pixelSize: 11
                                    text: animationColumn.shown
                                    onEditingFinished: {
                                        const seconds = Number(text.trim())
                                        text = Qt.binding(() => animationColumn.shown)
                                        if (animationColumn.stored && isFinite(seconds) && seconds > 0
                                                && Math.abs(seconds - Number(animationColumn.shown)) > 0.005)
                                            studio.setTextAnimation(inspector.clipId, animationColumn.inType,
                                                                    animationColumn.outType, seconds)
                                    }
                                }
                                Label { text: "秒"; font.pixelSize: 11 }
                            }
                        }
                    }

                    Note {
                        objectName: "textPageNote"
                        visible: inspector.kind !== "text" && inspector.kind !== "shape" && inspector.kind !== "particles"
                        text: "テロップまたはシェイプを選択すると設定できます。"
                    }
                }

                // ---------------------------------------------------- page 3
                Column {
                    objectName: "keysPage"
                    visible: inspector.page === 3
                    width: parent.width
                    spacing: 6

                    Heading { text: "ANIMATION CURVE" }
                    Choice {
                        objectName: "keyParamChoice"
                        width: parent.width
                        entries: [["opacity", "不透明度"], ["x", "位置 X"], ["y", "位置 Y"], ["scale", "スケール"],
                                  ["rotation", "回転"], ["glow", "グロー"], ["blur", "ぼかし"], ["chroma", "背景を抜く範囲"],
                                  ["chromaSoftness", "クロマキーの境界"], ["chromaSpill", "色かぶり抑制"], ["volume", "音量"],
                                  ["fontSize", "文字サイズ"]]
                        current: inspector.keyParam
                        onChosen: (id) => {
                            keyGraph.selectedKey = -1
                            inspector.keyParam = id
                        }
                    }

                    KeyGraph {
                        id: keyGraph
                        objectName: "keyGraph"
                        width: parent.width
                    }

                    Row {
                        visible: keyGraph.selectedKey >= 0 && keyGraph.selectedKey < inspector.keys.length - 1
                        spacing: 6
                        Label {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "選んだキーの緩急"
                            color: "#aeb5c7"
                            font.pixelSize: 11
                        }
                        StudioButton {
                            objectName: "bezierButton"
                            text: "ベジェで編集"
                            onClicked: {
                                const key = inspector.keys[keyGraph.selectedKey]
                                studio.updateKeyframe(inspector.keyParam, key.frame, key.value, "bezier")
                            }
                        }
                        StudioButton {
                            objectName: "linearButton"
                            text: "直線"
                            onClicked: {
                                const key = inspector.keys[keyGraph.selectedKey]
                                studio.updateKeyframe(inspector.keyParam, key.frame, key.value, "linear")
                            }
                        }
                    }

                    StudioButton {
                        objectName: "addKeyButton"
                        text: "◇ 現在位置にキーを追加"
                        onClicked: studio.addKeyframe(inspector.keyParam)
                    }

                    Repeater {
                        model: inspector.keys
                        delegate: RowLayout {
                            id: keyRow
                            required property var modelData
                            required property int index
                            readonly property int frame: Helpers.toNumber(modelData.frame, 0)
                            readonly property real keyValue: Helpers.toNumber(modelData.value, 0)
                            readonly property string easing: modelData.easing ? String(modelData.easing) : "linear"
                            objectName: "keyRow_" + index
                            width: parent.width
                            spacing: 4
                            StudioButton {
                                objectName: "keyFrameButton"
                                implicitHeight: 26
                                text: keyRow.frame + "f"
                                onClicked: studio.setFrame(Helpers.toNumber(inspector.value("start", 0), 0) + keyRow.frame
                                                           - Helpers.toNumber(inspector.value("animationOffset", 0), 0))
                            }
                            TextField {
                                objectName: "keyValueField"
                                Layout.preferredWidth: 60
                                selectByMouse: true
                                font.pixelSize: 11
                                text: keyRow.keyValue.toFixed(2)
                                onEditingFinished: {
                                    const typed = text.trim()
                                    text = Qt.binding(() => keyRow.keyValue.toFixed(2))
                                    const number = Number(typed)
                                    if (typed !== "" && typed !== keyRow.keyValue.toFixed(2) && isFinite(number))
                                        studio.updateKeyframe(inspector.keyParam, keyRow.frame, number, keyRow.easing)
                                }
                            }
                            Choice {
                                objectName: "keyEasingChoice"
                                Layout.fillWidth: true
                                entries: inspector.easings
                                current: keyRow.easing
                                onChosen: (id) => studio.updateKeyframe(inspector.keyParam, keyRow.frame, keyRow.keyValue, id)
                            }
                            StudioButton {
                                objectName: "keyRemoveButton"
                                implicitWidth: 26
                                implicitHeight: 26
                                text: "×"
                                onClicked: studio.removeKeyframe(inspector.keyParam, keyRow.frame)
                            }
                        }
                    }

                    Note { text: "◇ でキーを追加し、別の時刻で値を変更すると動きを作れます。カーブは各キーから次のキーへの変化です。" }
                }
            }
        }
    }

    // ------------------------------------------------------------ key graph
    component KeyGraph: Item {
        id: graph

        height: 180

        readonly property var clip: inspector.clipInfo
        readonly property var keyList: inspector.keys
        readonly property real span: Math.max(Helpers.toNumber(inspector.value("duration", 1), 1),
                                              keyList.length > 0 ? Helpers.toNumber(keyList[keyList.length - 1].frame, 0) + 1 : 0)
        readonly property var range: {
            if (keyList.length === 0)
                return { lo: 0, hi: 1 }
            let lo = Infinity
            let hi = -Infinity
            for (const key of keyList) {
                const v = Helpers.toNumber(key.value, 0)
                lo = Math.min(lo, v)
                hi = Math.max(hi, v)
            }
            const difference = hi - lo
            if (difference < 0.001)
                return { lo: lo - 0.5, hi: hi + 0.5 }
            return { lo: lo - difference / 4, hi: hi + difference / 4 }
        }
        property int selectedKey: -1
        // The key being dragged {index, x, y, moved}, or the handle {which, curve}.
        property var keyDrag: null
        property var handleDrag: null
        property string lastClipId: ""

        // The handles of the selected key's curve towards the next key.
        readonly property var handles: {
            const index = selectedKey
            if (index < 0 || index >= keyList.length - 1)
                return null
            const key = keyList[index]
            if (key.easing !== "bezier" && handleDrag === null)
                return null
            const next = keyList[index + 1]
            const x0 = toX(Helpers.toNumber(key.frame, 0))
            const y0 = toY(Helpers.toNumber(key.value, 0))
            const x1 = toX(Helpers.toNumber(next.frame, 0))
            const y1 = toY(Helpers.toNumber(next.value, 0))
            const c = handleDrag !== null ? handleDrag.curve : curveOf(key)
            return { x0: x0, y0: y0, x1: x1, y1: y1, curve: c,
                     first: Qt.point(x0 + (x1 - x0) * c[0], y0 + (y1 - y0) * c[1]),
                     second: Qt.point(x0 + (x1 - x0) * c[2], y0 + (y1 - y0) * c[3]) }
        }

        function curveOf(key) {
            const c = key.curve
            if (Array.isArray(c) && c.length === 4 && c.every(v => typeof v === "number" && isFinite(v)))
                return c.slice()
            return [0.42, 0, 0.58, 1]
        }
        function toX(frame) { return 12 + frame / span * (width - 24) }
        function toY(v) { return height - 12 - (v - range.lo) / (range.hi - range.lo) * (height - 24) }
        function frameAt(px) { return (px - 12) / Math.max(1, width - 24) * span }
        function valueAt(py) { return range.lo + (height - 12 - py) / (height - 24) * (range.hi - range.lo) }

        Connections {
            target: studio
            function onSelectionChanged() {
                if (studio.selectedId !== graph.lastClipId) {
                    graph.lastClipId = studio.selectedId
                    graph.selectedKey = -1
                    graph.keyDrag = null
                    graph.handleDrag = null
                }
                plot.requestPaint()
            }
            function onChanged() {
                plot.requestPaint()
            }
            function onFrameChanged() {
                plot.requestPaint()
            }
        }

        Rectangle {
            anchors.fill: parent
            radius: 4
            color: "#10141d"
            border.color: "#232a39"
        }

        Canvas {
            id: plot
            anchors.fill: parent
            onWidthChanged: requestPaint()
            onHeightChanged: requestPaint()
            Component.onCompleted: requestPaint()
            Connections {
                target: graph
                function onRangeChanged() { plot.requestPaint() }
                function onSpanChanged() { plot.requestPaint() }
                function onKeyListChanged() { plot.requestPaint() }
            }
            Connections {
                target: inspector
                function onKeyParamChanged() { plot.requestPaint() }
                function onPageChanged() { plot.requestPaint() }
            }
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.strokeStyle = "#232a39"
                ctx.lineWidth = 1
                for (let i = 0; i < 5; ++i) {
                    const y = 12 + i * (height - 24) / 4
                    ctx.beginPath()
                    ctx.moveTo(12, y)
                    ctx.lineTo(width - 12, y)
                    ctx.stroke()
                }
                const clip = graph.clip
                if (!clip || clip.id === undefined || width <= 24)
                    return
                // Sampled as the clip plays: easing, expressions and parents show.
                const start = Helpers.toNumber(clip.start, 0)
                const offset = Helpers.toNumber(clip.animationOffset, 0)
                ctx.strokeStyle = "#8ee2cb"
                ctx.lineWidth = 2
                ctx.beginPath()
                const columns = Math.floor(width - 24)
                for (let px = 0; px <= columns; ++px) {
                    const local = px / columns * graph.span
                    const sample = studio.sample(clip, start + local - offset)
                    const y = graph.toY(Helpers.toNumber(sample[inspector.keyParam], 0))
                    if (px === 0)
                        ctx.moveTo(12 + px, y)
                    else
                        ctx.lineTo(12 + px, y)
                }
                ctx.stroke()
            }
        }

        Repeater {
            model: graph.keyList
            delegate: Rectangle {
                required property var modelData
                required property int index
                readonly property bool dragged: graph.keyDrag !== null && graph.keyDrag.index === index
                objectName: "keySquare_" + index
                x: (dragged ? graph.keyDrag.x : graph.toX(Helpers.toNumber(modelData.frame, 0))) - 4
                y: (dragged ? graph.keyDrag.y : graph.toY(Helpers.toNumber(modelData.value, 0))) - 4
                width: 8
                height: 8
                color: index === graph.selectedKey ? "#ffffff" : "#f3c774"
            }
        }

        Repeater {
            model: graph.handles ? 2 : 0
            delegate: Item {
                required property int index
                readonly property point at: graph.handles ? (index === 0 ? graph.handles.first : graph.handles.second)
                                                          : Qt.point(0, 0)
                readonly property point anchor: graph.handles ? (index === 0 ? Qt.point(graph.handles.x0, graph.handles.y0)
                                                                             : Qt.point(graph.handles.x1, graph.handles.y1))
                                                              : Qt.point(0, 0)
                anchors.fill: parent
                Rectangle {
                    x: parent.anchor.x
                    y: parent.anchor.y
                    width: Math.hypot(parent.at.x - parent.anchor.x, parent.at.y - parent.anchor.y)
                    height: 1
                    transformOrigin: Item.TopLeft
                    rotation: Math.atan2(parent.at.y - parent.anchor.y, parent.at.x - parent.anchor.x) * 180 / Math.PI
                    color: "#8b94a8"
                }
                Rectangle {
                    objectName: "keyHandle_" + index
                    x: parent.at.x - 4
                    y: parent.at.y - 4
                    width: 8
                    height: 8
                    radius: 4
                    color: "#8ee2cb"
                }
            }
        }

        Text {
            objectName: "noKeysText"
            anchors.centerIn: parent
            visible: graph.keyList.length === 0
            color: "#6d768a"
            font.pixelSize: 11
            text: "キーがありません"
        }

        MouseArea {
            objectName: "keyGraphMouse"
            anchors.fill: parent
            enabled: inspector.hasClip
            // The panel's scrolling never takes a drag over.
            preventStealing: true

            onPressed: (mouse) => {
                const h = graph.handles
                if (h) {
                    const points = [h.first, h.second]
                    for (let i = 0; i < 2; ++i) {
                        if (Math.hypot(points[i].x - mouse.x, points[i].y - mouse.y) <= 8) {
                            graph.handleDrag = { which: i, curve: h.curve.slice() }
                            return
                        }
                    }
                }
                for (let i = 0; i < graph.keyList.length; ++i) {
                    const key = graph.keyList[i]
                    if (Math.abs(graph.toX(Helpers.toNumber(key.frame, 0)) - mouse.x) <= 8
                            && Math.abs(graph.toY(Helpers.toNumber(key.value, 0)) - mouse.y) <= 8) {
                        graph.selectedKey = i
                        graph.keyDrag = { index: i, x: mouse.x, y: mouse.y, moved: false }
                        return
                    }
                }
                graph.selectedKey = -1
            }
            onPositionChanged: (mouse) => {
                if (graph.keyDrag !== null) {
                    graph.keyDrag = { index: graph.keyDrag.index, x: mouse.x, y: mouse.y, moved: true }
                } else if (graph.handleDrag !== null && graph.handles) {
                    const h = graph.handles
                    const across = h.x1 !== h.x0 ? (mouse.x - h.x0) / (h.x1 - h.x0) : 0
                    const up = Math.abs(h.y1 - h.y0) < 1 ? 0 : (mouse.y - h.y0) / (h.y1 - h.y0)
                    const curve = graph.handleDrag.curve.slice()
                    curve[graph.handleDrag.which * 2] = Math.max(0, Math.min(1, across))
                    curve[graph.handleDrag.which * 2 + 1] = up
                    graph.handleDrag = { which: graph.handleDrag.which, curve: curve }
                }
            }
            onReleased: (mouse) => {
                const keyDrag = graph.keyDrag
                const handleDrag = graph.handleDrag
                graph.keyDrag = null
                graph.handleDrag = null
                if (keyDrag !== null && keyDrag.moved) {
                    const key = graph.keyList[keyDrag.index]
                    const frame = Math.max(0, Math.round(graph.frameAt(mouse.x)))
                    const value = graph.valueAt(mouse.y)
                    const oldFrame = Helpers.toNumber(key.frame, 0)
                    if (frame !== oldFrame || Math.abs(value - Helpers.toNumber(key.value, 0)) > 1e-6)
                        studio.moveKeyframe(inspector.keyParam, oldFrame, frame, value)
                } else if (keyDrag === null && handleDrag !== null) {
                    const key = graph.keyList[graph.selectedKey]
                    const c = handleDrag.curve
                    if (key)
                        studio.setKeyframeCurve(inspector.keyParam, Helpers.toNumber(key.frame, 0), c[0], c[1], c[2], c[3])
                }
            }
            onCanceled: {
                graph.keyDrag = null
                graph.handleDrag = null
            }
        }
    }

    // ------------------------------------------------------------ dialogs
    ExpressionDialog {
        id: expressionDialog
        objectName: "expressionDialog"
    }
    TimeRemapDialog {
        id: timeRemapDialog
        objectName: "timeRemapDialog"
    }
    ColorDialog {
        id: colourDialog
        objectName: "colourDialog"
        title: "色を選択"
        property string key: "color"
        onAccepted: studio.setProperty(key, selectedColor)
    }
    StudioFileDialog {
        id: lutFileDialog
        objectName: "lutFileDialog"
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
}
