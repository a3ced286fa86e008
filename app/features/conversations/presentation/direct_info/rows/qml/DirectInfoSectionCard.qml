import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core

// A titled flat card of info rows: the title above the rows, left-aligned.
Rectangle {
    id: card

    property string title: ""
    default property alias content: body.data

    implicitHeight: column.implicitHeight + 16
    radius: Theme.cornerRadius
    color: Theme.colors.surfaceContainerLow
    border.width: Theme.usesRoundedStyle ? 0 : 1
    border.color: Theme.colors.outlineVariant

    Column {
        id: column
        x: 0
        y: 8
        width: card.width
        spacing: 4

        Label {
            objectName: "direct-info-section-title"
            visible: card.title !== ""
            x: 16
            width: card.width - 32
            text: card.title
            color: Theme.colors.primary
            font.family: Theme.fontFamily
            font.pixelSize: 13 * Theme.textScale
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
            Accessible.name: card.title
        }
        Column {
            id: body
            width: card.width
        }
    }
}
