import QtQuick
import QtQuick.Layouts
import Trivalo.Core

// A titled card of the contact forms: the icon and the title on top, the fields below, stretched
// to the card's width.
Rectangle {
    id: section
    required property string title
    required property int iconKind
    default property alias fields: body.data

    implicitHeight: content.implicitHeight + 32
    Layout.fillWidth: true
    Layout.bottomMargin: 14
    radius: 18
    color: Theme.colors.surfaceContainerLow
    border.width: 1
    border.color: Theme.colors.outlineVariant

    ColumnLayout {
        id: content
        x: 16
        y: 16
        width: section.width - 32
        spacing: 16

        RowLayout {
            spacing: 10
            Layout.fillWidth: true
            TrivaloIcon {
                kind: section.iconKind
                size: 20
                color: Theme.colors.primary
            }
            Text {
                Layout.fillWidth: true
                text: section.title
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 16 * Theme.textScale
                font.weight: Font.Medium
                wrapMode: Text.Wrap
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }

        ColumnLayout {
            id: body
            Layout.fillWidth: true
            spacing: 0
        }
    }
}
