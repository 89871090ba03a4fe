import QtQuick
import QtQuick.Controls

// The parent layer of the selected clip: follow another clip's (or an
// invisible controller's) position, scale and rotation from the current look.
Column {
    id: panel

    readonly property var clipRecord: studio.selected || ({})
    readonly property string clipId: clipRecord.id || ""
    readonly property string parentId: clipRecord.parentBinding && clipRecord.parentBinding.clipId
                                       ? String(clipRecord.parentBinding.clipId) : ""
    // Re-read on every revision: names and bindings of other clips change too.
    readonly property var candidates: {
        studio.revision
        return studio.parentCandidates(clipId)
    }
    readonly property int currentIndex: candidates.findIndex(entry => entry.id === parentId)

    spacing: 6

    Label {
        text: "親レイヤー（2D）"
        color: "#aeb5c7"
        font.pixelSize: 11
    }
    ComboBox {
        id: choice
        objectName: "parentLayerChoice"
        width: panel.width
        focusPolicy: Qt.NoFocus
        font.pixelSize: 11
        model: panel.candidates.map(entry => String(entry.name))
        currentIndex: panel.currentIndex
        displayText: panel.currentIndex < 0 ? "親なし — レイヤーを選択" : currentText
        delegate: ItemDelegate {
            required property var modelData
            required property int index
            width: ListView.view ? ListView.view.width : choice.width
            text: modelData
            highlighted: choice.highlightedIndex === index
            contentItem: Text {
                text: parent.modelData
                textFormat: Text.PlainText
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
                color: "#dce3ef"
                font: choice.font
            }
        }
        contentItem: Text {
            leftPadding: 8
            text: choice.displayText
            textFormat: Text.PlainText
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            color: "#dce3ef"
            font: choice.font
        }
        onActivated: (index) => {
            currentIndex = Qt.binding(() => panel.currentIndex)
            studio.setClipParent(panel.clipId, panel.candidates[index].id)
        }
    }
    Button {
        objectName: "clearParentBinding"
        width: panel.width
        enabled: panel.parentId !== ""
        text: "親を解除して元の動きに戻す"
        onClicked: studio.setClipParent(panel.clipId, "")
    }
    Button {
        objectName: "addParentController"
        width: panel.width
        text: "映像に出ない制御レイヤーを追加"
        onClicked: studio.addTransformController()
    }
    Label {
        width: panel.width
        wrapMode: Text.Wrap
        color: "#8797b1"
        font.pixelSize: 11
        text: "現在位置の見た目を保って、親の移動・拡大縮小・回転に追従します。キーと数式は残ります。3D回転・不透明度は継承しません。"
    }
}
