import QtQuick

// pending: the 書き出しキュー dialog; until it is built it opens and says so.
PendingDialog {
    title: "書き出しキュー"
}
