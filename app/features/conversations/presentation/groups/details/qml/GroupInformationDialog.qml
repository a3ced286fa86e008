import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Trivalo.Core
import Trivalo.Conversations

// An option's information: its title, its message and "Entendi".
Dialog {
    id: dialog
    objectName: "group-information-dialog"

    required property GroupInformationModel information

    parent: T.Overlay.overlay
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    readonly property real dialogWidth: parent ? Math.min(420, parent.width - 32) : 420
    width: dialog.dialogWidth
    padding: 16
    modal: true
    onClosed: if (dialog.information.open) dialog.information.close()
    function follow() {
        if (dialog.information.open)
            dialog.open()
        else
            dialog.close()
    }
    Component.onCompleted: dialog.follow()

    Connections {
        target: dialog.information
        function onChanged() { dialog.follow() }
    }

    background: Rectangle {
        radius: 16
        color: Theme.colors.surfaceContainerHigh
    }
    header: Label {
        objectName: "group-information-title"
        text: dialog.information.title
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
        objectName: "group-information-message"
        width: dialog.dialogWidth - 2 * dialog.padding
        text: dialog.information.message
        wrapMode: Text.WordWrap
        color: Theme.colors.onSurfaceVariant
        font.family: Theme.fontFamily
        font.pixelSize: 14 * Theme.textScale
        Accessible.name: text
    }
    footer: RowLayout {
        Item { Layout.fillWidth: true }
        Button {
            id: gotIt
            objectName: "group-information-close"
            Layout.rightMargin: 12
            Layout.bottomMargin: 12
            flat: true
            text: qsTr("Entendi")
            font.family: Theme.fontFamily
            Accessible.name: text
            contentItem: Text {
                text: gotIt.text
                font: gotIt.font
                color: Theme.colors.primary
            }
            onClicked: dialog.information.close()
        }
    }
}
