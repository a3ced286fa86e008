import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core

// One saved row; it does nothing when tapped. Its values are the list's roles.
Item {
    id: tile
    objectName: "local-list-preview-tile"

    required property string title
    required property bool group
    implicitHeight: 64

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 16

        TrivaloIcon {
            kind: tile.group ? TrivaloIcon.GroupAdd : TrivaloIcon.PersonAdd
            size: 28
            color: Theme.colors.onSurfaceVariant
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                elide: Text.ElideRight
                text: tile.title
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 15 * Theme.textScale
            }
            Label {
                text: qsTr("Lista salva")
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 13 * Theme.textScale
            }
        }
    }
}
