import QtQuick
import QtQuick.Controls

// The running media task's status and percentage, shown while one runs.
Label {
    objectName: "taskStatusLine"
    visible: studio.mediaBusy
    color: "#8ee2cb"
    textFormat: Text.PlainText
    elide: Text.ElideRight
    text: studio.mediaStatus + "  " + Math.round(studio.mediaProgress * 100) + "%"
}
