import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core

// A card of the preferences page: its heading and its rows.
Rectangle {
    id: card
    property string heading: ""
    default property alias rows: column.data

    Layout.fillWidth: true
    implicitHeight: column.implicitHeight + 16
    radius: 16
    color: Theme.colors.surfaceContainerLow

    ColumnLayout {
        id: column
        width: parent.width
        y: 8
        spacing: 0
        Label {
            Layout.fillWidth: true
            leftPadding: 16
            topPadding: 8
            bottomPadding: 4
            text: card.heading
            color: Theme.colors.primary
            font.family: Theme.fontFamily
            font.pixelSize: 14 * Theme.textScale
            font.weight: Font.DemiBold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }
}
