import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// Creating or renaming a folder, centred over the page, open while the model asks. "Guardar"
// hands the field's text to the model; every other way out tells it there is no name.
Dialog {
    id: dialog
    objectName: "folder-dialog"
    required property ConversationListPageModel model

    anchors.centerIn: parent
    readonly property real dialogWidth: parent ? Math.min(400, parent.width - 32) : 400
    // Set when "Guardar" answered, so the closing that follows does not answer again.
    property bool answered: false
    width: dialog.dialogWidth
    padding: 16
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onOpened: {
        nameField.text = dialog.model.folderDialogName
        nameField.forceActiveFocus()
    }
    onClosed: {
        if (!dialog.answered && dialog.model.folderDialogOpen)
            dialog.model.cancelFolderDialog()
        dialog.answered = false
    }
    // Followed rather than bound: closing the popup itself would break a binding of `visible`.
    function follow() {
        if (dialog.model.folderDialogOpen)
            dialog.open()
        else
            dialog.close()
    }
    Component.onCompleted: dialog.follow()
    Connections {
        target: dialog.model
        function onFolderDialogOpenChanged() { dialog.follow() }
    }

    background: Rectangle {
        radius: 16
        color: Theme.colors.surfaceContainerHigh
    }
    header: Label {
        objectName: "folder-dialog-title"
        text: dialog.model.folderDialogTitle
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
    contentHeight: nameField.implicitHeight
    TextField {
        id: nameField
        objectName: "folder-name-input"
        width: dialog.dialogWidth - 2 * dialog.padding
        placeholderText: qsTr("Nome da pasta")
        placeholderTextColor: Theme.colors.onSurfaceVariant
        color: Theme.colors.onSurface
        font.family: Theme.fontFamily
        font.pixelSize: 16 * Theme.textScale
        Accessible.name: qsTr("Nome da pasta")
        onAccepted: saveButton.clicked()
        background: Rectangle {
            implicitHeight: 48
            radius: 8
            color: "transparent"
            border.width: nameField.activeFocus ? 2 : 1
            border.color: nameField.activeFocus ? Theme.colors.primary : Theme.colors.outline
        }
    }
    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        Button {
            id: cancelButton
            objectName: "cancel-folder"
            Layout.bottomMargin: 12
            flat: true
            text: qsTr("Cancelar")
            font.family: Theme.fontFamily
            contentItem: Text {
                text: cancelButton.text
                font: cancelButton.font
                color: Theme.colors.primary
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: dialog.close()
        }
        Button {
            id: saveButton
            objectName: "save-folder"
            Layout.rightMargin: 12
            Layout.bottomMargin: 12
            text: qsTr("Guardar")
            font.family: Theme.fontFamily
            background: Rectangle {
                radius: 20
                color: Theme.colors.primary
            }
            contentItem: Text {
                text: saveButton.text
                font: saveButton.font
                color: Theme.colors.onPrimary
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: {
                dialog.answered = true
                dialog.model.saveFolderName(nameField.text)
                dialog.close()
            }
        }
    }
}
