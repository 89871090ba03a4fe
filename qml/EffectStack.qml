import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Studio.Compositor

// The order and the switches of a clip's colour effects. A stage that a
// partial stored order leaves out does not run, so it shows unchecked;
// checking it stores the whole shown order.
Column {
    id: stack

    property var clipInfo: ({})

    readonly property bool active: studio.selectedId !== "" && !!clipInfo && clipInfo.id !== undefined
    readonly property var labels: ({
        blur: "ぼかし", glow: "グロー", key: "クロマキー", mask: "マスク", match: "色合わせ", lut: "LUT",
        grade: "基本補正（露出・コントラスト・彩度・色温度）", wheels: "カラーホイール", curves: "トーンカーブ",
        invert: "色反転", vignette: "周辺減光"
    })
    readonly property var fixedNames: ["blur", "glow", "key", "mask"]
    readonly property var defaultOrder: Tables.gradeStageOrder
    readonly property var storedOrder: clipInfo && Array.isArray(clipInfo.effectOrder) ? clipInfo.effectOrder : []
    readonly property var switchedOff: clipInfo && Array.isArray(clipInfo.effectsOff) ? clipInfo.effectsOff : []
    readonly property var shownOrder: {
        const order = storedOrder.filter(name => defaultOrder.indexOf(name) >= 0)
        for (const name of defaultOrder) {
            if (order.indexOf(name) < 0)
                order.push(name)
        }
        return order
    }

    spacing: 4

    function runs(name) {
        if (switchedOff.indexOf(name) >= 0)
            return false
        return fixedNames.indexOf(name) >= 0 || storedOrder.length === 0 || storedOrder.indexOf(name) >= 0
    }

    // One click changes one membership: a left-out stage joins the order,
    // any other row goes in or out of the switched-off list.
    function toggle(name) {
        if (fixedNames.indexOf(name) < 0 && storedOrder.length > 0 && storedOrder.indexOf(name) < 0) {
            studio.setProperty("effectOrder", shownOrder)
            return
        }
        const off = switchedOff.filter(other => other !== name)
        if (switchedOff.indexOf(name) < 0)
            off.push(name)
        studio.setProperty("effectsOff", off)
    }

    function swap(index, other) {
        const order = shownOrder.slice()
        const name = order[index]
        order[index] = order[other]
        order[other] = name
        studio.setProperty("effectOrder", order)
    }

    Label {
        text: "EFFECT STACK"
        color: "#74859f"
        font.pixelSize: 9
        font.letterSpacing: 1.8
    }
    Label {
        width: parent.width
        wrapMode: Text.Wrap
        color: "#8797b1"
        font.pixelSize: 10
        text: "色の処理は上から順に適用します。チェックを外すと一時的に無効にします。"
    }

    Repeater {
        model: stack.fixedNames
        delegate: CheckBox {
            required property var modelData
            objectName: "effect_" + modelData
            enabled: stack.active
            focusPolicy: Qt.NoFocus
            text: stack.labels[modelData] + "（常に最初）"
            checked: stack.runs(modelData)
            onClicked: {
                stack.toggle(modelData)
                checked = Qt.binding(() => stack.runs(modelData))
            }
        }
    }

    Repeater {
        model: stack.shownOrder
        delegate: RowLayout {
            required property var modelData
            required property int index
            objectName: "effectRow_" + index
            width: stack.width
            spacing: 4

            CheckBox {
                objectName: "effect_" + modelData
                Layout.fillWidth: true
                enabled: stack.active
                focusPolicy: Qt.NoFocus
                text: (index + 1) + ". " + stack.labels[modelData]
                checked: stack.runs(modelData)
                onClicked: {
                    stack.toggle(modelData)
                    checked = Qt.binding(() => stack.runs(modelData))
                }
            }
            StudioButton {
                objectName: "effectUp"
                implicitWidth: 26
                implicitHeight: 24
                text: "↑"
                enabled: stack.active && index > 0
                onClicked: stack.swap(index, index - 1)
            }
            StudioButton {
                objectName: "effectDown"
                implicitWidth: 26
                implicitHeight: 24
                text: "↓"
                enabled: stack.active && index < stack.shownOrder.length - 1
                onClicked: stack.swap(index, index + 1)
            }
        }
    }

    StudioButton {
        objectName: "effectsReset"
        text: "順番とオン・オフを初期状態に戻す"
        enabled: stack.active && (stack.clipInfo.effectOrder !== undefined || stack.clipInfo.effectsOff !== undefined)
        onClicked: {
            studio.setProperty("effectOrder", stack.defaultOrder)
            studio.setProperty("effectsOff", [])
        }
    }
}
