import QtQuick
import Trivalo.Core

// The assistant's round portrait: the first letter of its name on a round tile.
Rectangle {
    id: portrait
    property string name: ""
    property real size: 44
    width: size
    height: size
    radius: size / 2
    color: Theme.colors.primaryContainer
    Accessible.ignored: true

    Text {
        anchors.centerIn: parent
        text: portrait.name.length > 0 ? portrait.name.charAt(0).toUpperCase() : ""
        color: Theme.colors.onPrimaryContainer
        font.family: Theme.fontFamily
        font.pixelSize: portrait.size * 0.5
        font.bold: true
    }
}
