import QtQuick

// A 46 × 40 sample of a theme's chat: an incoming bar at the left over an own bar at the right.
Rectangle {
    id: swatch
    property color background
    property color outline
    property color incomingBubble
    property color incomingBorder
    property color ownBubble
    property color ownBorder

    implicitWidth: 46
    implicitHeight: 40
    radius: 9
    color: swatch.background
    border.width: 1
    border.color: swatch.outline
    Accessible.ignored: true

    // Two 8-high bars spread evenly from top to bottom: 8 above, between and below.
    Rectangle {
        x: 6
        y: 8
        width: 18
        height: 8
        radius: 4
        color: swatch.incomingBubble
        border.width: 1
        border.color: swatch.incomingBorder
    }
    Rectangle {
        x: swatch.width - 6 - width
        y: 24
        width: 21
        height: 8
        radius: 4
        color: swatch.ownBubble
        border.width: 1
        border.color: swatch.ownBorder
    }
}
