import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Contacts

// The chat menu's contact entry: the question running, the saved mark, the add action, or a
// button to ask again. Takes no room while hidden. `chosen` carries the menu value of the add
// action to the menu that holds the entry.
Item {
    id: entry
    objectName: "conversation-contact-menu-item"
    required property ConversationContactMenuItemModel model
    signal chosen(string value)

    readonly property string face: entry.model.face
    visible: entry.face !== "hidden"
    implicitWidth: Math.max(item.implicitWidth, retryButton.implicitWidth)
    implicitHeight: entry.visible ? 48 : 0

    Component.onCompleted: entry.model.shown()

    MenuItem {
        id: item
        objectName: "conversation-contact-" + entry.face
        visible: entry.face === "checking" || entry.face === "saved" || entry.face === "add"
        width: entry.width
        height: 48
        enabled: entry.face === "add"
        text: entry.face === "checking" ? qsTr("Consultando contato…")
                                       : entry.face === "saved" ? qsTr("Contato salvo") : qsTr("Adicionar aos contatos")
        font.family: Theme.fontFamily
        font.pixelSize: 15 * Theme.textScale
        // Lined up with the menu's other entries, which are item delegates.
        leftPadding: 12
        rightPadding: 12
        palette.windowText: Theme.colors.onSurface
        palette.text: Theme.colors.onSurface
        palette.buttonText: Theme.colors.onSurface
        palette.light: Theme.colors.surfaceContainerHighest
        palette.midlight: Theme.colors.surfaceContainerHighest
        onTriggered: entry.chosen("save-conversation-contact")
    }

    Button {
        id: retryButton
        objectName: "conversation-contact-retry"
        visible: entry.face === "retry"
        flat: true
        width: entry.width
        height: 48
        text: qsTr("Tentar consultar contato novamente")
        onClicked: entry.model.retry()
        contentItem: Label {
            text: retryButton.text
            color: Theme.colors.primary
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            font.family: Theme.fontFamily
            font.pixelSize: 14 * Theme.textScale
            font.weight: Font.Medium
        }
        background: Item {}
    }
}
