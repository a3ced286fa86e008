import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Localization
import Trivalo.Theme

// The legal document dialog: the address to copy, or the note that nothing is published.
Dialog {
    id: dialog
    objectName: "legal-document-dialog"

    property QtObject documents: null

    modal: true
    anchors.centerIn: parent
    visible: documents !== null && documents.dialogOpen
    title: documents ? UiText.uiLabel(documents.dialogTitle) : ""
    closePolicy: Popup.CloseOnEscape
    onRejected: if (documents) documents.closeDialog()

    contentItem: ScrollView {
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
            text: {
                if (!dialog.documents)
                    return ""
                if (!dialog.documents.dialogPublished)
                    return UiText.uiLabel("O responsável por esta instalação ainda não publicou este documento.")
                return UiText.ptEn("Abra este endereço no navegador:", "Open this address in your browser:")
                        + "\n\n" + dialog.documents.dialogAddress
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "legal-document-close"
            text: UiText.uiLabel("Fechar")
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
}
