import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Contacts

// The own contact link with its copy action; `dialog` decides when it shows and what copying does
// (none: the page has no link to show, and the dialog never opens).
Dialog {
    id: box
    objectName: "my-contact-link-dialog"
    required property MyContactLinkDialogModel dialog
    required property Item host
    readonly property bool showsContent: dialog !== null && dialog.showsContent

    parent: host
    x: (host.width - width) / 2
    y: (host.height - height) / 2
    width: Math.min(460, host.width - 32)
    padding: 16
    modal: true
    visible: dialog !== null && dialog.open
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle {
        radius: 16
        color: Theme.colors.surfaceContainerHigh
    }
    header: ContactDialogTitle {
        visible: box.showsContent
        text: qsTr("Meu link de contato")
    }
    onClosed: if (dialog) dialog.close()

    contentHeight: link.implicitHeight
    TextEdit {
        id: link
        objectName: "my-contact-link-text"
        width: box.availableWidth
        visible: box.showsContent
        text: box.dialog ? box.dialog.link : ""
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
        visible: box.showsContent
        Item { Layout.fillWidth: true }
        ContactActionButton {
            objectName: "my-contact-link-close"
            Layout.bottomMargin: 12
            tone: "text"
            text: qsTr("Fechar")
            onClicked: if (box.dialog) box.dialog.close()
        }
        ContactActionButton {
            objectName: "my-contact-link-copy"
            Layout.rightMargin: 12
            Layout.bottomMargin: 12
            text: qsTr("Copiar link")
            onClicked: if (box.dialog) box.dialog.copy()
        }
    }
}
