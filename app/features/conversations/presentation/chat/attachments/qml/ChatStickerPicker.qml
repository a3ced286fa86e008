import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// Lines marked "qmllint disable unqualified" read this file's ids inside a delegate: the linter
// of Qt 6.4 cannot tell that these are made in this file's context.
//
// The favourite-sticker sheet: the title and a close button over the account-changed text, the
// progress ring, the load failure with its retry, the empty state or the grid with the create
// button. Every way out without a sticker answers the model with none.
ChatAttachmentSheet {
    id: sheet
    required property ChatStickerPickerModel model

    objectName: "chat-sticker-picker"
    shown: true
    height: sheet.model.sheetHeight(parent ? parent.height : 560)
    onDismissed: sheet.model.close()

    ColumnLayout {
        objectName: "chat-sticker-picker-body"
        anchors.fill: parent
        spacing: 4

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 8
            Text {
                Layout.fillWidth: true
                text: qsTr("Figurinhas favoritas")
                font.family: Theme.fontFamily
                font.pixelSize: 18 * Theme.textScale
                font.weight: Font.DemiBold
                color: Theme.colors.onSurface
            }
            ToolButton {
                objectName: "chat-sticker-picker-close"
                Accessible.name: qsTr("Fechar")
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Fechar")
                contentItem: TrivaloIcon { kind: TrivaloIcon.Close; size: 22; color: Theme.colors.onSurfaceVariant }
                background: Item {}
                onClicked: sheet.model.close()
            }
        }

        Text {
            objectName: "chat-sticker-picker-account-changed"
            visible: sheet.model.phase === ChatStickerPickerModel.AccountChanged
            Layout.fillWidth: true
            Layout.fillHeight: true
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
            text: qsTr("A conta mudou. Abra as figurinhas novamente.")
            font.family: Theme.fontFamily
            font.pixelSize: 15 * Theme.textScale
            color: Theme.colors.onSurfaceVariant
        }

        Item {
            visible: sheet.model.phase === ChatStickerPickerModel.Loading
            Layout.fillWidth: true
            Layout.fillHeight: true
            BusyIndicator {
                objectName: "chat-sticker-picker-loading"
                anchors.centerIn: parent
                running: parent.visible
            }
        }

        ColumnLayout {
            visible: sheet.model.phase === ChatStickerPickerModel.Failed
            Layout.fillWidth: true
            Layout.fillHeight: true
            Item { Layout.fillHeight: true }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Não foi possível carregar suas figurinhas.")
                font.family: Theme.fontFamily
                font.pixelSize: 15 * Theme.textScale
                color: Theme.colors.onSurface
            }
            Button {
                objectName: "chat-sticker-picker-retry"
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Tentar novamente")
                onClicked: sheet.model.reload()
            }
            Item { Layout.fillHeight: true }
        }

        ColumnLayout {
            visible: sheet.model.phase === ChatStickerPickerModel.Empty
            Layout.fillWidth: true
            Layout.fillHeight: true
            Item { Layout.fillHeight: true }
            ChatComposerGlyph {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                kind: ChatComposerGlyph.Sticker
                color: Theme.colors.onSurfaceVariant
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Nenhuma figurinha favorita")
                font.family: Theme.fontFamily
                font.pixelSize: 15 * Theme.textScale
                color: Theme.colors.onSurface
            }
            CreateButton { Layout.alignment: Qt.AlignHCenter }
            Item { Layout.fillHeight: true }
        }

        ScrollView {
            visible: sheet.model.phase === ChatStickerPickerModel.Ready
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            contentWidth: availableWidth
            clip: true

            ColumnLayout {
                width: parent.width
                spacing: 8
                Text {
                    objectName: "chat-sticker-picker-hint"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: sheet.model.hintText
                    font.family: Theme.fontFamily
                    font.pixelSize: 14 * Theme.textScale
                    color: Theme.colors.onSurfaceVariant
                }
                Text {
                    objectName: "chat-sticker-picker-error"
                    visible: sheet.model.errorText !== ""
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: sheet.model.errorText
                    font.family: Theme.fontFamily
                    font.pixelSize: 14 * Theme.textScale
                    color: Theme.colors.error
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
                Flow {
                    id: grid
                    Layout.fillWidth: true
                    spacing: 8
                    // Cells at most 95 wide: as many per row as fit, sharing the width evenly.
                    readonly property int columns: Math.max(1, Math.ceil((width + spacing) / (95 + spacing)))
                    readonly property real cell: Math.floor((width - (columns - 1) * spacing) / columns)
                    Repeater {
                        model: sheet.model.stickers
                        delegate: ItemDelegate {
                            id: cell
                            required property string stickerId
                            required property url file
                            required property string label
                            objectName: "chat-sticker-" + cell.stickerId
                            width: grid.cell // qmllint disable unqualified
                            height: grid.cell // qmllint disable unqualified
                            padding: 6
                            Accessible.name: cell.label
                            onClicked: sheet.model.choose(cell.stickerId) // qmllint disable unqualified
                            background: Rectangle {
                                radius: 12
                                color: cell.hovered ? Theme.colors.surfaceContainerHigh : Theme.colors.surfaceContainer
                            }
                            contentItem: Image {
                                source: cell.file
                                sourceSize.width: 180
                                fillMode: Image.PreserveAspectFit
                                asynchronous: true
                                // A file that cannot be drawn shows the broken-image mark.
                                Text {
                                    anchors.centerIn: parent
                                    visible: parent.status === Image.Error || parent.status === Image.Null
                                    text: "\u{1F5BC}"
                                    font.pixelSize: 24
                                    Accessible.name: qsTr("Figurinha indisponível")
                                }
                            }
                        }
                    }
                }
                CreateButton { Layout.alignment: Qt.AlignLeft }
            }
        }
    }

    component CreateButton: Button {
        objectName: "chat-sticker-picker-create"
        text: "+  " + sheet.model.createText // qmllint disable unqualified
        enabled: !sheet.model.busy // qmllint disable unqualified
        onClicked: sheet.model.create() // qmllint disable unqualified
    }
}
