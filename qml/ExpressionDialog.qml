import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Expressions of the selected clip's parameters: written per parameter,
// checked at the playhead, applied, cleared or turned into one key a frame.
Dialog {
    id: dialog

    // The clip the dialog was opened for; edits go to it only while it is
    // still the selected clip.
    property string clipId: ""
    property var feedback: ({})
    readonly property bool forSelection: clipId !== "" && clipId === studio.selectedId
    readonly property string parameter: parameterChoice.currentIndex >= 0
                                        ? parameters[parameterChoice.currentIndex][0] : "x"
    readonly property string storedSource: {
        const clip = studio.selected || {}
        const sources = clip.expressions || {}
        return forSelection && typeof sources[parameter] === "string" ? sources[parameter] : ""
    }
    readonly property var parameters: [
        ["x", "位置 X"], ["y", "位置 Y"], ["scale", "スケール"], ["rotation", "回転"], ["opacity", "不透明度"],
        ["exposure", "露出"], ["contrast", "コントラスト"], ["saturation", "彩度"], ["blur", "ぼかし"],
        ["glow", "グロー"], ["fontSize", "文字サイズ"], ["tracking", "文字間隔"], ["outline", "縁取り"],
        ["rotationX", "3D回転 X"], ["rotationY", "3D回転 Y"], ["temperature", "色温度"], ["vignette", "周辺減光"],
        ["invert", "反転"], ["liftR", "リフト R"], ["liftG", "リフト G"], ["liftB", "リフト B"],
        ["gammaR", "ガンマ R"], ["gammaG", "ガンマ G"], ["gammaB", "ガンマ B"], ["gainR", "ゲイン R"],
        ["gainG", "ゲイン G"], ["gainB", "ゲイン B"], ["lutMix", "LUTの強さ"], ["mask", "簡易マスク"],
        ["feather", "簡易マスクのぼかし"], ["maskFeather", "ベジェマスクのぼかし"], ["chroma", "クロマキーの強さ"],
        ["chromaSoftness", "クロマキーのなじませ"], ["chromaSpill", "色かぶり除去"],
        ["particleDensity", "パーティクルの密度"], ["particleSize", "パーティクルの大きさ"],
        ["particleSpeed", "パーティクルの速度"], ["radius", "角の丸み"], ["outline2", "外側の縁取り"],
        ["shadow", "影の強さ"], ["shadowDistance", "影の距離"], ["shadowBlur", "影のぼかし"],
        ["plate", "背景板の不透明度"], ["platePadding", "背景板の余白"]
    ]

    function showForSelection() {
        clipId = studio.selectedId
        refresh()
        open()
    }

    function refresh() {
        if (!forSelection)
            return
        sourceField.text = storedSource
        feedback = {}
    }

    function choose(name) {
        parameterChoice.currentIndex = parameters.findIndex(entry => entry[0] === name)
    }

    function preset(name, source) {
        choose(name)
        sourceField.text = source
        feedback = {}
    }

    function feedbackText() {
        if (feedback.error)
            return feedback.error
        if (feedback.valid)
            return "現在の結果：" + Number(feedback.value).toFixed(3) + (feedback.clamped ? "（設定範囲内に制限）" : "")
        return ""
    }

    title: "数式でアニメーション"
    modal: true
    // A stray click beside the dialog keeps the edits.
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: Overlay.overlay
    width: Math.min(760, (Overlay.overlay ? Overlay.overlay.width : 800) - 40)
    height: Math.min(implicitHeight, (Overlay.overlay ? Overlay.overlay.height : 800) - 40)
    standardButtons: Dialog.Close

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
                text: "キーフレームの値に数式を適用します。トラッキングやプリセットの動きは、この計算の後に適用します。"
            }
            ComboBox {
                id: parameterChoice
                objectName: "expressionParameter"
                Layout.fillWidth: true
                model: dialog.parameters.map(entry => entry[1])
                onActivated: dialog.refresh()
            }
            TextArea {
                id: sourceField
                objectName: "expressionSource"
                Layout.fillWidth: true
                Layout.preferredHeight: 120
                wrapMode: TextEdit.Wrap
                font.family: Qt.fontFamilies().indexOf("Consolas") >= 0 ? "Consolas" : "monospace"
                placeholderText: "例：value + sin(time * 2 * pi) * 100"
            }
            RowLayout {
                spacing: 6
                Button {
                    objectName: "presetSway"
                    text: "左右に揺らす"
                    onClicked: dialog.preset("x", "value + sin(time * 2 * pi) * 100")
                }
                Button {
                    objectName: "presetRotate"
                    text: "回転"
                    onClicked: dialog.preset("rotation", "value + time * 90")
                }
                Button {
                    objectName: "presetFadeIn"
                    text: "フェードイン"
                    onClicked: dialog.preset("opacity", "value * smoothstep(0, 1, time)")
                }
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: "value：キーフレーム／設定値  ·  time：クリップ内の秒  ·  frame：クリップ内のフレーム\n timeline：シーケンス内の秒  ·  fps：フレームレート  ·  pi / e：定数"
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                color: "#aeb5c7"
                text: "演算：+  -  *  /  %  ^  ( )\n関数：sin, cos, tan, abs, min, max, floor, ceil, round, sqrt, exp, log, pow, clamp, lerp, smoothstep\n三角関数の角度はラジアン（回転の出力値は度）。clamp(値, 下限, 上限)、lerp(開始, 終了, 割合)、smoothstep(開始, 終了, 値)。"
            }
            RowLayout {
                spacing: 6
                Button {
                    objectName: "expressionCheck"
                    text: "現在位置で確認"
                    onClicked: dialog.feedback = studio.expressionPreview(dialog.clipId, dialog.parameter, sourceField.text)
                }
                Button {
                    objectName: "expressionApply"
                    text: "適用"
                    enabled: dialog.forSelection
                    onClicked: {
                        if (studio.setClipExpression(dialog.clipId, dialog.parameter, sourceField.text))
                            dialog.feedback = studio.expressionPreview(dialog.clipId, dialog.parameter, sourceField.text)
                    }
                }
                Button {
                    objectName: "expressionClear"
                    text: "この項目の式を解除"
                    enabled: dialog.forSelection
                    onClicked: {
                        if (studio.setClipExpression(dialog.clipId, dialog.parameter, ""))
                            dialog.refresh()
                    }
                }
            }
            Label {
                objectName: "expressionFeedback"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                color: dialog.feedback.error ? "#e58f8f" : "#8ee2cb"
                text: dialog.feedbackText()
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                color: "#aeb5c7"
                text: "計算できないフレームでは元のキーフレーム値を使います。数値欄では式へ渡す元の値を編集できます。"
            }
            Button {
                objectName: "expressionBake"
                Layout.fillWidth: true
                text: "適用中の式を毎フレームのキーフレームへ変換"
                enabled: dialog.forSelection && sourceField.text !== "" && sourceField.text === dialog.storedSource
                onClicked: {
                    if (studio.bakeClipExpression(dialog.clipId, dialog.parameter))
                        dialog.refresh()
                }
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                color: "#aeb5c7"
                text: "変換はクリップの表示範囲・現在の項目のみです。この項目の元のキーフレームを置換し、式を解除します（元に戻す操作が可能）。最大18000フレーム。"
            }
        }
    }
}
