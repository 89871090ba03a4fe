import QtQuick

// pending: the 音声の納品設定・ステム dialog; until it is built it opens and says so.
PendingDialog {
    title: "音声の納品設定・ステム"
}
