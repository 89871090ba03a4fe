import QtQuick

// pending: the shared library's dialog; until it is built it opens and says so.
PendingDialog {
    title: "ライブラリ（Canvas と共通）"
    modal: false
}
