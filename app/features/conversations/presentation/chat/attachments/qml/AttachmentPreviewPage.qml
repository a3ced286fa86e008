import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// One local attachment full size under an app bar with its name: an image as a square of its
// colour, anything else as a card with its name and size. Back (the arrow or Escape) closes it.
Rectangle {
    id: page
    objectName: "attachment-preview-page"
    required property AttachmentPreviewPageModel model

    color: Theme.colors.surface
    focus: true
    Keys.onEscapePressed: page.model.back()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            spacing: 4
            ToolButton {
                objectName: "attachment-preview-back"
                Accessible.name: qsTr("Voltar")
                contentItem: TrivaloIcon { kind: TrivaloIcon.ArrowBack; size: 24; color: Theme.colors.onSurface }
                background: Item {}
                onClicked: page.model.back()
            }
            Text {
                objectName: "attachment-preview-title"
                Layout.fillWidth: true
                text: page.model.title
                elide: Text.ElideRight
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 20 * Theme.textScale
                font.weight: Font.DemiBold
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Rectangle {
                objectName: "attachment-image-preview"
                visible: page.model.image
                anchors.centerIn: parent
                width: 280
                height: 280
                color: page.model.color
                Accessible.role: Accessible.Graphic
                Accessible.name: page.model.title
                // A picture glyph: a frame with a sun over a hill, in white, 96 across.
                Item {
                    anchors.centerIn: parent
                    width: 96
                    height: 96
                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: 8
                        radius: 10
                        color: "transparent"
                        border.color: "white"
                        border.width: 6
                        clip: true
                        Rectangle {
                            x: 18
                            y: 18
                            width: 18
                            height: 18
                            radius: 9
                            color: "white"
                        }
                        Rectangle {
                            x: 22
                            y: 46
                            width: 44
                            height: 44
                            rotation: 45
                            color: "white"
                        }
                    }
                }
            }

            Rectangle {
                objectName: "attachment-document-preview"
                visible: !page.model.image
                anchors.centerIn: parent
                width: Math.min(320, parent.width - 48)
                height: card.implicitHeight + 48
                radius: 16
                color: Theme.colors.surfaceContainerHigh
                ColumnLayout {
                    id: card
                    anchors.centerIn: parent
                    width: parent.width - 48
                    spacing: 12
                    Text {
                        Layout.alignment: Qt.AlignHCenter
                        text: "\u{1F4C4}"
                        font.pixelSize: 64
                        Accessible.ignored: true
                    }
                    Text {
                        objectName: "attachment-document-preview-name"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: page.model.title
                        wrapMode: Text.Wrap
                        color: Theme.colors.onSurface
                        font.family: Theme.fontFamily
                        font.pixelSize: 16 * Theme.textScale
                        font.weight: Font.DemiBold
                    }
                    Text {
                        objectName: "attachment-document-preview-size"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: page.model.sizeLabel
                        color: Theme.colors.onSurfaceVariant
                        font.family: Theme.fontFamily
                        font.pixelSize: 14 * Theme.textScale
                    }
                }
            }
        }
    }
}
