import QtQuick

// An image that keeps showing its previous picture while the next one loads,
// so a monitor layer never blanks during playback or after an edit: two Image
// items, the one in front shown, the other loading and brought to the front
// once it is ready. An empty source clears both.
Item {
    id: root

    property string source: ""
    property bool asynchronous: true
    // false: a new source replaces the picture at once (export, where every
    // image loads synchronously anyway)
    property bool retain: true
    property int fillMode: Image.Stretch
    property bool smooth: true
    property bool cache: true

    // the Image showing the current picture; texture provider for effects
    readonly property Image current: front === 0 ? first : second
    readonly property int status: current.status

    property int front: 0
    property string frontSource: ""
    property string backSource: ""

    function imageAt(index) {
        return index === 0 ? first : second
    }

    function request() {
        if (source === "") {
            first.source = ""
            second.source = ""
            frontSource = ""
            backSource = ""
            return
        }
        if (source === frontSource || source === backSource)
            return
        if (!retain || frontSource === "") {
            backSource = ""
            imageAt(1 - front).source = ""
            frontSource = source
            imageAt(front).source = source
            return
        }
        backSource = source
        imageAt(1 - front).source = source
        arrived(1 - front)
    }

    function arrived(index) {
        if (index === front || backSource === "")
            return
        const image = imageAt(index)
        if (image.status !== Image.Ready && image.status !== Image.Error)
            return
        const old = imageAt(front)
        front = index
        frontSource = backSource
        backSource = ""
        old.source = ""
        // a source that changed while this one loaded is requested now
        if (source !== frontSource)
            request()
    }

    onSourceChanged: request()
    Component.onCompleted: request()

    Image {
        id: first
        anchors.fill: parent
        visible: root.front === 0
        asynchronous: root.asynchronous
        cache: root.cache
        smooth: root.smooth
        fillMode: root.fillMode
        onStatusChanged: root.arrived(0)
    }

    Image {
        id: second
        anchors.fill: parent
        visible: root.front === 1
        asynchronous: root.asynchronous
        cache: root.cache
        smooth: root.smooth
        fillMode: root.fillMode
        onStatusChanged: root.arrived(1)
    }
}
