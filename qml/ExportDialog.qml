import QtQuick

// pending: the 書き出し dialog; until it is built it opens and says so.
PendingDialog {
    title: "書き出し"
}
