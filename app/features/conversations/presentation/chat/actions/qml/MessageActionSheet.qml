import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// Lines marked "qmllint disable unqualified" read this file's ids inside a delegate or an inline
// component: Qt 6.4's qmllint cannot tell that it is made in this file's context.
//
// The sheet a long press opens on a message, along the bottom of the item it is declared in: the
// quick reactions, the default-reaction choice, and the rows the message allows, top to bottom,
// scrolling when they do not fit. Open while the model asks; every way of closing it answers the
// model once. The default-reaction picker it opens lies over it.
Popup {
    id: sheet
    objectName: "message-action-sheet"
    required property MessageActionSheetModel model

    x: parent ? (parent.width - sheet.width) / 2 : 0
    y: parent ? parent.height - sheet.height : 0
    width: parent ? Math.min(640, parent.width) : 640
    height: Math.min(body.implicitHeight + sheet.topPadding + sheet.bottomPadding, parent ? parent.height : 640)
    padding: 0
    topPadding: 0
    bottomPadding: 12
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: sheet.model.dismiss()
    // Followed rather than bound: closing the popup itself would break a binding of `visible`.
    function follow() {
        if (sheet.model.open)
            sheet.open()
        else
            sheet.close()
    }
    Component.onCompleted: sheet.follow()

    Connections {
        target: sheet.model
        function onOpenChanged() { sheet.follow() }
    }

    background: Rectangle {
        radius: 16
        color: Theme.colors.surfaceContainerHigh
        // Only the top corners are rounded: the sheet sits on the window's lower edge.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 16
            color: parent.color
        }
    }

    component SheetRow: ItemDelegate {
        id: row
        property int glyph: MessageActionGlyph.Reply
        property bool filledGlyph: false
        // What the screen reader says when it differs from the text.
        property string spokenText: row.text
        Layout.fillWidth: true
        leftPadding: 24
        rightPadding: 24
        topPadding: 12
        bottomPadding: 12
        font.family: Theme.fontFamily
        font.pixelSize: 15 * Theme.textScale
        Accessible.role: Accessible.Button
        Accessible.name: row.spokenText
        background: Rectangle {
            color: row.down ? Theme.colors.surfaceContainerHighest
                            : row.hovered ? Theme.colors.surfaceContainer : "transparent"
        }
        contentItem: RowLayout {
            spacing: 16
            MessageActionGlyph {
                Layout.preferredWidth: 22
                Layout.preferredHeight: 22
                kind: row.glyph
                filled: row.filledGlyph
                color: row.enabled ? Theme.colors.onSurfaceVariant : Theme.colors.outlineVariant
            }
            Text {
                Layout.fillWidth: true
                text: row.text
                font: row.font
                color: row.enabled ? Theme.colors.onSurface : Theme.colors.outlineVariant
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
            }
        }
    }

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: body.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height

        ColumnLayout {
            id: body
            width: sheet.width
            spacing: 0

            // The drag handle.
            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: 20
                Rectangle {
                    objectName: "message-action-sheet-handle"
                    anchors.centerIn: parent
                    width: 32
                    height: 4
                    radius: 2
                    color: Theme.colors.onSurfaceVariant
                    opacity: 0.4
                }
            }

            Label {
                objectName: "message-action-sheet-title"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.bottomMargin: 8
                text: qsTr("Ações da mensagem")
                wrapMode: Text.WordWrap
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 16 * Theme.textScale
                font.weight: Font.DemiBold
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            Flow {
                objectName: "message-quick-reactions"
                visible: sheet.model.reactionsShown
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                // Spread over the line: the spacing takes what the buttons leave.
                readonly property int buttonSide: 44
                readonly property int perLine: Math.max(1, Math.min(reactionRepeater.count,
                                                                    Math.floor(width / buttonSide)))
                spacing: perLine > 1 ? Math.max(0, Math.floor((width - perLine * buttonSide) / (perLine - 1))) : 0
                Accessible.role: Accessible.Grouping
                Accessible.name: qsTr("Reagir à mensagem")

                Repeater {
                    id: reactionRepeater
                    model: sheet.model.quickReactions
                    delegate: ToolButton {
                        id: reaction
                        required property string emoji
                        required property string label
                        objectName: "reaction-picker-" + emoji
                        width: 44
                        height: 44
                        Accessible.role: Accessible.Button
                        Accessible.name: label
                        onClicked: sheet.model.choose("reaction:" + emoji) // qmllint disable unqualified
                        background: Rectangle {
                            radius: width / 2
                            color: Theme.colors.onSurface
                            opacity: reaction.down ? 0.12 : reaction.hovered ? 0.08 : 0
                        }
                        contentItem: ChatReactionGlyph {
                            emoji: reaction.emoji
                            size: 24
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                    }
                }
            }

            ToolButton {
                id: customize
                objectName: "choose-default-reaction"
                visible: sheet.model.reactionsShown
                Layout.alignment: Qt.AlignRight
                Layout.rightMargin: 16
                text: qsTr("Escolher reação padrão")
                Accessible.role: Accessible.Button
                Accessible.name: text
                onClicked: sheet.model.choose("customize-reaction")
                background: Rectangle {
                    radius: 18
                    color: Theme.colors.primary
                    opacity: customize.down ? 0.12 : customize.hovered ? 0.08 : 0
                }
                contentItem: RowLayout {
                    spacing: 6
                    MessageActionGlyph {
                        Layout.preferredWidth: 16
                        Layout.preferredHeight: 16
                        kind: MessageActionGlyph.Tune
                        color: Theme.colors.primary
                    }
                    Text {
                        text: customize.text
                        color: Theme.colors.primary
                        font.family: Theme.fontFamily
                        font.pixelSize: 14 * Theme.textScale
                        font.weight: Font.Medium
                    }
                }
            }

            Rectangle {
                visible: sheet.model.reactionsShown
                Layout.fillWidth: true
                Layout.topMargin: 4
                Layout.bottomMargin: 4
                Layout.preferredHeight: 1
                color: Theme.colors.outlineVariant
            }

            SheetRow {
                objectName: "reply-to-message-" + sheet.model.identity
                visible: sheet.model.reactionsShown
                glyph: MessageActionGlyph.Reply
                text: qsTr("Responder")
                onClicked: sheet.model.choose("reply")
            }
            SheetRow {
                objectName: "forward-message-" + sheet.model.identity
                visible: sheet.model.forwardShown
                glyph: MessageActionGlyph.Forward
                text: qsTr("Encaminhar")
                spokenText: qsTr("Encaminhar mensagem")
                onClicked: sheet.model.choose("forward")
            }
            SheetRow {
                objectName: "edit-message-" + sheet.model.identity
                visible: sheet.model.editShown
                glyph: MessageActionGlyph.Edit
                text: qsTr("Editar")
                spokenText: qsTr("Editar mensagem")
                onClicked: sheet.model.choose("edit")
            }
            SheetRow {
                objectName: "delete-message-" + sheet.model.identity
                visible: sheet.model.deleteShown
                glyph: MessageActionGlyph.Delete
                text: qsTr("Apagar")
                spokenText: qsTr("Apagar mensagem")
                onClicked: sheet.model.choose("delete")
            }
            SheetRow {
                objectName: "toggle-starred-" + sheet.model.identity
                visible: sheet.model.reactionsShown
                enabled: sheet.model.starAvailable
                glyph: MessageActionGlyph.Star
                filledGlyph: sheet.model.starred
                text: !sheet.model.starAvailable ? qsTr("Destaques indisponíveis")
                                                 : sheet.model.starred ? qsTr("Remover destaque") : qsTr("Destacar")
                onClicked: sheet.model.choose("star")
            }
            SheetRow {
                objectName: "toggle-pinned-" + sheet.model.identity
                visible: sheet.model.reactionsShown
                glyph: MessageActionGlyph.Pin
                filledGlyph: sheet.model.pinned
                text: sheet.model.pinned ? qsTr("Desafixar mensagem") : qsTr("Fixar mensagem")
                onClicked: sheet.model.choose("toggle-pinned")
            }
        }
    }
}
