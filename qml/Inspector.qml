import QtQuick

// pending: the inspector (transform, colour and effects, titles, motion);
// until it is built the panel says so and changes nothing.
Rectangle {
    color: "#131823"

    // 0 edit, 1 colour and effects, 2 the page after adding a title, shape or particles, 3 motion.
    property int page: 0
    property bool expressionEditing: false
    property bool maskEditing: false
    property bool maskPen: false
    property int maskIndex: 0

    PendingNote {
        heading: "インスペクター"
    }
}
