import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core

// A titled card of the settings pages. The content stretches to the card's width.
Pane {
    id: panel
    property string title: ""
    default property alias content: column.data

    padding: 16
    background: Rectangle {
        color: Theme.colors.surfaceContainerLow
        border.color: Theme.colors.outlineVariant
        border.width: 1
        radius: 18
    }

    ColumnLayout {
        id: column
        width: panel.availableWidth
        spacing: 12

        Label {
            visible: panel.title !== ""
            Layout.fillWidth: true
            text: panel.title
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 16 * Theme.textScale
            font.weight: Font.Bold
            Accessible.role: Accessible.Heading
            Accessible.name: panel.title
        }
    }
}
