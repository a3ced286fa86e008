import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Settings

// The current wallpaper behind a sample incoming message.
Item {
    id: preview
    property string style: "theme"
    property string imageFile: ""

    implicitHeight: 126

    WallpaperLayerView {
        anchors.fill: parent
        style: preview.style
        imageFile: preview.imageFile
    }
    // The bubble of an incoming message: rounded but for its small bottom-left corner.
    // Lines marked "qmllint disable" read the chat palette, a map whose keys the linter of Qt 6.4
    // cannot see.
    Rectangle {
        id: bubble
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: 14
        width: Math.min(sample.implicitWidth + 24, preview.width - 28)
        height: sample.implicitHeight + 16
        radius: 14
        color: Theme.chat.incomingBubble // qmllint disable
        border.width: 1
        border.color: Theme.chat.incomingBorder // qmllint disable

        Rectangle {
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            width: 14
            height: 14
            radius: 3
            color: Theme.chat.incomingBubble // qmllint disable
            border.width: 1
            border.color: Theme.chat.incomingBorder // qmllint disable
        }
        Rectangle {
            // Covers the inner edges of the small corner so the border runs only outside.
            x: 1
            y: parent.height - 15
            width: 14
            height: 14
            color: Theme.chat.incomingBubble // qmllint disable
        }
        Label {
            id: sample
            anchors.centerIn: parent
            width: Math.min(implicitWidth, preview.width - 52)
            text: qsTr("Prévia da conversa")
            elide: Text.ElideRight
            color: Theme.chat.incomingText // qmllint disable
            font.family: Theme.fontFamily
            font.pixelSize: 14 * Theme.textScale
        }
    }
}
