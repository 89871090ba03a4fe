import QtQuick

// pending: the 音声出力の設定 dialog; until it is built it opens and says so.
PendingDialog {
    title: "音声出力の設定"
}
