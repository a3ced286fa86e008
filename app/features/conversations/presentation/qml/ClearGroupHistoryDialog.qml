import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// Asks before a group's current messages leave the user's own history, centred over the item it
// is declared in (the screen that asks). Open while the model asks; every way of closing it
// answers the model once, and only the confirm button answers yes.
Dialog {
    id: dialog
    objectName: "clear-group-history-dialog"
    required property ClearGroupHistoryDialogModel model

    anchors.centerIn: parent
    // Taken from the screen, never from the dialog's own geometry, which its content drives.
    readonly property real dialogWidth: parent ? Math.min(420, parent.width - 32) : 420
    width: dialog.dialogWidth
    padding: 16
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
        objectName: "clear-group-history-title"
        text: qsTr("Limpar conversa?")
        padding: 16
        bottomPadding: 0
        elide: Text.ElideRight
        color: Theme.colors.onSurface
        font.family: Theme.fontFamily
        font.pixelSize: 18 * Theme.textScale
        font.weight: Font.DemiBold
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    contentHeight: body.implicitHeight
    Label {
        id: body
        objectName: "clear-group-history-text"
        width: dialog.dialogWidth - 2 * dialog.padding
        text: qsTr("As mensagens atuais deste grupo serão removidas somente do seu histórico. Você continuará no grupo e ele permanecerá na lista. As próximas mensagens chegarão normalmente.")
        wrapMode: Text.WordWrap
        color: Theme.colors.onSurfaceVariant
        font.family: Theme.fontFamily
        font.pixelSize: 14 * Theme.textScale
    }
    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        Button {
            id: cancelButton
            objectName: "cancel-clear-group-history"
            Layout.bottomMargin: 12
            flat: true
            text: qsTr("Cancelar")
            font.family: Theme.fontFamily
            Accessible.name: text
            contentItem: Text {
                text: cancelButton.text
                font: cancelButton.font
                color: Theme.colors.primary
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: dialog.model.answer(false)
        }
        Button {
            id: confirmButton
            objectName: "confirm-clear-group-history"
            Layout.rightMargin: 12
            Layout.bottomMargin: 12
            text: qsTr("Limpar conversa")
            font.family: Theme.fontFamily
            Accessible.name: text
            background: Rectangle {
                radius: 20
                color: Theme.colors.error
            }
            contentItem: Text {
                text: confirmButton.text
                font: confirmButton.font
                color: Theme.colors.onError
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: dialog.model.answer(true)
        }
    }
}
