import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Settings

// The storage setting that copies received photos and videos into Pictures. The model says
// whether it is on, whether it can be changed now and what the line below the title says.
ItemDelegate {
    id: tile
    required property SaveReceivedMediaTileModel model

    objectName: "save-received-media-tile"
    visible: tile.model.shown
    enabled: tile.model.interactive
    // Checkable, so that the accessibility tree reads the switch's state from the row itself.
    checkable: true
    checked: tile.model.checked
    Accessible.name: tile.model.title
    Accessible.description: tile.model.description
    Accessible.onPressAction: tile.clicked()
    implicitHeight: tile.model.shown ? 72 : 0
    leftPadding: 16
    rightPadding: 16
    // A press toggles the row before it reports the click: ask the model with what it had, then
    // show what it says.
    onClicked: {
        tile.model.toggle(!tile.model.checked)
        tile.checked = Qt.binding(function() { return tile.model.checked })
    }

    contentItem: RowLayout {
        spacing: 16
        TrivaloIcon {
            kind: TrivaloIcon.Camera
            size: 24
            color: Theme.colors.onSurfaceVariant
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: tile.model.title
                elide: Text.ElideRight
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 16 * Theme.textScale
            }
            Label {
                objectName: "save-received-media-description"
                Layout.fillWidth: true
                text: tile.model.description
                wrapMode: Text.WordWrap
                maximumLineCount: 3
                elide: Text.ElideRight
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 13 * Theme.textScale
            }
        }
        Switch {
            objectName: "save-received-media-switch"
            checked: tile.model.checked
            enabled: tile.model.interactive
            // The model decides: a press asks it, and the switch shows what it then says.
            onToggled: {
                tile.model.toggle(checked)
                checked = Qt.binding(function() { return tile.model.checked })
            }
            Accessible.ignored: true
        }
    }
    background: Rectangle { color: tile.hovered ? Theme.colors.surfaceContainerHigh : "transparent" }
}
