import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Conversations

// Asks which way a message is deleted, centred over the item it is declared in. Open while the
// model asks; every way of closing it answers the model, which takes only the first answer.
Dialog {
    id: dialog
    objectName: "message-deletion-dialog"
    required property MessageDeletionDialogModel model

    anchors.centerIn: parent
    readonly property real dialogWidth: parent ? Math.min(420, parent.width - 32) : 420
    width: dialog.dialogWidth
    padding: 0
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: dialog.model.dismiss()
    // Followed rather than bound: closing the popup itself would break a binding of `visible`.
    function follow() {
        if (dialog.model.open)
            dialog.open()
        else
            dialog.close()
    }
    Component.onCompleted: dialog.follow()

    Connections {
        target: dialog.model
        function onOpenChanged() { dialog.follow() }
    }

    background: Rectangle {
        radius: 16
        color: Theme.colors.surfaceContainerHigh
    }
    header: Label {
        objectName: "message-deletion-title"
        text: qsTr("Deseja apagar esta mensagem?")
        padding: 16
        bottomPadding: 8
        wrapMode: Text.WordWrap
        color: Theme.colors.onSurface
        font.family: Theme.fontFamily
        font.pixelSize: 18 * Theme.textScale
        font.weight: Font.DemiBold
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    contentHeight: 0

    component DialogAction: Button {
        id: action
        property color tint: Theme.colors.primary
        flat: true
        font.family: Theme.fontFamily
        font.pixelSize: 14 * Theme.textScale
        Accessible.name: action.text
        contentItem: Text {
            text: action.text
            font: action.font
            color: action.tint
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    footer: Flow {
        layoutDirection: Qt.RightToLeft
        padding: 12
        spacing: 4
        // Laid out from the end: the last action of the row comes first here.
        DialogAction {
            objectName: "confirm-delete-message"
            visible: dialog.model.forEveryoneOffered
            text: qsTr("Apagar para todos")
            tint: Theme.colors.error
            onClicked: dialog.model.chooseForEveryone()
        }
        DialogAction {
            objectName: "confirm-delete-message-for-me"
            visible: dialog.model.forMeOffered
            text: qsTr("Apagar para mim")
            tint: Theme.colors.error
            onClicked: dialog.model.chooseForMe()
        }
        DialogAction {
            objectName: "cancel-delete-message"
            text: qsTr("Cancelar")
            onClicked: dialog.model.dismiss()
        }
    }
}
