import QtQuick

// pending: the timeline view (tracks, clips, the playhead and the edit tools);
// until it is built the panel says so and changes nothing.
Rectangle {
    color: "#131823"

    // "select", "ripple", "roll", "slip" or "slide".
    property string editTool: "select"
    // The trial timing of a running trim drag, or null.
    property var trimPreview: null
    // The frame a trim drag shows, below 0 when there is none.
    property int trimPreviewFrame: -1

    signal inspectorRequested(int page)
    signal trackingRequested(string clipId)
    signal removalRequested(string clipId)
    signal followRequested(string clipId)
    signal mosaicRequested(string clipId)
    signal silenceRequested(string clipId)

    PendingNote {
        heading: "タイムライン"
    }
}
