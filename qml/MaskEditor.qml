import QtQuick
import QtQuick.Controls

// pending: drawing and editing bezier masks on the monitor; until it is built
// the editor only says so while it is active and changes nothing.
Item {
    property bool active: false
    property bool pen: false
    property int maskIndex: 0
    // The monitor's scene.
    property var scene: null
    property real uiScale: 1

    signal penFinished(int index)

    Label {
        visible: parent.active
        x: 12 / Math.max(0.01, parent.uiScale)
        y: 12 / Math.max(0.01, parent.uiScale)
        scale: 1 / Math.max(0.01, parent.uiScale)
        transformOrigin: Item.TopLeft
        color: "#dce3ef"
        text: "この機能はまだ作られていません。"
    }
}
