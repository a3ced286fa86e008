import QtQuick

// The round pin over every map preview (placeholder).
Item {
    property color pinColor: "black"
    // The location-off form of an ended share.
    property bool off: false

    implicitWidth: 47
    implicitHeight: 47
}
