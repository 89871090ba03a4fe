import QtQuick

// Binds a text input to one key of the selected clip. The text goes to the clip
// it was loaded from, even when the selection has moved on meanwhile, and a
// project change never replaces text that is being typed.
QtObject {
    id: sync

    // The input (a TextField or TextArea).
    property Item target: null
    // The clip key.
    property string field: ""
    // The text shown when the clip lacks the key.
    property string fallback: ""

    property string boundId: ""
    property string loadedText: ""

    function load() {
        boundId = studio.selectedId
        let text = ""
        if (boundId !== "") {
            const clip = studio.selected
            const value = clip[field]
            text = value !== undefined && value !== null ? String(value) : fallback
        }
        loadedText = text
        if (target)
            target.text = text
    }

    function commit() {
        if (!target || boundId === "" || target.text === loadedText)
            return
        loadedText = target.text
        studio.setClipProperty(boundId, field, target.text)
    }

    property Connections selection: Connections {
        target: studio
        function onSelectionChanged() {
            if (studio.selectedId !== sync.boundId) {
                sync.commit()
                sync.load()
            } else if (sync.target && !sync.target.activeFocus) {
                sync.load()
            }
        }
    }

    property Connections input: Connections {
        target: sync.target
        ignoreUnknownSignals: true
        function onActiveFocusChanged() {
            if (!sync.target.activeFocus) {
                sync.commit()
                sync.load()
            }
        }
        function onAccepted() {
            sync.commit()
        }
    }

    Component.onCompleted: load()
}
