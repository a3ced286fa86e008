import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Trivalo.Core
import Trivalo.Contacts
import Trivalo.Conversations

// The chat header's menu, dropped from the top right of the item it is declared in, and the
// delete and clear confirmations it may ask. Layout and bindings only: `model` builds the entries
// each time it opens and carries out the one chosen.
// Lines marked "qmllint disable unqualified" read this file's ids inside a delegate: the linter
// of Qt 6.4 cannot tell that it is made in this file's context.
Item {
    id: host
    required property ChatHeaderMenuModel model
    // A popup opens only in a window: a menu already open when its view is made opens once the
    // view is placed, after the popup itself has taken up that window (later in the same turn).
    // The linter of Qt 6.4 cannot tell that Qt.callLater is a method.
    readonly property bool placed: host.Window.window !== null
    onPlacedChanged: Qt.callLater(menu.follow) // qmllint disable

    Popup {
        id: menu
        objectName: "chat-header-menu"
        x: host.width - menu.width - 8
        y: 4
        width: 260
        padding: 0
        topPadding: 4
        bottomPadding: 4
        modal: false
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onClosed: host.model.dismiss()
        // Followed rather than bound: closing the popup itself would break a binding of `visible`.
        function follow() {
            if (host.model.open && host.placed)
                menu.open()
            else
                menu.close()
        }
        Component.onCompleted: menu.follow()

        Connections {
            target: host.model
            function onOpenChanged() { menu.follow() }
        }

        background: Rectangle {
            radius: 8
            color: Theme.colors.surfaceContainerHigh
            border.color: Theme.colors.outlineVariant
        }

        ColumnLayout {
            objectName: "chat-header-menu-entries"
            width: menu.availableWidth
            spacing: 0

            Repeater {
                model: host.model.entries
                delegate: Item {
                    id: entry
                    required property string entryKey
                    required property string value
                    required property string text
                    required property bool entryEnabled
                    required property bool danger
                    required property bool contactItem

                    Layout.fillWidth: true
                    implicitHeight: entry.contactItem ? contactLoader.implicitHeight : 48

                    ItemDelegate {
                        id: item
                        objectName: entry.entryKey
                        visible: !entry.contactItem
                        anchors.fill: parent
                        enabled: entry.entryEnabled
                        text: entry.text
                        font.family: Theme.fontFamily
                        font.pixelSize: 15 * Theme.textScale
                        contentItem: Label {
                            text: item.text
                            font: item.font
                            elide: Text.ElideRight
                            verticalAlignment: Text.AlignVCenter
                            color: !item.enabled ? Theme.colors.outlineVariant
                                                 : entry.danger ? Theme.colors.error : Theme.colors.onSurface
                        }
                        background: Rectangle {
                            color: item.hovered && item.enabled ? Theme.colors.surfaceContainerHighest : "transparent"
                        }
                        onClicked: host.model.choose(entry.value) // qmllint disable unqualified
                    }

                    Loader {
                        id: contactLoader
                        anchors.left: parent.left
                        anchors.right: parent.right
                        active: entry.contactItem && host.model.contactItem !== null // qmllint disable unqualified
                        sourceComponent: ConversationContactMenuItem {
                            width: contactLoader.width // qmllint disable unqualified
                            model: host.model.contactItem // qmllint disable unqualified
                            onChosen: (value) => host.model.choose(value) // qmllint disable unqualified
                        }
                    }
                }
            }
        }
    }

    // Centred over the window, not over the header the menu hangs from.
    DeleteDirectConversationsDialog {
        parent: T.Overlay.overlay
        model: host.model.deleteDialog
    }
    ClearGroupHistoryDialog {
        parent: T.Overlay.overlay
        model: host.model.clearDialog
    }
}
