import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Conversations

// A shared contact inside a message's bubble: the avatar, the name, the phone and "Ver contato"
// (the sheet), the save button, and the call and message actions. Everything it shows and allows
// is its model's; it only lays out and reports taps.
Item {
    id: card

    property ChatContactCards cards: null
    property string identity: ""
    property bool interactive: false
    property bool readOnly: true
    property real maximumWidth: 288
    property color ink: Theme.colors.onSurface
    property color muted: Theme.colors.onSurfaceVariant

    readonly property ChatContactCardModel model: cardModel

    objectName: "chat-contact-card-" + identity
    width: cardModel.rendered ? Math.min(288, maximumWidth) : 0
    height: cardModel.rendered ? content.implicitHeight : 0
    visible: cardModel.rendered

    ChatContactCardModel {
        id: cardModel
        cards: card.cards
        identity: card.identity
        interactive: card.interactive
        readOnly: card.readOnly
        availableWidth: card.width
        textScale: Theme.textScale
    }

    Column {
        id: content
        width: card.width
        spacing: 6

        Item {
            width: parent.width
            height: Math.max(headerRow.implicitHeight, 44)

            // The header, a tap area with rounded corners that opens the sheet.
            Rectangle {
                id: headerArea
                objectName: "contact-card-header-" + card.identity
                anchors.left: parent.left
                anchors.right: cardModel.saveButtonShown ? saveButton.left : parent.right
                height: parent.height
                radius: 12
                color: headerTap.pressed ? Qt.rgba(card.ink.r, card.ink.g, card.ink.b, 0.08) : "transparent"
                Accessible.role: Accessible.Button
                Accessible.name: cardModel.shownName
                Accessible.description: cardModel.linkText

                Row {
                    id: headerRow
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    spacing: 10

                    GroupMemberAvatar {
                        name: cardModel.shownName
                        avatarUrl: cardModel.avatarUrl
                        revision: 0
                        radius: 22
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Column {
                        width: parent.width - 54
                        anchors.verticalCenter: parent.verticalCenter
                        Label {
                            objectName: "contact-card-name-" + card.identity
                            width: parent.width
                            text: cardModel.shownName
                            elide: Text.ElideRight
                            color: card.ink
                            font.family: Theme.fontFamily
                            font.pixelSize: 15 * Theme.textScale
                            font.weight: Font.Bold
                        }
                        Loader {
                            width: parent.width
                            active: !cardModel.compactHeader
                            visible: active
                            sourceComponent: details
                        }
                    }
                }
                TapHandler {
                    id: headerTap
                    enabled: cardModel.headerEnabled
                    onTapped: cardModel.view()
                }
            }

            // Add to contacts, or see the saved contact.
            ToolButton {
                id: saveButton
                objectName: "contact-card-save-" + card.identity
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: cardModel.saveButtonShown
                width: cardModel.saveButtonShown ? 40 : 0
                height: 40
                ToolTip.text: cardModel.saveButtonText
                ToolTip.visible: hovered
                Accessible.name: cardModel.saveButtonText
                onClicked: cardModel.view()
                background: Rectangle {
                    radius: 20
                    color: saveButton.hovered || saveButton.pressed ? Qt.rgba(card.ink.r, card.ink.g, card.ink.b, 0.08)
                                                                    : "transparent"
                }
                contentItem: Item {
                    TrivaloIcon {
                        anchors.centerIn: parent
                        kind: cardModel.saved ? TrivaloIcon.Person : TrivaloIcon.PersonAdd
                        size: 22
                        color: Theme.colors.primary
                    }
                    TrivaloIcon {
                        visible: cardModel.saved
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        anchors.margins: 6
                        kind: TrivaloIcon.Check
                        size: 12
                        color: Theme.colors.primary
                    }
                }
            }
        }

        // The phone and link line under the header when large text leaves no room beside it.
        Item {
            visible: cardModel.compactHeader
            width: parent.width
            height: cardModel.compactHeader ? compactDetails.implicitHeight + 4 : 0
            Loader {
                id: compactDetails
                width: parent.width
                active: cardModel.compactHeader
                sourceComponent: details
            }
            TapHandler {
                enabled: cardModel.headerEnabled
                onTapped: cardModel.view()
            }
        }

        // "Ligar" and "Mensagem".
        Grid {
            id: actions
            objectName: "contact-card-actions-" + card.identity
            visible: cardModel.actionsShown
            width: parent.width
            columns: cardModel.actionsSideBySide ? 2 : 1
            columnSpacing: 6
            rowSpacing: 4
            readonly property real buttonWidth: cardModel.actionsSideBySide ? (width - 6) / 2 : width

            ChatContactCardAction {
                objectName: "contact-card-call-" + card.identity
                width: actions.buttonWidth
                label: cardModel.callText
                iconKind: TrivaloIcon.Phone
                enabled: cardModel.actionsEnabled
                ink: card.ink
                onClicked: cardModel.call()
            }
            ChatContactCardAction {
                objectName: "contact-card-message-" + card.identity
                width: actions.buttonWidth
                label: cardModel.messageText
                iconKind: TrivaloIcon.Conversations
                enabled: cardModel.actionsEnabled
                ink: card.ink
                onClicked: cardModel.openChat()
            }
        }
    }

    Component {
        id: details
        Column {
            Label {
                visible: cardModel.phone !== "" // qmllint disable unqualified
                width: parent.width
                text: cardModel.phone // qmllint disable unqualified
                elide: Text.ElideRight
                color: card.muted // qmllint disable unqualified
                font.family: Theme.fontFamily
                font.pixelSize: 12 * Theme.textScale
            }
            Label {
                width: parent.width
                text: cardModel.linkText // qmllint disable unqualified
                elide: Text.ElideRight
                color: cardModel.canAct ? Theme.colors.primary : card.muted // qmllint disable unqualified
                font.family: Theme.fontFamily
                font.pixelSize: 13 * Theme.textScale
                font.weight: Font.Medium
            }
        }
    }
}
