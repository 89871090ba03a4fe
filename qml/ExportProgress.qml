import QtQuick

// pending: the 書き出しの進み具合 dialog; until it is built it opens and says so.
PendingDialog {
    title: "書き出しの進み具合"
}
