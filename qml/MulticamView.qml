import QtQuick
import QtQuick.Controls

// The angles of the selected multicam clip over the program monitor: each
// angle's picture at the playhead, the shown one in red and the heard one in
// green. A click switches the picture from the playhead on, Ctrl-click also
// the sound.
Rectangle {
    id: angleView

    // What the project answers for the selected clip; read again whenever the
    // project, the playhead or the selection changes. Only a multicam clip has
    // angles to ask for.
    readonly property var view: {
        void studio.revision
        void studio.frame
        void studio.selectedId
        return studio.selected.multicam ? studio.multicamView() : ({})
    }
    readonly property var angles: view && view.angles ? view.angles : []
    readonly property int columns: angles.length <= 4 ? 2 : 3
    readonly property int rows: Math.max(1, Math.ceil(angles.length / columns))
    readonly property real aspect: studio.canvasHeight / Math.max(1, studio.canvasWidth)
    // Tiles share the width; on a monitor too low for all their rows they
    // shrink until the last row fits, so no tile hides under the timeline
    // where a click would reach the controls below instead.
    readonly property real tileWidth: Math.max(0, Math.min((width - 24 - (columns - 1) * 8) / columns,
                                                           (height - 32 - 12 - (rows - 1) * 8) / rows / aspect))
    readonly property real tileHeight: tileWidth * aspect

    color: "#d90d1119"

    Label {
        objectName: "angleHeading"
        x: 12
        y: 8
        color: "#dce3ef"
        font.pixelSize: 12
        textFormat: Text.PlainText
        text: "マルチカム  ·  1〜" + angleView.angles.length + "キーで切り替え（Ctrl+数字で音声も）"
    }

    Grid {
        objectName: "angleGrid"
        x: 12
        y: 32
        columns: angleView.columns
        spacing: 8

        Repeater {
            model: angleView.angles
            delegate: Rectangle {
                id: tile
                required property var modelData
                readonly property int angle: Number(modelData.angle)
                readonly property bool shown: angle === Number(angleView.view.angle)
                readonly property bool heard: angle === Number(angleView.view.audio)
                objectName: "angleTile_" + angle
                width: angleView.tileWidth
                height: angleView.tileHeight
                color: "#06080d"
                border.width: shown ? 3 : 1
                border.color: shown ? "#ff5a5a" : heard ? "#8ee2cb" : "#4a5468"

                Image {
                    objectName: "anglePicture"
                    anchors.fill: parent
                    anchors.margins: tile.border.width
                    fillMode: Image.PreserveAspectFit
                    asynchronous: true
                    cache: false
                    source: tile.modelData.inRange === true
                            ? "image://frames/" + tile.modelData.assetId + "/"
                              + Math.max(0, Number(tile.modelData.seconds)).toFixed(3) + "/320"
                            : ""
                }
                Text {
                    objectName: "angleNumber"
                    x: 8
                    y: 6
                    color: "#ffffff"
                    font.pixelSize: 13
                    font.bold: true
                    textFormat: Text.PlainText
                    text: (tile.angle + 1) + (tile.heard ? "  ♪" : "")
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: (mouse) => studio.switchAngle(tile.angle, (mouse.modifiers & Qt.ControlModifier) !== 0)
                }
            }
        }
    }
}
