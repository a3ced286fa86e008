import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// Lines marked "qmllint disable unqualified" read this file's ids inside an inline component:
// the linter of Qt 6.4 cannot tell that these are made in this file's context.
//
// The attachment sheet of the panorama layouts: "Enviar arquivo" with a close button over one
// tile per kind; a tap answers the button with the tile's kind.
ChatAttachmentSheet {
    id: sheet
    required property PanoramaAttachmentButtonModel model

    objectName: "panorama-attachment-sheet"
    shown: sheet.model.sheetOpen
    height: body.implicitHeight + sheet.topPadding + sheet.bottomPadding
    onDismissed: sheet.model.answer("")

    component Tile: ItemDelegate {
        id: tile
        required property string key
        property int glyph: TrivaloIcon.Attachment
        property bool useGlyph: true
        objectName: "attach-" + tile.key
        Layout.fillWidth: true
        leftPadding: 24
        rightPadding: 24
        opacity: tile.enabled ? 1 : 0.38
        font.family: Theme.fontFamily
        font.pixelSize: 15 * Theme.textScale
        Accessible.name: tile.text
        // Chosen by a screen reader (or the keyboard user it serves) as by a click.
        Accessible.onPressAction: tile.clicked()
        background: Rectangle {
            color: tile.down ? Theme.colors.surfaceContainerHighest
                             : tile.hovered ? Theme.colors.surfaceContainer : "transparent"
        }
        contentItem: RowLayout {
            spacing: 16
            Rectangle {
                Layout.preferredWidth: 36
                Layout.preferredHeight: 36
                radius: 18
                color: Theme.colors.primaryContainer
                TrivaloIcon {
                    anchors.centerIn: parent
                    visible: tile.useGlyph
                    kind: tile.glyph
                    size: 20
                    color: Theme.colors.onPrimaryContainer
                }
                Text {
                    anchors.centerIn: parent
                    visible: !tile.useGlyph
                    text: tile.key === "image" ? "\u{1F5BC}" : tile.key === "location" ? "\u{1F4CD}"
                        : tile.key === "poll" ? "\u{1F4CA}" : "\u{1F3B5}"
                    font.pixelSize: 18
                }
            }
            Text {
                Layout.fillWidth: true
                text: tile.text
                font: tile.font
                color: Theme.colors.onSurface
                elide: Text.ElideRight
            }
        }
        onClicked: sheet.model.answer(tile.key) // qmllint disable unqualified
    }

    ColumnLayout {
        id: body
        objectName: "panorama-attachment-sheet-body"
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 8
            Text {
                objectName: "panorama-attachment-sheet-title"
                Layout.fillWidth: true
                text: qsTr("Enviar arquivo")
                font.family: Theme.fontFamily
                font.pixelSize: 18 * Theme.textScale
                font.weight: Font.DemiBold
                color: Theme.colors.onSurface
            }
            ToolButton {
                objectName: "panorama-attachment-sheet-close"
                Accessible.name: qsTr("Fechar")
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Fechar")
                contentItem: TrivaloIcon { kind: TrivaloIcon.Close; size: 22; color: Theme.colors.onSurfaceVariant }
                background: Item {}
                onClicked: sheet.model.answer("")
            }
        }
        Tile { key: "image"; text: qsTr("Fotos"); useGlyph: false }
        Tile { key: "camera"; text: qsTr("Câmera"); glyph: TrivaloIcon.Camera; visible: sheet.model.cameraOffered }
        Tile { key: "video"; text: qsTr("Vídeo"); glyph: TrivaloIcon.Video }
        Tile { key: "audio"; text: qsTr("Arquivo de áudio"); useGlyph: false }
        Tile { key: "document"; text: qsTr("Documento"); glyph: TrivaloIcon.Attachment }
        Tile { key: "location"; text: qsTr("Localização"); useGlyph: false; enabled: sheet.model.locationAvailable }
        Tile { key: "contact"; text: qsTr("Contato"); glyph: TrivaloIcon.ContactPage; enabled: sheet.model.contactAvailable }
        Tile { key: "poll"; text: qsTr("Enquete"); useGlyph: false; enabled: sheet.model.pollAvailable }
    }
}
