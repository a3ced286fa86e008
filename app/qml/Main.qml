import QtQuick
import QtQuick.Controls.Basic

// The root view. It fills the host's window; the screens join it as their issues land.
Item {
    id: root
    objectName: "trivalo-root"
    anchors.fill: parent

    // From the build configuration, set by the entry point.
    property string appName: ""

    Rectangle {
        anchors.fill: parent
        color: "#101418"
    }

    Label {
        objectName: "trivalo-app-name"
        anchors.centerIn: parent
        text: root.appName
        color: "#e6e9ec"
        font.pixelSize: 28
    }
}
