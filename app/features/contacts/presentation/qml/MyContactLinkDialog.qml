import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Contacts

// The own contact link with its copy action; `dialog` decides when it shows and what copying does.
Dialog {
    id: box
    objectName: "my-contact-link-dialog"
    required property MyContactLinkDialog dialog
    required property Item host

    parent: host
    x: (host.width - width) / 2
    y: (host.height - height) / 2
    width: Math.min(460, host.width - 32)
    padding: 16
    modal: true
    visible: dialog.open
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle {
        radius: 16
        color: Theme.colors.surfaceContainerHigh
    }
    title: dialog.showsContent ? qsTr("Meu link de contato") : ""
    onClosed: dialog.close()

    contentHeight: link.implicitHeight
    TextEdit {
        id: link
        objectName: "my-contact-link-text"
        width: box.availableWidth
        visible: box.dialog.showsContent
        text: box.dialog.link
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.WrapAnywhere
        color: Theme.colors.onSurface
        selectionColor: Theme.colors.primary
        selectedTextColor: Theme.colors.onPrimary
        font.family: Theme.fontFamily
        font.pixelSize: 14 * Theme.textScale
    }
    footer: RowLayout {
        spacing: 8
        visible: box.dialog.showsContent
        Item { Layout.fillWidth: true }
        Button {
            objectName: "my-contact-link-close"
            Layout.bottomMargin: 12
            flat: true
            text: qsTr("Fechar")
            onClicked: box.dialog.close()
        }
        Button {
            objectName: "my-contact-link-copy"
            Layout.rightMargin: 12
            Layout.bottomMargin: 12
            text: qsTr("Copiar link")
            palette.button: Theme.colors.primary
            palette.buttonText: Theme.colors.onPrimary
            onClicked: box.dialog.copy()
        }
    }
}
