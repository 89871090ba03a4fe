import QtQuick

// pending: the ショート動画を作成 dialog; until it is built it opens and says so.
PendingDialog {
    title: "ショート動画を作成"
}
