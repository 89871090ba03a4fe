import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The video scopes of an item (the program monitor): a luma waveform, an RGB
// parade and a vectorscope. While shown it grabs a small copy of the item about
// three times a second and hands it to "scopes", which analyses all three at
// once; the picture of the chosen mode comes from "image://scopes/". At most
// one grab is in flight, so analyses never pile up. The graticule is drawn
// here.
Item {
    id: panel

    property var target: null
    property string mode: "waveform"
    readonly property bool available: typeof scopes !== "undefined" && scopes !== null
    property bool grabbing: false

    readonly property var explanations: ({
        "waveform": "横方向は画面の左右、縦方向は明るさ（0〜100%）です。白飛び・黒つぶれの確認に使います。",
        "parade": "左から赤・緑・青の明るさの分布です。白の色かぶりは3つの高さの違いで分かります。",
        "vectorscope": "中心からの距離が彩度、方向が色相です。四角は彩度75%の各色、斜めの線は肌色の目安です。"
    })

    implicitHeight: column.implicitHeight

    Timer {
        objectName: "scopeTimer"
        interval: 300
        repeat: true
        running: panel.visible && panel.available && panel.target !== null
        onTriggered: {
            if (panel.grabbing)
                return
            panel.grabbing = true
            const started = panel.target.grabToImage(function (result) {
                scopes.analyze(result.image)
                panel.grabbing = false
            }, Qt.size(384, 216))
            if (!started)
                panel.grabbing = false
        }
    }

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 8

        RowLayout {
            spacing: 4
            Repeater {
                model: [
                    { mode: "waveform", label: "波形" },
                    { mode: "parade", label: "RGBパレード" },
                    { mode: "vectorscope", label: "ベクトル" }
                ]
                Button {
                    required property var modelData
                    objectName: "scopeMode_" + modelData.mode
                    text: modelData.label
                    checkable: true
                    checked: panel.mode === modelData.mode
                    focusPolicy: Qt.NoFocus
                    onClicked: panel.mode = modelData.mode
                }
            }
        }

        Rectangle {
            id: area
            objectName: "scopeArea"
            Layout.fillWidth: true
            Layout.preferredHeight: panel.mode === "parade" ? width / 3 : width
            color: "black"
            border.color: "#344055"
            border.width: 1

            Image {
                objectName: "scopeImage"
                anchors.fill: parent
                anchors.margins: 1
                fillMode: Image.Stretch
                smooth: true
                cache: false
                source: panel.available && panel.visible
                        ? "image://scopes/" + panel.mode + "/" + scopes.revision : ""
            }

            // Levels of the waveform and the parade: 100 % at the top.
            Repeater {
                model: panel.mode === "vectorscope" ? [] : [0, 25, 50, 75, 100]
                Item {
                    required property int modelData
                    width: area.width
                    y: (1 - modelData / 100) * (area.height - 1)
                    Rectangle {
                        width: parent.width
                        height: 1
                        color: "#40ffffff"
                    }
                    Label {
                        x: 3
                        y: parent.modelData === 100 ? 1 : -height
                        text: parent.modelData
                        color: "#80ffffff"
                        font.pixelSize: 9
                    }
                }
            }

            Canvas {
                id: vectorGraticule
                anchors.fill: parent
                visible: panel.mode === "vectorscope"
                onWidthChanged: requestPaint()
                onHeightChanged: requestPaint()
                onVisibleChanged: requestPaint()
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    const cx = width / 2
                    const cy = height / 2
                    // The analyser's scale in view pixels.
                    const unit = width / 256 * 240
                    ctx.strokeStyle = "rgba(255,255,255,0.35)"
                    ctx.fillStyle = "rgba(255,255,255,0.7)"
                    ctx.lineWidth = 1
                    ctx.beginPath()
                    ctx.arc(cx, cy, unit * 0.5 * 0.75, 0, 2 * Math.PI)
                    ctx.stroke()
                    ctx.beginPath()
                    ctx.moveTo(cx - 6, cy)
                    ctx.lineTo(cx + 6, cy)
                    ctx.moveTo(cx, cy - 6)
                    ctx.lineTo(cx, cy + 6)
                    ctx.stroke()
                    const targets = [
                        { name: "R", r: 0.75, g: 0, b: 0 }, { name: "Mg", r: 0.75, g: 0, b: 0.75 },
                        { name: "B", r: 0, g: 0, b: 0.75 }, { name: "Cy", r: 0, g: 0.75, b: 0.75 },
                        { name: "G", r: 0, g: 0.75, b: 0 }, { name: "Yl", r: 0.75, g: 0.75, b: 0 }
                    ]
                    ctx.font = "9px sans-serif"
                    for (const t of targets) {
                        const cb = -0.1146 * t.r - 0.3854 * t.g + 0.5 * t.b
                        const cr = 0.5 * t.r - 0.4542 * t.g - 0.0458 * t.b
                        const x = cx + cb * unit
                        const y = cy - cr * unit
                        ctx.strokeRect(x - 4, y - 4, 8, 8)
                        ctx.fillText(t.name, x + 6, y - 6)
                    }
                    const angle = -123 * Math.PI / 180
                    ctx.beginPath()
                    ctx.moveTo(cx, cy)
                    ctx.lineTo(cx + Math.cos(angle) * unit * 0.45, cy + Math.sin(angle) * unit * 0.45)
                    ctx.stroke()
                }
            }
        }

        Label {
            objectName: "scopeExplanation"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            color: "#8b94a8"
            font.pixelSize: 11
            text: panel.available ? panel.explanations[panel.mode] : "スコープを利用できません"
        }
    }
}
