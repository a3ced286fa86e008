import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Settings

// One wallpaper of the gallery: its preview over its label. The selected one is outlined in the
// primary colour and carries a check badge. Disabled while a choice runs.
AbstractButton {
    id: tile
    required property string name
    required property string label
    required property string imageFile
    required property bool selected

    objectName: "chat-wallpaper-" + name
    padding: tile.selected ? 6 : 5
    hoverEnabled: true

    Accessible.role: Accessible.Button
    Accessible.name: qsTr(tile.label)
    Accessible.selectable: true
    Accessible.selected: tile.selected

    background: Rectangle {
        radius: 14
        color: tile.selected ? Theme.colors.secondaryContainer : Theme.colors.surfaceContainerLow
        border.width: tile.selected ? 2 : 1
        border.color: tile.selected ? Theme.colors.primary : Theme.colors.outlineVariant
        opacity: tile.enabled ? 1 : 0.6
    }

    contentItem: ColumnLayout {
        spacing: 6

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: width / 1.95

            WallpaperLayerView {
                anchors.fill: parent
                style: tile.name
                imageFile: tile.imageFile
                clip: true
            }
            Rectangle {
                objectName: "chat-wallpaper-check"
                visible: tile.selected
                width: 22
                height: 22
                radius: 11
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 6
                color: Theme.colors.primary
                Text {
                    anchors.centerIn: parent
                    text: "✓"
                    color: Theme.colors.onPrimary
                    font.pixelSize: 13
                    font.bold: true
                }
            }
        }
        Label {
            Layout.fillWidth: true
            text: qsTr(tile.label)
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            color: tile.selected ? Theme.colors.onSecondaryContainer : Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 13 * Theme.textScale
            font.weight: tile.selected ? Font.DemiBold : Font.Normal
        }
    }
}
