import QtQuick

// pending: the 字幕一覧・言語別編集 dialog; until it is built it opens and says so.
PendingDialog {
    title: "字幕一覧・言語別編集"
}
