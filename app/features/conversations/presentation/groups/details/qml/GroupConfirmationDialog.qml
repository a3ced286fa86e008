import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Trivalo.Core
import Trivalo.Conversations

// The group page's shared question: title, text, "Cancelar" and the confirm button. A tap outside
// closes it, which answers no.
Dialog {
    id: dialog
    objectName: "group-confirmation-dialog"

    required property GroupConfirmationModel question

    parent: T.Overlay.overlay
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    readonly property real dialogWidth: parent ? Math.min(420, parent.width - 32) : 420
    width: dialog.dialogWidth
    padding: 16
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: dialog.question.dismiss()
    function follow() {
        if (dialog.question.open)
            dialog.open()
        else
            dialog.close()
    }
    Component.onCompleted: dialog.follow()

    Connections {
        target: dialog.question
        function onChanged() { dialog.follow() }
    }

    background: Rectangle {
        radius: 16
        color: Theme.colors.surfaceContainerHigh
    }
    header: Label {
        objectName: "group-confirmation-title"
        text: dialog.question.title
        padding: 16
        bottomPadding: 0
        wrapMode: Text.Wrap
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
        objectName: "group-confirmation-text"
        width: dialog.dialogWidth - 2 * dialog.padding
        text: dialog.question.text
        wrapMode: Text.WordWrap
        color: Theme.colors.onSurfaceVariant
        font.family: Theme.fontFamily
        font.pixelSize: 14 * Theme.textScale
        Accessible.name: text
    }
    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        Button {
            id: cancelButton
            objectName: "cancel-group-action"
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
            onClicked: dialog.question.answer(false)
        }
        Button {
            id: confirmButton
            objectName: "confirm-group-action"
            Layout.rightMargin: 12
            Layout.bottomMargin: 12
            text: dialog.question.confirmLabel
            font.family: Theme.fontFamily
            Accessible.name: text
            background: Rectangle {
                radius: 20
                color: Theme.colors.primary
            }
            contentItem: Text {
                text: confirmButton.text
                font: confirmButton.font
                color: Theme.colors.onPrimary
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: dialog.question.answer(true)
        }
    }
}
