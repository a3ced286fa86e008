import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// Lines marked "qmllint disable unqualified" read this file's ids inside a delegate or an inline
// component: Qt 6.4's qmllint cannot tell that it is made in this file's context.
//
// The sheet in which the user picks the preferred reaction: a title with a close button, a line
// saying what it is for, the save's error, and the chat's emoji as a wrapping grid, the current
// choice highlighted. Along the bottom of the item it is declared in, at most 480 wide, scrolling
// when it does not fit. Open while the model asks.
Popup {
    id: sheet
    objectName: "default-reaction-picker"
    required property DefaultReactionPickerModel model

    x: parent ? (parent.width - sheet.width) / 2 : 0
    y: parent ? parent.height - sheet.height : 0
    width: parent ? Math.min(480, parent.width) : 480
    height: Math.min(body.implicitHeight + sheet.topPadding + sheet.bottomPadding, parent ? parent.height : 640)
    padding: 0
    bottomPadding: 16
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: sheet.model.close()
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
        color: Theme.colors.surfaceContainerLow
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 16
            color: parent.color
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

            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: 20
                Rectangle {
                    objectName: "default-reaction-picker-handle"
                    anchors.centerIn: parent
                    width: 32
                    height: 4
                    radius: 2
                    color: Theme.colors.onSurfaceVariant
                    opacity: 0.4
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 8
                spacing: 8
                Label {
                    objectName: "default-reaction-picker-title"
                    Layout.fillWidth: true
                    text: qsTr("Reação padrão")
                    color: Theme.colors.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 18 * Theme.textScale
                    font.weight: Font.DemiBold
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                ToolButton {
                    id: closeButton
                    objectName: "default-reaction-picker-close"
                    Layout.preferredWidth: 40
                    Layout.preferredHeight: 40
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Fechar")
                    Accessible.name: qsTr("Fechar")
                    onClicked: sheet.model.close()
                    background: Rectangle {
                        radius: width / 2
                        color: Theme.colors.onSurface
                        opacity: closeButton.down ? 0.12 : closeButton.hovered ? 0.08 : 0
                    }
                    contentItem: TrivaloIcon {
                        kind: TrivaloIcon.Close
                        size: 20
                        color: Theme.colors.onSurfaceVariant
                    }
                }
            }

            Label {
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.bottomMargin: 8
                text: qsTr("Escolha a primeira reação que aparece ao segurar uma mensagem.")
                wrapMode: Text.WordWrap
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 14 * Theme.textScale
            }

            Label {
                objectName: "default-reaction-picker-error"
                visible: sheet.model.errorText !== ""
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.bottomMargin: 8
                text: sheet.model.errorText
                wrapMode: Text.WordWrap
                color: Theme.colors.error
                font.family: Theme.fontFamily
                font.pixelSize: 14 * Theme.textScale
            }

            Flow {
                objectName: "default-reaction-grid"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                spacing: 4

                Repeater {
                    model: ChatEmoji.catalogue
                    delegate: ToolButton {
                        id: cell
                        required property string emoji
                        required property string name
                        readonly property bool current: emoji === sheet.model.currentEmoji // qmllint disable unqualified
                        objectName: "default-reaction-" + emoji
                        width: 44
                        height: 44
                        enabled: !sheet.model.busy // qmllint disable unqualified
                        ToolTip.visible: hovered
                        ToolTip.text: qsTr(name)
                        Accessible.role: Accessible.Button
                        Accessible.name: qsTr(name)
                        onClicked: sheet.model.select(emoji) // qmllint disable unqualified
                        background: Rectangle {
                            radius: 10
                            color: cell.current ? Theme.colors.primaryContainer
                                                : cell.down ? Qt.rgba(0.5, 0.5, 0.5, 0.2)
                                                            : cell.hovered ? Qt.rgba(0.5, 0.5, 0.5, 0.12) : "transparent"
                        }
                        contentItem: ChatReactionGlyph {
                            emoji: cell.emoji
                            size: 23
                            opacity: cell.enabled ? 1 : 0.5
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                    }
                }
            }
        }
    }
}
