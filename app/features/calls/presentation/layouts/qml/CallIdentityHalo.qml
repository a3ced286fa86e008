import QtQuick
import Trivalo.Core
import Trivalo.Calls

// The ringed frame around the peer's avatar in the voice arrangement.
Item {
    id: halo
    objectName: "production-call-identity-halo"

    property Component avatar: null

    readonly property real ringInset: 14
    readonly property real avatarInset: 3

    implicitWidth: avatarBox.implicitWidth + 2 * (halo.ringInset + halo.avatarInset)
    implicitHeight: implicitWidth

    // The glow: fading rings just outside the circle.
    component GlowRing: Rectangle {
        property int step: 1
        anchors.centerIn: parent
        width: parent.width + 4 * step
        height: width
        radius: width / 2
        color: "transparent"
        border.width: 2
        border.color: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.08 / step)
    }
    GlowRing { step: 1 }
    GlowRing { step: 2 }
    GlowRing { step: 3 }

    CallRadialGradient {
        anchors.fill: parent
        circular: true
        radius: 0.5
        colors: [Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.13),
                 Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.025)]
    }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.12)
    }

    Rectangle {
        anchors.fill: parent
        anchors.margins: halo.ringInset
        radius: width / 2
        color: "transparent"
        border.width: 2
        border.color: Qt.rgba(Theme.colors.surface.r, Theme.colors.surface.g, Theme.colors.surface.b, 0.8)
    }

    Loader {
        id: avatarBox
        anchors.centerIn: parent
        sourceComponent: halo.avatar
    }
}
