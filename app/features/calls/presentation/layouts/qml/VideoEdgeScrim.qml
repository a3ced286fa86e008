import QtQuick

// The dark fade behind the video chrome at one edge: solid over its first 62.5 %, so the solid
// part ends where the chrome does, then clear. Takes no input and says nothing.
Item {
    id: scrim

    property bool atTop: true

    enabled: false
    Accessible.ignored: true

    Rectangle {
        objectName: scrim.atTop ? "production-video-header-scrim" : "production-video-footer-scrim"
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: scrim.atTop ? Qt.rgba(0, 0, 0, 0.6) : "transparent" }
            GradientStop { position: scrim.atTop ? 0.625 : 0.375; color: Qt.rgba(0, 0, 0, 0.6) }
            GradientStop { position: 1; color: scrim.atTop ? "transparent" : Qt.rgba(0, 0, 0, 0.6) }
        }
    }
}
