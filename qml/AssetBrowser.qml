import QtQuick
import QtQuick.Controls
import Qt.labs.platform as Platform
import QtQuick.Layouts

// The asset panel: the project's assets as cards with thumbnails, searched by
// name and by what is said and seen in them; the motion templates, effect
// presets and transitions; the compositions; the transcript; and the scopes of
// the program monitor. It owns no data: it reads "studio" and calls its
// invokables.
Rectangle {
    id: browser

    // 0 assets, 1 effects, 2 compositions, 3 transcript, 4 scopes.
    property int page: 0
    // The program monitor's scene, which the scopes analyse.
    property var scopeTarget: null

    signal importRequested()
    signal sourceRequested(string assetId)
    signal relinkRequested(string assetId)

    readonly property color accent: "#8ee2cb"
    readonly property string searchText: search.text
    readonly property var presets: [
        { id: "cinema", name: "シネマ", detail: "色調・コントラスト・周辺減光", colour: "#876cba" },
        { id: "mono", name: "モノクロ", detail: "彩度・コントラスト", colour: "#7e899e" },
        { id: "glow", name: "グロー", detail: "光のにじみ", colour: "#cfaa72" },
        { id: "soft", name: "ソフトフォーカス", detail: "ぼかし・発光", colour: "#8aabc1" },
        { id: "circle", name: "円形マスク", detail: "円形の切り抜き", colour: "#90b8a1" },
        { id: "chroma-green", name: "背景を抜く（緑）", detail: "グリーンバックを透明化", colour: "#65ba87" },
        { id: "chroma-blue", name: "背景を抜く（青）", detail: "ブルーバックを透明化", colour: "#6595db" },
        { id: "fade", name: "フェード", detail: "不透明度のキーフレーム", colour: "#9f8ae0" },
        { id: "slide", name: "スライドイン", detail: "下から滑らかに登場", colour: "#6699c2" },
        { id: "zoom", name: "スローズーム", detail: "ゆっくり拡大", colour: "#c48b86" }
    ]
    readonly property var transitions: [
        { id: "dissolve", name: "クロスフェード", detail: "前のクリップと重ねて切り替え", colour: "#7fb0c9" },
        { id: "dip", name: "暗転", detail: "黒を挟んで切り替え", colour: "#59627a" },
        { id: "wipe", name: "ワイプ", detail: "左から右へ拭き取り", colour: "#8fc2a1" },
        { id: "slide", name: "スライド", detail: "横から滑り込む", colour: "#c9a87f" },
        { id: "zoom", name: "ズーム", detail: "拡大しながら登場", colour: "#c48b86" },
        { id: "blur", name: "ぼかし", detail: "ぼけた状態から現れる", colour: "#a497d6" },
        { id: "wipeUp", name: "ワイプ（上下）", detail: "上から下へ拭き取り", colour: "#7fc2b6" },
        { id: "slideUp", name: "スライド（下から）", detail: "下から滑り込む", colour: "#c9b27f" },
        { id: "slideDown", name: "スライド（上から）", detail: "上から滑り込む", colour: "#c9bd7f" },
        { id: "slideRight", name: "スライド（左から）", detail: "左から滑り込む", colour: "#c99d7f" },
        { id: "iris", name: "円形", detail: "中央から丸く開く", colour: "#86b5c4" },
        { id: "clock", name: "時計", detail: "時計回りに現れる", colour: "#9c9fd8" },
        { id: "spin", name: "回転", detail: "回りながら現れる", colour: "#c48bb5" },
        { id: "whip", name: "ホイップ", detail: "素早く流れて切り替え", colour: "#d6a07c" },
        { id: "crossZoom", name: "クロスズーム", detail: "手前から飛び込む", colour: "#c47d7d" },
        { id: "glitch", name: "グリッチ", detail: "映像が乱れて切り替え", colour: "#7dc4a4" },
        { id: "flash", name: "フラッシュ", detail: "白く光って切り替え", colour: "#e8e3b6" }
    ]
    // The spoken-word and object hits of the search, at most 30.
    readonly property var hits: {
        if (searchText === "")
            return []
        const found = studio.searchMedia(searchText)
        const shown = []
        for (let i = 0; i < found.length && shown.length < 30; ++i) {
            if (found[i].kind !== "name")
                shown.push(found[i])
        }
        return shown
    }

    color: "#131823"

    // Edits of the selected clip need a selection; without one the user is told.
    function withSelection(action) {
        if (studio.selectedId === "")
            studio.notify("先にタイムラインのクリップを選択してください")
        else
            action()
    }
    function minutesAndSeconds(seconds) {
        const whole = Math.floor(seconds)
        const rest = whole % 60
        return Math.floor(whole / 60) + ":" + (rest < 10 ? "0" : "") + rest
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 10
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            Label {
                text: "プロジェクト"
                font.pixelSize: 12
                font.bold: true
                color: "#dce3ef"
                Layout.fillWidth: true
            }
            StudioButton {
                objectName: "importButton"
                text: "+"
                hint: "素材を読み込む"
                implicitWidth: 28
                implicitHeight: 24
                onClicked: browser.importRequested()
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 3
            Repeater {
                model: ["素材", "エフェクト", "合成", "台本", "スコープ"]
                StudioButton {
                    required property string modelData
                    required property int index
                    objectName: "browserPage" + index
                    Layout.fillWidth: true
                    implicitHeight: 26
                    leftPadding: 2
                    rightPadding: 2
                    font.pixelSize: 11
                    text: modelData
                    checked: browser.page === index
                    onClicked: browser.page = index
                }
            }
        }

        TextField {
            id: search
            objectName: "assetSearch"
            Layout.fillWidth: true
            Layout.preferredHeight: 31
            visible: browser.page <= 2
            placeholderText: "検索（名前・話した言葉・映っている物）…"
            font.pixelSize: 12
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: browser.page

            // ------------------------------------------------------ assets
            ScrollView {
                id: assetPage
                clip: true
                contentWidth: availableWidth

                ColumnLayout {
                    width: assetPage.availableWidth
                    spacing: 6

                    Label {
                        objectName: "hitHeading"
                        visible: browser.hits.length > 0
                        text: "話した言葉・映っている物"
                        font.pixelSize: 9
                        color: "#8b94a8"
                    }
                    Repeater {
                        objectName: "hitList"
                        model: browser.hits
                        Rectangle {
                            required property var modelData
                            objectName: "searchHit"
                            Layout.fillWidth: true
                            Layout.preferredHeight: 40
                            radius: 4
                            color: hitArea.containsMouse ? "#222a39" : "transparent"
                            Column {
                                anchors.fill: parent
                                anchors.leftMargin: 6
                                anchors.rightMargin: 6
                                anchors.topMargin: 4
                                spacing: 2
                                Label {
                                    width: parent.width
                                    elide: Text.ElideRight
                                    textFormat: Text.PlainText
                                    font.pixelSize: 11
                                    color: "#dce3ef"
                                    text: (modelData.kind === "speech" ? "🗨 " : "▣ ") + modelData.text
                                }
                                Label {
                                    width: parent.width
                                    elide: Text.ElideRight
                                    textFormat: Text.PlainText
                                    font.pixelSize: 9
                                    color: "#8b94a8"
                                    text: modelData.name + "　" + browser.minutesAndSeconds(modelData.time)
                                }
                            }
                            MouseArea {
                                id: hitArea
                                anchors.fill: parent
                                hoverEnabled: true
                                onClicked: browser.sourceRequested(parent.modelData.assetId)
                            }
                        }
                    }

                    Repeater {
                        objectName: "assetCards"
                        model: studio.assets
                        Rectangle {
                            id: card
                            required property var modelData
                            readonly property bool matches: browser.searchText === ""
                                || String(modelData.name).toLowerCase().indexOf(browser.searchText.toLowerCase()) >= 0
                            objectName: "assetCard"
                            visible: matches
                            Layout.fillWidth: true
                            Layout.preferredHeight: 70
                            radius: 5
                            color: cardArea.containsMouse ? "#1f2635" : "#181e2a"
                            border.color: "#262e3e"

                            Item {
                                id: thumbnail
                                x: 6
                                y: 6
                                width: 104
                                height: 58
                                clip: true
                                Rectangle {
                                    anchors.fill: parent
                                    color: "#0d1119"
                                }
                                Image {
                                    objectName: "assetThumbnail"
                                    anchors.fill: parent
                                    visible: card.modelData.type !== "audio"
                                    asynchronous: true
                                    fillMode: Image.PreserveAspectCrop
                                    // The last section changes when the file is read anew
                                    // (edited in the image editor, relinked); the provider
                                    // reads only the first three.
                                    source: visible ? "image://frames/" + card.modelData.id + "/0/240/"
                                                      + card.modelData.mediaRevision : ""
                                }
                                Rectangle {
                                    anchors.fill: parent
                                    visible: card.modelData.type === "audio"
                                    color: "#1c2b2a"
                                    Label {
                                        anchors.centerIn: parent
                                        text: "AUDIO"
                                        font.pixelSize: 11
                                        font.bold: true
                                        color: browser.accent
                                    }
                                }
                            }
                            Column {
                                anchors.left: thumbnail.right
                                anchors.leftMargin: 8
                                anchors.right: parent.right
                                anchors.rightMargin: 6
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 2
                                Label {
                                    objectName: "assetKind"
                                    width: parent.width
                                    elide: Text.ElideRight
                                    font.pixelSize: 9
                                    color: browser.accent
                                    text: String(card.modelData.type).toUpperCase() + "  "
                                          + (Number(card.modelData.duration || 0) > 0
                                             ? Number(card.modelData.duration).toFixed(1) + " s" : "STILL")
                                }
                                Label {
                                    objectName: "assetSize"
                                    width: parent.width
                                    elide: Text.ElideRight
                                    font.pixelSize: 9
                                    color: "#8b94a8"
                                    text: card.modelData.width ? card.modelData.width + " × " + card.modelData.height
                                                               : "音声素材"
                                }
                                Label {
                                    objectName: "assetName"
                                    width: parent.width
                                    elide: Text.ElideMiddle
                                    textFormat: Text.PlainText
                                    font.pixelSize: 11
                                    color: "#dce3ef"
                                    text: card.modelData.name
                                }
                            }
                            MouseArea {
                                id: cardArea
                                anchors.fill: parent
                                hoverEnabled: true
                                acceptedButtons: Qt.LeftButton | Qt.RightButton
                                onDoubleClicked: (mouse) => {
                                    if (mouse.button === Qt.LeftButton)
                                        studio.addAsset(card.modelData.id)
                                }
                                onClicked: (mouse) => {
                                    if (mouse.button === Qt.RightButton)
                                        assetMenu.showFor(card.modelData)
                                }
                            }
                            StudioButton {
                                objectName: "assetAdd"
                                anchors.right: parent.right
                                anchors.top: parent.top
                                anchors.margins: 4
                                implicitWidth: 24
                                implicitHeight: 22
                                visible: cardArea.containsMouse || hovered
                                text: "＋"
                                hint: "タイムラインに追加"
                                onClicked: studio.addAsset(card.modelData.id)
                            }
                        }
                    }

                    Label {
                        objectName: "assetsEmpty"
                        visible: studio.assets.length === 0
                        Layout.fillWidth: true
                        Layout.topMargin: 30
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        color: "#6d768a"
                        text: "素材を読み込んで\nダブルクリックでタイムラインへ"
                    }
                }
            }

            // ------------------------------------------------------ effects
            ScrollView {
                id: effectPage
                clip: true
                contentWidth: availableWidth

                ColumnLayout {
                    width: effectPage.availableWidth
                    spacing: 6

                    Label {
                        text: "MOTION TEMPLATES"
                        font.pixelSize: 10
                        font.bold: true
                        font.letterSpacing: 1
                        color: "#8b94a8"
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        StudioButton {
                            objectName: "saveMotionTemplate"
                            Layout.fillWidth: true
                            implicitHeight: 26
                            text: "選択中を保存…"
                            enabled: studio.selectedId !== ""
                            onClicked: {
                                templateName.text = ""
                                nameDialog.open()
                            }
                        }
                        StudioButton {
                            objectName: "importMotionTemplate"
                            Layout.fillWidth: true
                            implicitHeight: 26
                            text: "読み込む…"
                            onClicked: templateImportDialog.open()
                        }
                    }
                    Repeater {
                        model: studio.motionTemplates
                        Rectangle {
                            id: template
                            required property var modelData
                            objectName: "motionTemplate"
                            Layout.fillWidth: true
                            Layout.preferredHeight: 44
                            radius: 4
                            color: "#181e2a"
                            MouseArea {
                                anchors.fill: parent
                                onDoubleClicked: studio.insertMotionTemplate(template.modelData.name)
                            }
                            Column {
                                anchors.left: parent.left
                                anchors.leftMargin: 8
                                anchors.right: templateButtons.left
                                anchors.verticalCenter: parent.verticalCenter
                                Label {
                                    width: parent.width
                                    elide: Text.ElideRight
                                    textFormat: Text.PlainText
                                    font.pixelSize: 11
                                    color: "#dce3ef"
                                    text: template.modelData.name
                                }
                                Label {
                                    font.pixelSize: 9
                                    color: "#8b94a8"
                                    text: template.modelData.clips + "クリップ · "
                                          + Number(template.modelData.seconds).toFixed(1) + "秒"
                                }
                            }
                            Row {
                                id: templateButtons
                                anchors.right: parent.right
                                anchors.rightMargin: 4
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 3
                                StudioButton {
                                    implicitHeight: 24
                                    text: "挿入"
                                    onClicked: studio.insertMotionTemplate(template.modelData.name)
                                }
                                StudioButton {
                                    implicitHeight: 24
                                    text: "書出"
                                    onClicked: {
                                        templateExportDialog.templateName = template.modelData.name
                                        templateExportDialog.open()
                                    }
                                }
                                StudioButton {
                                    implicitHeight: 24
                                    text: "×"
                                    onClicked: studio.removeMotionTemplate(template.modelData.name)
                                }
                            }
                        }
                    }

                    Label {
                        Layout.topMargin: 6
                        text: "PRESETS"
                        font.pixelSize: 10
                        font.bold: true
                        font.letterSpacing: 1
                        color: "#8b94a8"
                    }
                    Repeater {
                        model: browser.presets
                        Rectangle {
                            id: preset
                            required property var modelData
                            objectName: "preset_" + modelData.id
                            Layout.fillWidth: true
                            Layout.preferredHeight: 40
                            radius: 4
                            color: presetArea.containsMouse ? "#1f2635" : "#181e2a"
                            Rectangle {
                                x: 8
                                anchors.verticalCenter: parent.verticalCenter
                                width: 22
                                height: 22
                                radius: 5
                                color: preset.modelData.colour
                            }
                            Column {
                                x: 38
                                anchors.verticalCenter: parent.verticalCenter
                                Label {
                                    font.pixelSize: 11
                                    color: "#dce3ef"
                                    text: preset.modelData.name
                                }
                                Label {
                                    font.pixelSize: 9
                                    color: "#8b94a8"
                                    text: preset.modelData.detail
                                }
                            }
                            MouseArea {
                                id: presetArea
                                anchors.fill: parent
                                hoverEnabled: true
                                onClicked: browser.withSelection(() => studio.applyPreset(preset.modelData.id))
                            }
                        }
                    }

                    Label {
                        Layout.topMargin: 6
                        text: "TRANSITIONS"
                        font.pixelSize: 10
                        font.bold: true
                        font.letterSpacing: 1
                        color: "#8b94a8"
                    }
                    Repeater {
                        model: browser.transitions
                        Rectangle {
                            id: transition
                            required property var modelData
                            objectName: "transition_" + modelData.id
                            Layout.fillWidth: true
                            Layout.preferredHeight: 40
                            radius: 4
                            color: "#181e2a"
                            Rectangle {
                                x: 8
                                anchors.verticalCenter: parent.verticalCenter
                                width: 22
                                height: 22
                                radius: 11
                                color: transition.modelData.colour
                            }
                            Column {
                                x: 38
                                anchors.right: edges.left
                                anchors.verticalCenter: parent.verticalCenter
                                Label {
                                    font.pixelSize: 11
                                    color: "#dce3ef"
                                    text: transition.modelData.name
                                }
                                Label {
                                    width: parent.width
                                    elide: Text.ElideRight
                                    font.pixelSize: 9
                                    color: "#8b94a8"
                                    text: transition.modelData.detail
                                }
                            }
                            Row {
                                id: edges
                                anchors.right: parent.right
                                anchors.rightMargin: 4
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 3
                                StudioButton {
                                    objectName: "transitionIn"
                                    implicitHeight: 24
                                    text: "始め"
                                    hint: "選択クリップの始まりに付ける（0.5秒）"
                                    onClicked: browser.withSelection(
                                        () => studio.setTransition(studio.selectedId, "in", transition.modelData.id, 0.5))
                                }
                                StudioButton {
                                    objectName: "transitionOut"
                                    implicitHeight: 24
                                    text: "終わり"
                                    hint: "選択クリップの終わりに付ける（0.5秒）。クロスフェードは黒へのフェードアウトになります"
                                    onClicked: browser.withSelection(
                                        () => studio.setTransition(studio.selectedId, "out", transition.modelData.id, 0.5))
                                }
                            }
                        }
                    }
                }
            }

            // ------------------------------------------------- compositions
            ScrollView {
                id: compositionPage
                clip: true
                contentWidth: availableWidth

                ColumnLayout {
                    width: compositionPage.availableWidth
                    spacing: 6
                    Repeater {
                        model: studio.compositions
                        Rectangle {
                            id: composition
                            required property var modelData
                            objectName: "compositionCard"
                            Layout.fillWidth: true
                            Layout.preferredHeight: 40
                            radius: 4
                            color: "#181e2a"
                            Label {
                                anchors.left: parent.left
                                anchors.leftMargin: 8
                                anchors.right: compositionButtons.left
                                anchors.verticalCenter: parent.verticalCenter
                                elide: Text.ElideRight
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                color: "#dce3ef"
                                text: "▣  " + composition.modelData.name
                            }
                            Row {
                                id: compositionButtons
                                anchors.right: parent.right
                                anchors.rightMargin: 4
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 3
                                StudioButton {
                                    objectName: "openComposition"
                                    implicitHeight: 24
                                    text: "開く"
                                    onClicked: studio.openComposition(composition.modelData.id)
                                }
                                StudioButton {
                                    objectName: "placeComposition"
                                    implicitHeight: 24
                                    text: "配置"
                                    enabled: composition.modelData.id !== studio.currentComposition
                                    onClicked: studio.addComposition(composition.modelData.id)
                                }
                            }
                        }
                    }
                }
            }

            // ------------------------------------------------- transcript
            TranscriptPanel {
                objectName: "transcriptPanel"
            }

            // ------------------------------------------------------ scopes
            ScrollView {
                id: scopePage
                clip: true
                contentWidth: availableWidth
                ScopePanel {
                    objectName: "scopePanel"
                    width: scopePage.availableWidth
                    target: browser.scopeTarget
                }
            }
        }

        Label {
            objectName: "browserFooter"
            Layout.fillWidth: true
            elide: Text.ElideRight
            font.pixelSize: 10
            color: "#6d768a"
            text: [studio.assets.length + " 個の素材  ·  右クリックで範囲を選択",
                   "選択クリップに適用  ·  GPU処理",
                   "合成を開いてレイヤーを編集",
                   "文を選んでカット  ·  クリックで再生位置へ",
                   "自分専用の素材置き場  ·  ランチャーと共通"][browser.page]
        }
    }

    Menu {
        id: assetMenu
        objectName: "assetMenu"

        property var asset: ({})
        readonly property bool video: asset.type === "video"

        function showFor(record) {
            asset = record
            popup()
        }

        MenuItem {
            text: "素材を確認して範囲を選ぶ…"
            onTriggered: browser.sourceRequested(assetMenu.asset.id)
        }
        MenuItem {
            text: "素材の場所を再指定…"
            onTriggered: browser.relinkRequested(assetMenu.asset.id)
        }
        MenuItem {
            objectName: "convertHdrEntry"
            text: "HDR を SDR に変換（トーンマッピング）"
            visible: !!assetMenu.asset.hdr
            height: visible ? implicitHeight : 0
            enabled: !studio.mediaBusy
            onTriggered: studio.convertHdr(assetMenu.asset.id)
        }
        MenuItem {
            text: "映っている物を調べる（検索用）"
            enabled: assetMenu.video && !studio.mediaBusy
            onTriggered: studio.analyzeAssetContent(assetMenu.asset.id)
        }
        MenuItem {
            text: "すべての動画で映っている物を調べる"
            enabled: !studio.mediaBusy
            onTriggered: studio.analyzeAllAssets()
        }
        MenuItem {
            text: assetMenu.asset.proxyPath ? "プロキシを作り直す" : "プロキシを作成（最大960px）"
            enabled: assetMenu.video && !studio.mediaBusy
            onTriggered: studio.createProxy(assetMenu.asset.id)
        }
        MenuItem {
            text: "タイムラインに追加"
            onTriggered: studio.addAsset(assetMenu.asset.id)
        }
        MenuItem {
            objectName: "editInCanvasEntry"
            text: "Canvasで編集"
            // WebP pictures are probed as video (FFmpeg plays their animation).
            visible: assetMenu.asset.type === "image"
                     || (assetMenu.asset.type === "video" && /\.webp$/i.test(assetMenu.asset.path || ""))
            height: visible ? implicitHeight : 0
            onTriggered: studio.editInCanvas(assetMenu.asset.id)
        }
        MenuItem {
            text: "プロジェクトから削除"
            onTriggered: studio.removeAsset(assetMenu.asset.id)
        }
    }

    Dialog {
        id: nameDialog
        objectName: "motionTemplateNameDialog"
        title: "モーションテンプレートとして保存"
        modal: true
        anchors.centerIn: Overlay.overlay
        width: 380
        standardButtons: Dialog.Ok | Dialog.Cancel
        onAccepted: {
            if (templateName.text.trim() !== "")
                studio.saveMotionTemplate(templateName.text.trim())
        }
        TextField {
            id: templateName
            objectName: "motionTemplateName"
            width: parent.width
            maximumLength: 40
            placeholderText: "テンプレート名"
        }
    }

    StudioFileDialog {
        id: templateImportDialog
        objectName: "motionTemplateImportDialog"
        kind: "templates"
        title: "モーションテンプレートを読み込む"
        fileMode: Platform.FileDialog.OpenFile
        nameFilters: ["モーションテンプレート (*.vmotion)"]
        onAccepted: studio.importMotionTemplate(file)
    }

    StudioFileDialog {
        id: templateExportDialog
        objectName: "motionTemplateExportDialog"
        kind: "templates"
        property string templateName: ""
        title: "モーションテンプレートを書き出す"
        fileMode: Platform.FileDialog.SaveFile
        nameFilters: ["モーションテンプレート (*.vmotion)"]
        defaultSuffix: "vmotion"
        onAccepted: studio.exportMotionTemplate(templateName, file)
    }
}
