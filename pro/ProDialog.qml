import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt.labs.platform as Platform
import "../qml"

// The production dialog, shared with the image editor: the save history with
// compare and restore, recovery, review comments and approval, the preflight
// findings with collect, and the workspace layouts and shortcuts. It knows the
// kind of project only through `video` and reaches the program only through
// the objects and functions handed to it.
Dialog {
    id: dialog
    objectName: "proDialog"

    required property var safety
    required property var backend
    property var preferences: backend ? backend.preferences : null
    property var captureLayout: function() { return ({}) }
    property var applyLayout: function(layout) {}
    property bool dirty: false
    property bool video: false
    property real position: 0
    property string reviewContext: ""
    property var goToComment: function(comment) {}
    property var differences: []
    property var findings: []
    property var recoveryItems: []
    property string selectedVersion: ""
    property string statusMessage: ""

    readonly property color errorColor: "#ff9c9c"
    readonly property color warningColor: "#f3c774"
    readonly property color infoColor: "#a9dec3"

    function approvalText(state) {
        switch (state) {
        case "in_review": return "確認待ち"
        case "approved": return "承認済み"
        case "changes_requested": return "修正依頼中"
        default: return "作業中"
        }
    }

    function findingColor(severity) {
        if (severity === "error")
            return errorColor
        return severity === "warning" ? warningColor : infoColor
    }

    function compareVersion(path) {
        differences = backend.compareVersion(path)
        compareWindow.open()
    }

    function chooseRestore(path) {
        selectedVersion = path
        restoreChooser.open()
    }

    function restoreTo(file) {
        if (safety.restoreCopy(selectedVersion, file))
            statusMessage = "新しいファイルへ復元しました。「開く」から確認できます。"
    }

    function collectTo(folder) {
        statusMessage = backend.collectProject(folder)
    }

    function recheck() {
        findings = backend.preflight()
        safety.refresh()
    }

    title: "制作管理"
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(820, parent ? parent.width - 40 : 820)
    height: Math.min(660, parent ? parent.height - 40 : 660)
    standardButtons: Dialog.Close

    onAboutToShow: {
        safety.refresh()
        findings = backend.preflight()
        recoveryItems = backend.recoveries()
        statusMessage = ""
        frameField.text = String(Math.max(0, Math.round(position)))
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        Label {
            objectName: "proPath"
            Layout.fillWidth: true
            elide: Text.ElideMiddle
            textFormat: Text.PlainText
            text: dialog.safety.path !== "" ? dialog.safety.path : "未保存のプロジェクト"
        }
        Label {
            objectName: "proLockState"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            color: dialog.safety.writable ? "#8dd5b0" : dialog.warningColor
            text: dialog.safety.writable
                  ? "このアプリで編集・保存できます"
                  : "上書き不可：" + dialog.safety.lockOwner + "。編集結果は別名で保存してください。"
        }

        TabBar {
            id: tabs
            objectName: "proTabs"
            Layout.fillWidth: true
            TabButton { objectName: "historyTab"; text: "保存履歴" }
            TabButton { objectName: "reviewTab"; text: "レビュー" }
            TabButton { objectName: "preflightTab"; text: "納品前チェック" }
            TabButton { objectName: "workspaceTab"; text: "作業環境" }
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabs.currentIndex

            // ------------------------------------------------ save history
            ColumnLayout {
                spacing: 8

                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: "保存で置き換える前の版を保持します。復元は別ファイルへ行います。"
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Label { text: "未保存・異常終了からの復旧" }
                    ComboBox {
                        id: recoveryChoice
                        objectName: "recoveryChoice"
                        Layout.fillWidth: true
                        model: dialog.recoveryItems
                        textRole: "updated"
                    }
                    Button {
                        objectName: "recoverButton"
                        text: "復旧"
                        enabled: recoveryChoice.currentIndex >= 0 && recoveryChoice.currentIndex < dialog.recoveryItems.length
                        onClicked: {
                            const item = dialog.recoveryItems[recoveryChoice.currentIndex]
                            if (dialog.backend.restoreRecovery(item.file)) {
                                dialog.statusMessage = "復旧しました。名前を付けて保存してください。"
                                dialog.close()
                            }
                        }
                    }
                }
                Label {
                    objectName: "noVersions"
                    visible: versionList.count === 0
                    text: "保存履歴はまだありません"
                }
                ListView {
                    id: versionList
                    objectName: "versionList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    spacing: 4
                    model: dialog.safety.versions
                    delegate: RowLayout {
                        required property var modelData
                        width: ListView.view.width
                        spacing: 8
                        Label {
                            Layout.fillWidth: true
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                            text: modelData.createdAt + "  ·  " + (modelData.bytes / 1048576).toFixed(1) + " MiB"
                        }
                        Button {
                            objectName: "compareVersionButton"
                            text: "変更を比較"
                            onClicked: dialog.compareVersion(modelData.path)
                        }
                        Button {
                            objectName: "restoreVersionButton"
                            text: "コピーを復元…"
                            onClicked: dialog.chooseRestore(modelData.path)
                        }
                    }
                }
            }

            // ------------------------------------------------------ review
            ColumnLayout {
                spacing: 8

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    TextField {
                        id: authorField
                        objectName: "reviewAuthor"
                        Layout.preferredWidth: 180
                        placeholderText: "担当者名"
                        maximumLength: 100
                    }
                    ComboBox {
                        id: approvalChoice
                        objectName: "approvalChoice"
                        textRole: "text"
                        valueRole: "value"
                        model: [
                            { text: "作業中", value: "draft" },
                            { text: "確認待ち", value: "in_review" },
                            { text: "承認", value: "approved" },
                            { text: "修正依頼", value: "changes_requested" }
                        ]
                    }
                    Button {
                        objectName: "saveApprovalButton"
                        text: "状態を保存"
                        enabled: !dialog.dirty && dialog.safety.path !== "" && authorField.text.trim() !== ""
                        onClicked: dialog.safety.setApproval(approvalChoice.currentValue, authorField.text)
                    }
                    Label {
                        objectName: "approvalState"
                        Layout.fillWidth: true
                        text: dialog.approvalText(dialog.safety.approval)
                    }
                }
                Label {
                    objectName: "dirtyNotice"
                    visible: dialog.dirty
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    color: dialog.warningColor
                    text: "未保存の編集があります。状態の承認は保存後に行ってください。"
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Label { text: dialog.video ? "フレーム" : "画像上の位置 X / Y" }
                    TextField {
                        id: frameField
                        objectName: "anchorFrame"
                        visible: dialog.video
                        Layout.preferredWidth: 110
                        validator: IntValidator { bottom: 0 }
                        text: "0"
                    }
                    TextField {
                        id: xField
                        objectName: "anchorX"
                        visible: !dialog.video
                        Layout.preferredWidth: 90
                        validator: DoubleValidator { bottom: 0 }
                        text: "0"
                    }
                    TextField {
                        id: yField
                        objectName: "anchorY"
                        visible: !dialog.video
                        Layout.preferredWidth: 90
                        validator: DoubleValidator { bottom: 0 }
                        text: "0"
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    TextField {
                        id: commentField
                        objectName: "commentField"
                        Layout.fillWidth: true
                        placeholderText: "この位置への修正指示・コメント"
                        maximumLength: 8000
                    }
                    Button {
                        objectName: "addCommentButton"
                        text: "コメントを追加"
                        enabled: !dialog.dirty && authorField.text.trim() !== "" && commentField.text.trim() !== ""
                                 && dialog.safety.path !== ""
                        onClicked: {
                            const frame = dialog.video ? Number(frameField.text) : -1
                            const x = dialog.video ? 0 : Number(xField.text)
                            const y = dialog.video ? 0 : Number(yField.text)
                            if (dialog.safety.addComment(commentField.text, authorField.text, frame, x, y,
                                                         dialog.reviewContext))
                                commentField.text = ""
                        }
                    }
                }
                ListView {
                    objectName: "commentList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    spacing: 6
                    model: dialog.safety.comments
                    delegate: RowLayout {
                        required property var modelData
                        width: ListView.view.width
                        spacing: 8
                        Label {
                            objectName: "commentText"
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                            opacity: modelData.resolved ? 0.5 : 1
                            text: modelData.author + " · "
                                  + (dialog.video ? "frame " + modelData.time
                                                  : "(" + modelData.x + ", " + modelData.y + ")")
                                  + "\n" + modelData.text
                        }
                        CheckBox {
                            objectName: "resolvedCheck"
                            text: "対応済み"
                            checked: modelData.resolved === true
                            onToggled: dialog.safety.resolveComment(modelData.id, checked)
                        }
                        Button {
                            objectName: "goToCommentButton"
                            text: "位置へ"
                            onClicked: {
                                const comment = modelData
                                dialog.close()
                                dialog.goToComment(comment)
                            }
                        }
                    }
                }
            }

            // --------------------------------------------------- preflight
            ColumnLayout {
                spacing: 8

                RowLayout {
                    spacing: 8
                    Button {
                        objectName: "recheckButton"
                        text: "再チェック"
                        onClicked: dialog.recheck()
                    }
                    Button {
                        objectName: "collectButton"
                        text: "素材とプロジェクトをまとめる…"
                        onClicked: collectChooser.open()
                    }
                }
                ListView {
                    objectName: "findingList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    spacing: 4
                    model: dialog.findings
                    delegate: Label {
                        required property var modelData
                        width: ListView.view.width
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        color: dialog.findingColor(modelData.severity)
                        text: modelData.message
                    }
                }
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: "機械的に確認できる項目を検査します。最終映像・音声・画像も確認してください。"
                }
            }

            // --------------------------------------------------- workspace
            ColumnLayout {
                spacing: 8

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    TextField {
                        id: layoutName
                        objectName: "layoutName"
                        Layout.fillWidth: true
                        placeholderText: "レイアウト名"
                        maximumLength: 60
                    }
                    Button {
                        objectName: "saveLayoutButton"
                        text: "現在の配置を保存"
                        enabled: dialog.preferences !== null
                        onClicked: dialog.preferences.saveLayout(layoutName.text, dialog.captureLayout())
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    ComboBox {
                        id: layoutChoice
                        objectName: "layoutChoice"
                        Layout.fillWidth: true
                        model: dialog.preferences ? dialog.preferences.layouts : []
                    }
                    Button {
                        objectName: "restoreLayoutButton"
                        text: "配置を復元"
                        enabled: layoutChoice.currentIndex >= 0 && layoutChoice.count > 0
                        onClicked: dialog.applyLayout(dialog.preferences.loadLayout(layoutChoice.currentText))
                    }
                    Button {
                        objectName: "deleteLayoutButton"
                        text: "配置を削除"
                        enabled: layoutChoice.currentIndex >= 0 && layoutChoice.count > 0
                        onClicked: dialog.preferences.deleteLayout(layoutChoice.currentText)
                    }
                }
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: "ショートカット（例：Ctrl+Shift+S。空欄で割り当てを解除）"
                }
                ListView {
                    objectName: "shortcutList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    spacing: 4
                    model: dialog.preferences ? dialog.preferences.shortcuts : []
                    delegate: RowLayout {
                        required property var modelData
                        width: ListView.view.width
                        spacing: 8
                        Label {
                            Layout.fillWidth: true
                            elide: Text.ElideRight
                            text: modelData.label
                        }
                        TextField {
                            id: sequenceField
                            objectName: "shortcutField"
                            Layout.preferredWidth: 180
                            text: modelData.sequence
                        }
                        Button {
                            objectName: "shortcutButton"
                            text: "変更"
                            onClicked: dialog.preferences.setShortcut(modelData.original, sequenceField.text)
                        }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Button {
                        objectName: "resetShortcutsButton"
                        text: "キー割り当てを初期値へ戻す"
                        enabled: dialog.preferences !== null
                        onClicked: dialog.preferences.resetShortcuts()
                    }
                    Label {
                        objectName: "preferencesError"
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        color: dialog.errorColor
                        text: dialog.preferences ? dialog.preferences.lastError : ""
                    }
                }
            }
        }

        Label {
            objectName: "proFooter"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            color: dialog.safety.lastError !== "" ? dialog.errorColor : palette.text
            text: dialog.safety.lastError !== "" ? dialog.safety.lastError : dialog.statusMessage
        }
    }

    // The comparison window.
    Dialog {
        id: compareWindow
        objectName: "compareWindow"
        title: "保存履歴と現在の編集の違い"
        modal: true
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(720, dialog.width)
        height: Math.min(520, dialog.height)
        standardButtons: Dialog.Close

        ColumnLayout {
            anchors.fill: parent
            spacing: 8
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: "変更項目の一覧です。画像・音声の見た目や聞こえ方の比較は含みません。"
            }
            Label {
                objectName: "noDifferences"
                visible: dialog.differences.length === 0
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: dialog.safety.lastError !== "" ? dialog.safety.lastError : "比較した項目に変更はありません"
            }
            ListView {
                objectName: "differenceList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                spacing: 6
                model: dialog.differences
                delegate: Label {
                    required property var modelData
                    width: ListView.view.width
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: modelData.path + "\n" + modelData.before + "  →  " + modelData.after
                }
            }
        }
    }

    StudioFileDialog {
        id: restoreChooser
        objectName: "restoreChooser"
        kind: "project"
        folders: dialog.backend
        title: "履歴を新しいプロジェクトとして復元"
        fileMode: Platform.FileDialog.SaveFile
        defaultSuffix: dialog.video ? "vstudio" : "vcanvas"
        nameFilters: [dialog.video ? "Studio (*.vstudio)" : "Canvas (*.vcanvas)"]
        onAccepted: dialog.restoreTo(file)
    }

    StudioFolderDialog {
        id: collectChooser
        objectName: "collectChooser"
        kind: "project"
        folders: dialog.backend
        title: "プロジェクトと素材のコピーを保存する空のフォルダー"
        onAccepted: dialog.collectTo(folder)
    }
}
