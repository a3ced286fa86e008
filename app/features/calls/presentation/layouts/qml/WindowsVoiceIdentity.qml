import QtQuick
import Trivalo.Core
import Trivalo.Calls

// The Windows voice call's body: the drawn backdrop with the ringed avatar, the name and the
// duration (or the status) in the middle, scrolling when the window is too small for them.
Item {
    id: identity

    required property ProductionCallLayout call
    property bool compact: false
    property real avatarDiameter: 128
    property real identityGap: 14

    CallRadialGradient {
        anchors.fill: parent
        centerX: 0
        centerY: -0.2
        radius: 1
        colors: [Qt.tint(Theme.colors.surface, Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g,
                                                        Theme.colors.primary.b, 0.11)),
                 Theme.colors.surface]
    }

    WindowsVoiceContours {
        anchors.fill: parent
        color: Theme.colors.primary
    }

    Flickable {
        id: scroll
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 24)
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height
        clip: true

        Column {
            id: column
            width: Math.max(0, scroll.width - 24)
            x: 12
            y: Math.max(12, (scroll.height - implicitHeight) / 2)

            // Outer circle, ring, avatar: 6 px out to the outer circle, 3 px in to the ring.
            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: identity.avatarDiameter + 2 * (3 + 2 + 6)
                height: width

                Rectangle {
                    anchors.fill: parent
                    anchors.margins: -4
                    radius: width / 2
                    color: "transparent"
                    border.width: 4
                    border.color: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.05)
                }
                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    color: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.06)
                    border.width: 1
                    border.color: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.45)
                }
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: 6
                    radius: width / 2
                    color: "transparent"
                    border.width: 2
                    border.color: Theme.colors.primary
                }
                Item {
                    objectName: "windows-call-avatar"
                    anchors.centerIn: parent
                    width: identity.avatarDiameter
                    height: identity.avatarDiameter
                    Loader {
                        id: avatarSlot
                        anchors.centerIn: parent
                        sourceComponent: identity.call.avatar
                        // Scaled to fit the circle, whatever size the avatar came in.
                        scale: implicitWidth > 0 ? Math.min(identity.avatarDiameter / implicitWidth,
                                                            identity.avatarDiameter / Math.max(1, implicitHeight)) : 1
                    }
                }
            }
            Item { width: 1; height: identity.identityGap }
            Text {
                objectName: "direct-call-peer-name"
                width: column.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 24 * Theme.textScale
                font.weight: Font.Bold
                text: identity.call.peerName
            }
            Item { width: 1; height: 4 }
            Loader {
                anchors.horizontalCenter: parent.horizontalCenter
                active: identity.call.duration !== null
                visible: active
                sourceComponent: identity.call.duration
            }
            Text {
                visible: identity.call.duration === null
                width: column.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 14 * Theme.textScale
                text: identity.call.statusText
            }
        }
    }
}
