import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The notice of an optional update under the header: the offer, the download
// with its progress, the ready installer or a failure. Closing it keeps the
// running version.
Rectangle {
    id: banner

    signal notesRequested()
    signal installRequested()

    readonly property string updaterState: updater.state
    readonly property bool active: updaterState === "downloading" || updaterState === "ready" || updaterState === "installing"
                                   || updaterState === "error"
    readonly property bool shown: active || (updater.available && !updater.dismissed)

    visible: shown
    implicitHeight: shown ? 40 : 0
    color: updaterState === "error" ? "#3a2429" : "#1d3434"

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 10
        spacing: 10

        Label {
            text: banner.updaterState === "error" ? "⚠" : "↑"
            color: banner.updaterState === "error" ? "#ffb0b8" : "#8ee2cb"
            font.pixelSize: 16
        }

        Label {
            objectName: "updateBannerText"
            Layout.fillWidth: true
            elide: Text.ElideRight
            textFormat: Text.PlainText
            text: {
                if (banner.updaterState === "downloading")
                    return "v" + updater.latest + " をダウンロードしています… " + Math.round(updater.progress * 100) + "%"
                if (banner.updaterState === "ready" || banner.updaterState === "installing" || banner.updaterState === "error")
                    return updater.message
                return "新しいバージョン v" + updater.latest + " を利用できます（現在は v" + updater.current
                       + "）。ダウンロード後、自動でインストールして再起動します。"
            }
        }

        ProgressBar {
            visible: banner.updaterState === "downloading"
            Layout.preferredWidth: 160
            from: 0
            to: 1
            value: updater.progress
        }

        StudioButton {
            visible: updater.notes !== "" && !banner.active
            text: "更新内容"
            onClicked: banner.notesRequested()
        }
        StudioButton {
            visible: banner.updaterState === "available" || banner.updaterState === "error"
            accent: true
            text: banner.updaterState === "error" ? "再試行" : "ダウンロードしてインストール"
            onClicked: updater.download()
        }
        StudioButton {
            visible: banner.updaterState === "ready"
            accent: true
            text: "今すぐインストールして再起動"
            onClicked: banner.installRequested()
        }
        StudioButton {
            visible: banner.updaterState === "downloading"
            text: "中止"
            onClicked: updater.cancel()
        }
        StudioButton {
            visible: banner.updaterState === "available" || banner.updaterState === "error"
            text: "後で"
            hint: "このバージョンの通知を閉じます。「ヘルプ → 更新を確認」からいつでも更新できます"
            onClicked: updater.dismiss()
        }
    }
}
