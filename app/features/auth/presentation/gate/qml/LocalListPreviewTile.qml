import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Icons
import Trivalo.Localization
import Trivalo.Theme

// One saved row; it does nothing when tapped.
Item {
    id: tile
    objectName: "local-list-preview-tile"

    property var entry: ({})
    implicitHeight: 64

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 16

        TrivaloIcon {
            kind: tile.entry.group ? TrivaloIcon.GroupAdd : TrivaloIcon.PersonAdd
            size: 28
            color: Theme.colors.onSurfaceVariant
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                elide: Text.ElideRight
                text: tile.entry.title || ""
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 15 * Theme.textScale
            }
            Label {
                text: UiText.uiLabel("Lista salva")
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 13 * Theme.textScale
            }
        }
    }
}
