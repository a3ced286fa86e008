import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Trivalo.Core
import Trivalo.Conversations

// "Excluir grupo?": only its buttons close it, and nothing does while the group is deleted.
Dialog {
    id: dialog
    objectName: "group-delete-dialog"

    required property GroupDeleteDialogModel deletion

    parent: T.Overlay.overlay
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    readonly property real dialogWidth: parent ? Math.min(420, parent.width - 32) : 420
    width: dialog.dialogWidth
    padding: 16
    modal: true
    closePolicy: Popup.NoAutoClose
    function follow() {
        if (dialog.deletion.open)
            dialog.open()
        else
            dialog.close()
    }
    Component.onCompleted: dialog.follow()

    Connections {
        target: dialog.deletion
        function onChanged() { dialog.follow() }
    }

    background: Rectangle {
        radius: 16
        color: Theme.colors.surfaceContainerHigh
    }
    header: Label {
        text: qsTr("Excluir grupo?")
        padding: 16
        bottomPadding: 0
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
        width: dialog.dialogWidth - 2 * dialog.padding
        text: "O grupo atual ficará inacessível e esta ação não pode ser desfeita por você. Nenhum outro grupo será afetado."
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
            objectName: "cancel-delete-group"
            Layout.bottomMargin: 12
            flat: true
            enabled: !dialog.deletion.deleting
            text: qsTr("Cancelar")
            font.family: Theme.fontFamily
            Accessible.name: text
            contentItem: Text {
                text: cancelButton.text
                font: cancelButton.font
                color: Theme.colors.primary
                opacity: cancelButton.enabled ? 1 : 0.5
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: dialog.deletion.cancel()
        }
        Button {
            id: confirmButton
            objectName: "confirm-delete-group"
            Layout.rightMargin: 12
            Layout.bottomMargin: 12
            enabled: !dialog.deletion.deleting
            text: qsTr("Excluir grupo")
            font.family: Theme.fontFamily
            Accessible.name: dialog.deletion.deleting ? qsTr("Excluindo grupo") : qsTr("Confirmar exclusão")
            background: Rectangle {
                implicitWidth: 140
                implicitHeight: 40
                radius: 20
                color: Theme.colors.error
            }
            contentItem: Item {
                implicitWidth: 120
                implicitHeight: 24
                BusyIndicator {
                    anchors.centerIn: parent
                    width: 20
                    height: 20
                    visible: dialog.deletion.deleting
                    running: visible
                }
                Text {
                    anchors.centerIn: parent
                    visible: !dialog.deletion.deleting
                    text: confirmButton.text
                    font: confirmButton.font
                    color: Theme.colors.onError
                }
            }
            onClicked: dialog.deletion.confirm()
        }
    }
}
