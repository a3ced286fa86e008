import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core

// What the pane beside the list shows while nothing is open: an icon tile, a title and a line.
Flickable {
    id: placeholder
    property string title: ""
    property string message: ""

    contentHeight: Math.max(height, column.implicitHeight + 48)
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    Column {
        id: column
        width: Math.min(placeholder.width - 48, 420)
        anchors.horizontalCenter: parent.horizontalCenter
        y: Math.max(24, (placeholder.height - implicitHeight) / 2)
        spacing: 12

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 64
            height: 64
            radius: 20
            color: Theme.colors.primaryContainer
            TrivaloIcon {
                anchors.centerIn: parent
                kind: TrivaloIcon.Conversations
                size: 30
                selected: true
                color: Theme.colors.onPrimaryContainer
            }
        }
        Label {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: placeholder.title
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 22 * Theme.textScale
        }
        Label {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: placeholder.message
            color: Theme.colors.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 14 * Theme.textScale
        }
    }
}
