import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Support

// The legal document dialog: the address to copy, or the note that nothing is published.
Dialog {
    id: dialog
    objectName: "legal-document-dialog"

    modal: true
    anchors.centerIn: parent
    visible: LegalDocuments.dialogOpen
    title: LegalDocuments.dialogTitle
    closePolicy: Popup.CloseOnEscape
    onRejected: LegalDocuments.closeDialog()

    // Built with the dialog, not when it first opens: the dialog sizes itself from the text.
    contentItem: ScrollView { // qmllint disable deferred-property-id
        implicitWidth: 560
        implicitHeight: Math.min(body.implicitHeight, 360)
        TextEdit {
            id: body
            objectName: "legal-document-text"
            width: 560
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 14 * Theme.textScale
            text: LegalDocuments.dialogPublished
                  ? qsTr("Abra este endereço no navegador:") + "\n\n" + LegalDocuments.dialogAddress
                  : qsTr("O responsável por esta instalação ainda não publicou este documento.")
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "legal-document-close"
            text: qsTr("Fechar")
            // Qt 6.4's qmllint does not see the roles DialogButtonBox takes from its extension.
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole // qmllint disable type
        }
    }
}
