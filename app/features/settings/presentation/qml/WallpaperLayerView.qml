import QtQuick
import Trivalo.Core

// A chat wallpaper drawn in the current theme: `style` is the stored name ("image" with
// `imageFile`, a path).
Item {
    id: layer
    property string style: "theme"
    property string imageFile: ""

    Rectangle {
        anchors.fill: parent
        color: Theme.chat.background
    }
}
