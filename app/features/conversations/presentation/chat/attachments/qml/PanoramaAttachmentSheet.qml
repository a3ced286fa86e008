import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// Lines marked "qmllint disable unqualified" read this file's ids inside an inline component:
// the linter of Qt 6.4 cannot tell that these are made in this file's context.
//
// The attachment sheet of the panorama layouts: "Enviar arquivo" with a close button over a grid
// of the entries the button's model offers; a tap on an enabled tile answers the button with the
// tile's key. At most four fifths of the window high; the grid scrolls under the title.
ChatAttachmentSheet {
    id: sheet
    required property PanoramaAttachmentButtonModel model

    objectName: "panorama-attachment-sheet"
    shown: sheet.model.sheetOpen
    height: Math.min(body.implicitHeight + sheet.topPadding + sheet.bottomPadding,
                     sheet.parent ? sheet.parent.height * 0.8 : 0)
    onDismissed: sheet.model.answer("")

    component Tile: ItemDelegate {
        id: tile
        required property string key
        required property string label
        required property int glyph
        required property string symbol
        required property color tint
        required property bool available
        objectName: "attach-" + tile.key
        enabled: tile.available
        width: grid.tileWidth // qmllint disable unqualified
        padding: 0
        topPadding: 4
        bottomPadding: 4
        text: qsTr(tile.label)
        opacity: tile.enabled ? 1 : 0.38
        font.family: Theme.fontFamily
        font.pixelSize: 13 * Theme.textScale
        Accessible.name: tile.text
        // Chosen by a screen reader (or the keyboard user it serves) as by a click.
        Accessible.onPressAction: tile.clicked()
        background: Rectangle {
            radius: 12
            color: tile.down ? Theme.colors.surfaceContainerHighest
                             : tile.hovered ? Theme.colors.surfaceContainer : "transparent"
        }
        contentItem: ColumnLayout {
            spacing: 8
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 50
                Layout.preferredHeight: 50
                radius: 25
                color: tile.tint
                TrivaloIcon {
                    anchors.centerIn: parent
                    visible: tile.glyph >= 0
                    kind: tile.glyph >= 0 ? tile.glyph : TrivaloIcon.Attachment
                    size: 24
                    color: "white"
                }
                Text {
                    anchors.centerIn: parent
                    visible: tile.glyph < 0
                    text: tile.symbol
                    color: "white"
                    font.pixelSize: 22
                }
            }
            Text {
                Layout.fillWidth: true
                text: tile.text
                font: tile.font
                color: Theme.colors.onSurface
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
        onClicked: sheet.model.answer(tile.key) // qmllint disable unqualified
    }

    ColumnLayout {
        id: body
        objectName: "panorama-attachment-sheet-body"
        anchors.fill: parent
        spacing: 8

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
        // The title stays; the tiles scroll when the window is lower than they are.
        Flickable {
            id: scroller
            objectName: "panorama-attachment-sheet-scroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: grid.implicitHeight
            contentWidth: width
            contentHeight: grid.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            interactive: contentHeight > height
            ScrollBar.vertical: ScrollBar { policy: scroller.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }

            Grid {
                id: grid
                objectName: "panorama-attachment-sheet-grid"
                readonly property real availableWidth: Math.max(0, scroller.width - 48)
                readonly property real tileWidth: sheet.model.tileWidth(grid.availableWidth, grid.columns)
                x: 24
                width: grid.availableWidth
                columns: sheet.model.columns(grid.availableWidth, Theme.textScale)
                columnSpacing: 16
                rowSpacing: 12
                Repeater {
                    model: sheet.model.entries
                    delegate: Tile {}
                }
            }
        }
    }
}
