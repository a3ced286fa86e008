import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core

// The snack bar at the bottom of the window. Timing, queueing and the action live in the
// Messenger; this only shows what it says.
Item {
    id: host
    objectName: "snack-bar-host"

    property Messenger messenger: null
    readonly property bool showing: messenger !== null && messenger.visible

    anchors.left: parent ? parent.left : undefined
    anchors.right: parent ? parent.right : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    height: bar.height + 24

    Rectangle {
        id: bar
        objectName: "snack-bar"
        visible: host.showing

        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        width: Math.min(host.width - 24, 560)
        height: Math.max(48, message.implicitHeight + 24)
        radius: 4
        color: "#323232"

        Label {
            id: message
            objectName: "snack-bar-text"
            anchors.left: parent.left
            anchors.right: action.visible ? action.left : parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            text: host.messenger ? host.messenger.text : ""
            color: "#f2f2f2"
            wrapMode: Text.Wrap
        }

        Button {
            id: action
            objectName: "snack-bar-action"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            visible: text.length > 0
            flat: true
            text: host.messenger ? host.messenger.actionLabel : ""
            onClicked: if (host.messenger) host.messenger.triggerAction()
        }
    }
}
