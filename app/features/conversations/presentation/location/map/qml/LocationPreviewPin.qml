import QtQuick
import Trivalo.Conversations

// The round pin over every map preview; `off` draws the location-off form of an ended share.
Item {
    id: pin

    property color pinColor: "black"
    // The location-off form of an ended share.
    property bool off: false

    implicitWidth: 47
    implicitHeight: 47
    width: 47
    height: 47
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Qt.rgba(pin.pinColor.r, pin.pinColor.g, pin.pinColor.b, 0.22)
        border.width: 1
        border.color: Qt.rgba(pin.pinColor.r, pin.pinColor.g, pin.pinColor.b, 0.48)
    }
    ChatMapPinGlyph {
        objectName: pin.off ? "location-pin-off" : "location-pin"
        anchors.centerIn: parent
        width: 37
        height: 37
        color: pin.pinColor
        off: pin.off
    }
    Rectangle {
        visible: !pin.off
        width: 9
        height: 9
        radius: 4.5
        color: "white"
        x: (pin.width - width) / 2
        y: (pin.height - height) / 2 - 7
    }
}
