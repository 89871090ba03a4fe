import QtQuick
import QtQuick.Controls

// A menu of the menu bar. Each entry shows the current key of its command at
// the right, as desktop menus do; the key follows a reassignment at once,
// because the action's shortcut is bound to the preferences. The popup is
// held inside the window, and a menu taller than that scrolls (wheel, drag or
// its scroll bar), so every entry stays within reach on a small screen.
Menu {
    id: menu

    readonly property bool scrolling: list.interactive
    // As wide as its widest entry, key included, so no entry is cut short.
    readonly property real widestEntry: {
        let widest = 0
        for (let i = 0; i < count; ++i) {
            const entry = itemAt(i)
            if (entry)
                widest = Math.max(widest, entry.implicitWidth)
        }
        return widest
    }

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, widestEntry + leftPadding + rightPadding)

    delegate: MenuItem {
        id: entry

        readonly property string keyText: action && action.shortcut !== undefined && action.shortcut !== null
                                          ? String(action.shortcut) : ""

        implicitHeight: 30
        // Room for the scroll bar, so that it never covers a key.
        rightPadding: padding + (menu.scrolling ? 10 : 0)

        contentItem: Item {
            readonly property real indicatorRoom: entry.checkable && entry.indicator ? entry.indicator.width + entry.spacing : 0
            readonly property real arrowRoom: entry.subMenu && entry.arrow ? entry.arrow.width + entry.spacing : 0

            implicitWidth: indicatorRoom + name.implicitWidth + (key.visible ? 28 + key.implicitWidth : 0) + arrowRoom
            implicitHeight: Math.max(name.implicitHeight, key.implicitHeight)

            Text {
                id: name
                x: parent.indicatorRoom
                width: parent.width - x - parent.arrowRoom - (key.visible ? key.width + 28 : 0)
                anchors.verticalCenter: parent.verticalCenter
                text: entry.text
                font: entry.font
                color: entry.palette.windowText
                textFormat: Text.PlainText
                elide: Text.ElideRight
            }
            Text {
                id: key
                objectName: "menuKey"
                anchors.right: parent.right
                anchors.rightMargin: parent.arrowRoom
                anchors.verticalCenter: parent.verticalCenter
                visible: text !== ""
                text: entry.keyText
                font: entry.font
                color: entry.enabled ? "#9bacbf" : entry.palette.windowText
                textFormat: Text.PlainText
            }
        }
    }

    contentItem: ListView {
        id: list
        implicitHeight: contentHeight
        model: menu.contentModel
        // The popup's own height, not the window's: it starts below the menu
        // bar, so a menu a little shorter than the window can still be cut.
        interactive: contentHeight > height + 0.5
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        currentIndex: menu.currentIndex

        // One notch of the wheel moves two entries, up to the very end: the
        // list's own wheel flick stops short of the last entries here.
        MouseArea {
            anchors.fill: parent
            z: 1
            acceptedButtons: Qt.NoButton
            onWheel: (wheel) => {
                const notches = wheel.angleDelta.y !== 0 ? wheel.angleDelta.y / 120 : wheel.pixelDelta.y / 60
                const end = list.originY + Math.max(0, list.contentHeight - list.height)
                list.contentY = Math.max(list.originY, Math.min(end, list.contentY - notches * 60))
            }
        }

        ScrollBar.vertical: ScrollBar {
            objectName: "menuScrollBar"
            policy: list.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }
    }
}
