import QtQuick
import QtQuick.Controls.Basic

// The root view. It fills the host's window; the screens join it as their issues land.
Item {
    id: root
    objectName: "trivalo-root"
    anchors.fill: parent

    Rectangle {
        anchors.fill: parent
        color: "#101418"
    }

    Label {
        anchors.centerIn: parent
        text: "Trivalo"
        color: "#e6e9ec"
        font.pixelSize: 28
    }
}
