import QtQuick

// pending: the 素材の作業フォルダ dialog; until it is built it opens and says so.
PendingDialog {
    title: "素材の作業フォルダ"
}
