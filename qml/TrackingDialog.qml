import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "TimeText.js" as TimeText

// Starts a tracking analysis or an object removal on one video clip: the
// timeline range, the method or the objects to remove, the target on the start
// frame (drawn, or picked from detections), the device and a confirmation.
Dialog {
    id: dialog
    objectName: "trackingDialog"

    property bool removalMode: false
    property var chosen: []
    property var added: []
    property string removalShape: "outline"
    property string detectModel: "yolo26-seg"
    property var customModels: []
    property string sourceId: ""
    property var info: ({})
    property var region: []
    // The methods with whether this engine folder can run them, fixed at opening.
    property var methodChoices: []

    readonly property var classNames: [
        "人物", "自転車", "自動車", "バイク", "飛行機", "バス", "列車", "トラック", "ボート", "信号機",
        "消火栓", "一時停止標識", "パーキングメーター", "ベンチ", "鳥", "猫", "犬", "馬", "羊", "牛",
        "象", "熊", "シマウマ", "キリン", "リュック", "傘", "ハンドバッグ", "ネクタイ", "スーツケース", "フリスビー",
        "スキー板", "スノーボード", "スポーツボール", "凧", "野球バット", "野球グローブ", "スケートボード",
        "サーフボード", "テニスラケット", "ボトル",
        "ワイングラス", "カップ", "フォーク", "ナイフ", "スプーン", "ボウル", "バナナ", "りんご", "サンドイッチ",
        "オレンジ",
        "ブロッコリー", "にんじん", "ホットドッグ", "ピザ", "ドーナツ", "ケーキ", "椅子", "ソファ", "鉢植え", "ベッド",
        "ダイニングテーブル", "トイレ", "テレビ", "ノートパソコン", "マウス", "リモコン", "キーボード", "携帯電話",
        "電子レンジ", "オーブン",
        "トースター", "流し台", "冷蔵庫", "本", "時計", "花瓶", "はさみ", "ぬいぐるみ", "ドライヤー", "歯ブラシ"]
    readonly property bool selectBox: !removalMode || removalTarget.currentIndex === 0
    readonly property var displayClasses: detectModel.startsWith("custom:") ? tracking.trainedLabels(detectModel)
                                                                           : classNames
    readonly property bool boxModel: architectureOf(detectModel) === "yolo26"
    readonly property var chips: {
        const list = []
        const names = displayClasses
        const found = tracking.scanCategories
        for (const category of found)
            list.push({ classId: category.classId, label: (names[category.classId] || "") + " ×" + category.count,
                        preview: category.preview })
        for (const id of added) {
            if (!found.some(category => category.classId === id))
                list.push({ classId: id, label: (names[id] || "") + "（追加）", preview: "" })
        }
        return list
    }
    readonly property string methodValue: trackingMethod.currentValue !== undefined ? String(trackingMethod.currentValue)
                                                                                      : "rfdetr"
    readonly property var trackingClasses: methodValue === "face" ? ["顔"]
                                         : methodValue.startsWith("custom:") ? tracking.trainedLabels(methodValue)
                                         : classNames
    readonly property real startTime: TimeText.parse(startField.text)
    readonly property real endTime: TimeText.parse(endField.text)
    readonly property bool timesValid: !isNaN(startTime) && !isNaN(endTime) && endTime > startTime
    readonly property bool cpuMethod: !removalMode && (methodValue === "csrt" || methodValue === "face")
    readonly property bool regionReady: region.length === 4 && region[2] > 0 && region[3] > 0
    readonly property double fps: studio.fps > 0 ? studio.fps : 30
    readonly property var asset: info.asset || ({})
    readonly property real sourceSeconds: {
        if (isNaN(startTime))
            return 0
        return Math.max(0, studio.sourceTime(info, Math.round(startTime * fps)))
    }

    function readMethods() {
        const presets = [
            { text: "CSRT — 囲んだ領域を追跡", value: "csrt" },
            { text: "YOLO26m — 人物・物体を検出して追跡", value: "yolo" },
            { text: "RF-DETR Large — 精度重視・推奨（処理は重め）", value: "rfdetr" },
            { text: "顔 — 囲んだ顔を検出して追跡（CPU・軽量）", value: "face" },
            { text: "物体マスク — 囲んだ物の輪郭を全フレームで切り抜く", value: "objectmatte" }
        ]
        return presets.map(m => {
            const ready = tracking.methodReady(m.value)
            return { text: ready ? m.text : m.text + "（モデルがないため使えません）", value: m.value, ready: ready }
        }).concat(customModels.map(m => ({ text: m.label, value: m.value, ready: true })))
    }
    // The recommended method when it can run, else the first that can.
    function defaultMethod() {
        if (methodChoices.length > 2 && methodChoices[2].ready)
            return 2
        return Math.max(0, methodChoices.findIndex(m => m.ready))
    }
    function architectureOf(model) {
        const entry = customModels.find(m => m.value === model)
        return entry ? entry.architecture : ""
    }
    function device() {
        const entry = tracking.devices[deviceBox.currentIndex]
        return entry ? entry : { backend: "auto", deviceId: -1 }
    }
    function resetScan() {
        chosen = []
        added = []
        tracking.clearScan()
    }
    function toggleClass(id) {
        chosen = chosen.includes(id) ? chosen.filter(c => c !== id) : chosen.concat([id])
        confirm.checked = false
    }
    function sameBox(box) {
        if (region.length !== 4 || !box || box.length !== 4)
            return false
        for (let i = 0; i < 4; ++i) {
            if (Math.abs(Number(box[i]) - Number(region[i])) >= 1e-6)
                return false
        }
        return true
    }
    function openFor(id, removal) {
        customModels = tracking.trainedModels()
        methodChoices = readMethods()
        if (tracking.busy) {
            studio.notify("解析中です。画面下部から進行状況の確認・中止ができます。")
            return
        }
        const snapshot = studio.trackingSource(id)
        if (!snapshot.id) {
            studio.notify("ロックされていない動画クリップを選択してください。")
            return
        }
        sourceId = id
        info = snapshot
        removalMode = removal
        removalTarget.currentIndex = 0
        trackingMethod.currentIndex = defaultMethod()
        region = []
        resetScan()
        tracking.clearDetections()
        const start = Number(snapshot.start) / fps
        startField.text = TimeText.format(start)
        endField.text = TimeText.format(Math.min((Number(snapshot.start) + Number(snapshot.duration)) / fps, start + 10))
        confirm.checked = false
        open()
    }
    function showFor(id) {
        openFor(id, false)
    }
    function showRemoval(id) {
        openFor(id, true)
    }
    function startRun() {
        const d = device()
        const started = removalMode
            ? tracking.beginRemoval(sourceId, startTime, endTime, selectBox ? region : [0, 0, 1, 1], confirm.checked,
                                    d.backend, d.deviceId, selectBox ? [] : chosen, removalShape, detectModel,
                                    padding.value / 100)
            : tracking.begin(sourceId, startTime, endTime, region, methodValue, confirm.checked, d.backend,
                             d.deviceId, -1, 0.08)
        if (started)
            close()
    }

    onStartTimeChanged: {
        region = []
        confirm.checked = false
        resetScan()
        tracking.clearDetections()
    }
    onEndTimeChanged: {
        confirm.checked = false
        resetScan()
    }

    modal: true
    width: 800
    height: Math.min(implicitHeight, parent ? parent.height - 24 : 760)
    anchors.centerIn: Overlay.overlay
    closePolicy: Popup.CloseOnEscape
    title: removalMode ? "対象を選んで消去（LaMa）" : "対象を選んでトラッキング"

    Flickable {
        id: scroller
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight
        implicitHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: scroller.width - 12
            spacing: 8

            Label { text: "1. タイムライン上の解析範囲を指定"; font.bold: true }
            RowLayout {
                spacing: 6
                Label { text: "開始（分:秒）" }
                TextField {
                    id: startField
                    objectName: "trackingStart"
                    Layout.preferredWidth: 110
                    selectByMouse: true
                }
                Label { text: "終了（分:秒）" }
                TextField {
                    id: endField
                    objectName: "trackingEnd"
                    Layout.preferredWidth: 110
                    selectByMouse: true
                }
                Label {
                    objectName: "trackingLength"
                    text: !isNaN(dialog.startTime) && !isNaN(dialog.endTime)
                          ? "長さ " + (dialog.endTime - dialog.startTime).toFixed(2) + " 秒" : "時刻を入力"
                }
            }
            Label {
                objectName: "trackingClipRange"
                visible: dialog.info.id !== undefined
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: "動画の範囲 " + TimeText.format(Number(dialog.info.start || 0) / dialog.fps) + " ～ "
                      + TimeText.format((Number(dialog.info.start || 0) + Number(dialog.info.duration || 0)) / dialog.fps)
                      + "（終了位置は含みません）。1回あたり最大10分・36000フレーム。"
            }

            // Removal: what to remove and how.
            RowLayout {
                visible: dialog.removalMode
                spacing: 6
                Label { text: "消す対象"; font.bold: true }
                ComboBox {
                    id: removalTarget
                    objectName: "removalTarget"
                    Layout.preferredWidth: 220
                    model: ["囲んだ1つを追跡", "種類を選ぶ（複数可）"]
                    onActivated: {
                        dialog.region = []
                        confirm.checked = false
                    }
                }
                Label { text: "検出モデル" }
                ComboBox {
                    id: removalModel
                    objectName: "removalModel"
                    Layout.preferredWidth: 260
                    textRole: "text"
                    valueRole: "value"
                    model: [
                        { text: "YOLO26m-seg（輪郭）", value: "yolo26-seg" },
                        { text: "RF-DETR：速度重視", value: "fast" },
                        { text: "RF-DETR：標準", value: "standard" },
                        { text: "RF-DETR：精度重視", value: "accurate" }
                    ].concat(dialog.customModels.map(m => ({ text: m.text, value: m.value })))
                    onActivated: {
                        dialog.detectModel = String(currentValue)
                        if (dialog.boxModel)
                            dialog.removalShape = "box"
                        dialog.resetScan()
                        confirm.checked = false
                    }
                }
            }
            RowLayout {
                visible: dialog.removalMode
                spacing: 6
                Label { text: "消す形"; font.bold: true }
                Button {
                    objectName: "removalShapeOutline"
                    text: "輪郭"
                    checkable: true
                    checked: dialog.removalShape === "outline"
                    enabled: !dialog.boxModel
                    onClicked: {
                        dialog.removalShape = "outline"
                        dialog.resetScan()
                        confirm.checked = false
                    }
                }
                Button {
                    objectName: "removalShapeBox"
                    text: "範囲（四角）"
                    checkable: true
                    checked: dialog.removalShape === "box"
                    onClicked: {
                        dialog.removalShape = "box"
                        dialog.resetScan()
                        confirm.checked = false
                    }
                }
                Label { visible: dialog.removalShape === "box"; text: "余白" }
                SpinBox {
                    id: padding
                    objectName: "removalPadding"
                    visible: dialog.removalShape === "box"
                    from: 0
                    to: 50
                    value: 8
                    editable: true
                    onValueModified: confirm.checked = false
                }
                Label { visible: dialog.removalShape === "box"; text: "%" }
            }
            Label {
                visible: dialog.removalMode
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                color: "#9bacbf"
                text: dialog.removalShape === "box" ? "四角い範囲ごと消します（影や持ち物もまとめて消したいとき）"
                                                    : "物の輪郭どおりに消します（背景を巻き込みにくい）"
            }
            ColumnLayout {
                visible: dialog.removalMode && !dialog.selectBox
                Layout.fillWidth: true
                spacing: 6
                RowLayout {
                    spacing: 6
                    Button {
                        objectName: "removalScan"
                        text: tracking.busy ? "検出中…" : "範囲内の映像で検出"
                        enabled: !tracking.busy && dialog.timesValid
                        onClicked: {
                            dialog.chosen = []
                            const d = dialog.device()
                            tracking.scanObjects(dialog.sourceId, dialog.startTime, dialog.endTime, d.backend,
                                                 d.deviceId, dialog.detectModel, dialog.removalShape)
                        }
                    }
                    Label { text: "種類を追加" }
                    ComboBox {
                        objectName: "removalAdd"
                        Layout.preferredWidth: 240
                        model: ["（見つからなかった種類を選ぶ）"].concat(dialog.displayClasses)
                        onActivated: (index) => {
                            if (index > 0) {
                                const id = index - 1
                                if (!dialog.added.includes(id))
                                    dialog.added = dialog.added.concat([id])
                                if (!dialog.chosen.includes(id))
                                    dialog.chosen = dialog.chosen.concat([id])
                                confirm.checked = false
                            }
                            currentIndex = 0
                        }
                    }
                }
                Flow {
                    objectName: "removalChips"
                    Layout.fillWidth: true
                    spacing: 4
                    Repeater {
                        model: dialog.chips
                        Button {
                            required property var modelData
                            text: modelData.label
                            checkable: true
                            checked: dialog.chosen.includes(modelData.classId)
                            onClicked: dialog.toggleClass(modelData.classId)
                        }
                    }
                }
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    color: "#9bacbf"
                    text: dialog.chips.length === 0
                          ? "「範囲内の映像で検出」で、範囲内の数フレームに写っている物を種類ごとに表示します。見つからない種類は「種類を追加」から選べます。"
                          : "選んだ種類を毎フレーム検出して消します（開始位置の映像に赤く表示）。"
                }
            }

            // Tracking: the method and the start-frame detection.
            RowLayout {
                visible: !dialog.removalMode
                spacing: 6
                Label { text: "2. 解析方法"; font.bold: true }
                ComboBox {
                    id: trackingMethod
                    objectName: "trackingMethod"
                    Layout.preferredWidth: 420
                    textRole: "text"
                    valueRole: "value"
                    model: dialog.methodChoices
                    // The last method that can run: keys and wheel skip nothing
                    // by themselves, so a method without its model is stepped back from.
                    property int readyIndex: 0
                    delegate: ItemDelegate {
                        required property var modelData
                        required property int index
                        width: ListView.view ? ListView.view.width : implicitWidth
                        text: modelData.text
                        enabled: modelData.ready
                        highlighted: trackingMethod.highlightedIndex === index
                    }
                    onCurrentIndexChanged: {
                        const entry = dialog.methodChoices[currentIndex]
                        if (entry && !entry.ready)
                            currentIndex = readyIndex
                        else
                            readyIndex = currentIndex
                    }
                    onActivated: {
                        confirm.checked = false
                        tracking.clearDetections()
                    }
                }
            }
            RowLayout {
                visible: !dialog.removalMode
                Layout.fillWidth: true
                spacing: 6
                Label { text: "3. 開始位置の映像で対象を選ぶ"; font.bold: true }
                Button {
                    objectName: "trackingDetect"
                    text: tracking.detecting ? "検出中…" : "検出"
                    enabled: !tracking.busy && dialog.timesValid
                    onClicked: {
                        dialog.region = []
                        confirm.checked = false
                        const d = dialog.device()
                        tracking.detectFrame(dialog.sourceId, dialog.startTime, dialog.endTime, dialog.methodValue,
                                             d.backend, d.deviceId)
                    }
                }
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    color: "#9bacbf"
                    text: tracking.frameDetections.length > 0
                          ? "枠をクリックして追跡する対象を選びます（" + tracking.frameDetections.length
                            + "件）。見つからない物は映像をドラッグして囲めます。"
                          : "「検出」で開始位置の映像から人物・物体を探して枠で表示します。映像をドラッグして直接囲むこともできます。"
                            + (dialog.methodValue === "csrt" ? "（CSRTの候補はYOLO26mで探します）" : "")
                }
            }
            Label {
                visible: dialog.removalMode
                font.bold: true
                text: dialog.selectBox ? "2. 開始位置の映像で、対象全体をドラッグして囲む"
                                       : "2. 選んだ種類を画面全体から毎フレーム検出"
            }

            // The start frame.
            Rectangle {
                id: pictureArea
                objectName: "trackingPicture"
                Layout.fillWidth: true
                Layout.minimumHeight: 140
                Layout.preferredHeight: 260
                color: "#090d14"

                readonly property real aspect: Number(dialog.asset.width) > 0 && Number(dialog.asset.height) > 0
                                               ? Number(dialog.asset.width) / Number(dialog.asset.height) : 16 / 9

                Image {
                    id: picture
                    objectName: "trackingFrame"
                    anchors.centerIn: parent
                    width: Math.min(parent.width, parent.height * pictureArea.aspect)
                    height: width / pictureArea.aspect
                    asynchronous: true
                    cache: false
                    fillMode: Image.Stretch
                    source: dialog.visible && dialog.asset.id
                            ? "image://frames/" + dialog.asset.id + "/" + dialog.sourceSeconds.toFixed(6) + "/960" : ""

                    Repeater {
                        model: !dialog.selectBox ? dialog.chips.filter(c => c.preview !== ""
                                                                             && dialog.chosen.includes(c.classId)) : []
                        Image {
                            required property var modelData
                            anchors.fill: parent
                            source: modelData.preview
                            fillMode: Image.Stretch
                        }
                    }
                    Rectangle {
                        objectName: "trackingRegion"
                        visible: dialog.selectBox && dialog.region.length === 4
                        x: dialog.region.length === 4 ? dialog.region[0] * picture.width : 0
                        y: dialog.region.length === 4 ? dialog.region[1] * picture.height : 0
                        width: dialog.region.length === 4 ? dialog.region[2] * picture.width : 0
                        height: dialog.region.length === 4 ? dialog.region[3] * picture.height : 0
                        color: "#288ee2cb"
                        border.color: "#8ee2cb"
                        border.width: 2
                    }
                    MouseArea {
                        id: drawing
                        anchors.fill: parent
                        enabled: dialog.selectBox && picture.status === Image.Ready
                        preventStealing: true
                        cursorShape: Qt.CrossCursor
                        property point origin
                        function boxTo(mouse) {
                            const x0 = Math.max(0, Math.min(1, origin.x / width))
                            const y0 = Math.max(0, Math.min(1, origin.y / height))
                            const x1 = Math.max(0, Math.min(1, mouse.x / width))
                            const y1 = Math.max(0, Math.min(1, mouse.y / height))
                            dialog.region = [Math.min(x0, x1), Math.min(y0, y1), Math.abs(x1 - x0), Math.abs(y1 - y0)]
                        }
                        onPressed: (mouse) => origin = Qt.point(mouse.x, mouse.y)
                        onPositionChanged: (mouse) => boxTo(mouse)
                        onReleased: (mouse) => boxTo(mouse)
                    }
                    Repeater {
                        objectName: "trackingDetections"
                        model: dialog.removalMode ? [] : tracking.frameDetections
                        Rectangle {
                            id: detection
                            required property var modelData
                            readonly property bool picked: dialog.sameBox(modelData.box)
                            readonly property color edge: picked ? "#8ee2cb" : "#ffd166"
                            x: modelData.box[0] * picture.width
                            y: modelData.box[1] * picture.height
                            width: modelData.box[2] * picture.width
                            height: modelData.box[3] * picture.height
                            color: picked ? "#408ee2cb" : hover.containsMouse ? "#26ffd166" : "transparent"
                            border.color: edge
                            border.width: picked ? 3 : 2
                            Rectangle {
                                height: 18
                                width: tag.implicitWidth + 8
                                y: detection.y < 18 ? 0 : -18
                                color: detection.edge
                                Text {
                                    id: tag
                                    objectName: "trackingDetectionTag"
                                    anchors.centerIn: parent
                                    font.pixelSize: 11
                                    color: "#10151d"
                                    textFormat: Text.PlainText
                                    text: (dialog.trackingClasses[detection.modelData.classId] || "対象") + " "
                                          + Math.round(detection.modelData.score * 100) + "%"
                                }
                            }
                            MouseArea {
                                id: hover
                                anchors.fill: parent
                                hoverEnabled: true
                                onClicked: {
                                    dialog.region = detection.modelData.box.slice()
                                    confirm.checked = true
                                    beginButton.forceActiveFocus()
                                }
                            }
                        }
                    }
                }
                Label {
                    anchors.centerIn: parent
                    visible: picture.status !== Image.Ready
                    color: "#9bacbf"
                    text: picture.status === Image.Loading ? "映像を読み込み中…"
                                                           : "映像を読み込めません。開始位置と元ファイルを確認してください。"
                }
            }

            RowLayout {
                spacing: 6
                Label { text: dialog.removalMode ? "実行デバイス" : "4. 実行デバイス"; font.bold: true }
                ComboBox {
                    id: deviceBox
                    objectName: "trackingDevice"
                    Layout.preferredWidth: 300
                    model: tracking.devices
                    textRole: "label"
                    enabled: !dialog.cpuMethod
                    displayText: dialog.methodValue === "csrt" && !dialog.removalMode ? "CPU（CSRT）"
                                 : dialog.methodValue === "face" && !dialog.removalMode ? "CPU（顔検出）"
                                 : currentText
                    onActivated: confirm.checked = false
                }
            }
            Label {
                objectName: "trackingHint"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                color: "#9bacbf"
                text: (dialog.removalMode
                       ? "選んだモデルで毎フレーム検出した物を、" + (dialog.removalShape === "box" ? "四角い範囲と余白" : "輪郭どおり")
                         + "にLaMaで補完します。1〜2フレームだけ見失ったときは直前の範囲で補い、それより長く見失ったフレームは元映像を使います。影や消し残しが出る場合があります。適用済みの消去結果は今回の結果に置き換わります。"
                       : dialog.methodValue === "csrt"
                       ? "ロゴや任意の模様も対象です。隠れる・大きく形が変わる場面では見失うことがあります。"
                       : dialog.methodValue === "face"
                       ? "開始画像で追跡したい顔を囲んでください。横向き・小さい顔・隠れた顔は見失うことがあります。全員にモザイクを付けるときは、右クリック「モザイク・ぼかし…」の「顔を自動検出」が便利です。"
                       : "開始画像では対象全体を囲んでください。人物・動物・車など学習済みの種類が対象です。交差や遮蔽で追跡できない区間は、別の対象への切り替えを避けて見失いとして記録します。")
                      + (dialog.cpuMethod ? "" : "自動は対応GPUを優先します。GPUでの解析に失敗した場合は通知してCPUで続行します。")
            }
            CheckBox {
                id: confirm
                objectName: "trackingRangeConfirmed"
                text: "この開始・終了時刻の範囲を解析する"
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Label {
                    Layout.fillWidth: true
                    color: "#9bacbf"
                    text: "解析はPC内で行います。実行中も中止できます。"
                }
                Button {
                    objectName: "trackingCancel"
                    text: "キャンセル"
                    onClicked: dialog.close()
                }
                Button {
                    id: beginButton
                    objectName: "trackingBegin"
                    text: dialog.removalMode ? "消去を開始" : "解析を開始"
                    enabled: confirm.checked && (dialog.selectBox ? dialog.regionReady : dialog.chosen.length > 0)
                             && dialog.timesValid && !tracking.busy
                    onClicked: dialog.startRun()
                }
            }
        }
    }
}
