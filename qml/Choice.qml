import QtQuick
import QtQuick.Controls

// A menu over [id, label] entries that shows the entry whose id is `current`,
// or the first; choosing another one raises `chosen`. Labels are plain text:
// they may be names from a project or from the user's folders.
ComboBox {
    id: choice

    property var entries: []
    property var current: undefined

    signal chosen(var id)

    function indexOfCurrent() {
        return Math.max(0, entries.findIndex(entry => entry[0] === current))
    }

    focusPolicy: Qt.NoFocus
    font.pixelSize: 11
    model: entries.map(entry => String(entry[1]))
    currentIndex: indexOfCurrent()
    delegate: ItemDelegate {
        required property var modelData
        required property int index
        width: ListView.view ? ListView.view.width : choice.width
        text: modelData
        highlighted: choice.highlightedIndex === index
        contentItem: Text {
            text: parent.modelData
            textFormat: Text.PlainText
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            color: "#dce3ef"
            font: choice.font
        }
    }
    onActivated: (index) => {
        currentIndex = Qt.binding(() => choice.indexOfCurrent())
        const id = entries[index][0]
        if (id !== current)
            chosen(id)
    }
}
