import QtQuick

// The dark fade behind the video chrome at one edge: solid over its first 62.5 %, so the solid
// part ends where the chrome does, then clear. Takes no input and says nothing.
Item {
    id: scrim

    property bool top: true

    enabled: false
    Accessible.ignored: true

    Rectangle {
        objectName: scrim.top ? "production-video-header-scrim" : "production-video-footer-scrim"
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: scrim.top ? Qt.rgba(0, 0, 0, 0.6) : "transparent" }
            GradientStop { position: scrim.top ? 0.625 : 0.375; color: Qt.rgba(0, 0, 0, 0.6) }
            GradientStop { position: 1; color: scrim.top ? "transparent" : Qt.rgba(0, 0, 0, 0.6) }
        }
    }
}
