import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Avatars

// A person's picture, looked up with the signed-in user's credentials: a circle of `radius`, or,
// as a full view, the whole picture in the space it is given, to pan and zoom (1 to 4 times).
// Circles never show an error: whatever fails leaves the person glyph.
Item {
    id: avatar

    property string avatarUrl: ""
    property int revision: 0
    property real radius: 20
    property bool allowDownload: true
    property bool fullView: false
    // False where the item holding the circle announces the person itself, so assistive
    // technologies meet one image, not two.
    property bool announced: true
    readonly property int face: lookup.face
    property real zoom: 1

    implicitWidth: fullView ? 0 : 2 * radius
    implicitHeight: implicitWidth

    AuthenticatedAvatarModel {
        id: lookup
        avatarUrl: avatar.avatarUrl
        revision: avatar.revision
        allowDownload: avatar.allowDownload
        fullView: avatar.fullView
    }

    Item {
        id: circle
        objectName: "avatar-circle"
        visible: !avatar.fullView
        width: 2 * avatar.radius
        height: width
        anchors.centerIn: parent
        Accessible.ignored: !avatar.announced
        Accessible.role: Accessible.Graphic
        Accessible.name: lookup.face === AuthenticatedAvatarModel.Placeholder ? qsTr("Avatar padrão do perfil")
                                                                              : qsTr("Avatar do perfil")

        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: Theme.colors.surfaceContainerHighest
            visible: lookup.face !== AuthenticatedAvatarModel.Picture
        }
        AvatarPicture {
            objectName: "avatar-picture"
            anchors.fill: parent
            circle: true
            image: lookup.image
            visible: lookup.face === AuthenticatedAvatarModel.Picture
        }
        AvatarPersonGlyph {
            objectName: "avatar-person"
            width: 1.2 * avatar.radius
            height: width
            anchors.centerIn: parent
            color: Theme.colors.onSurfaceVariant
            visible: lookup.face !== AuthenticatedAvatarModel.Picture
        }
        AvatarProgressRing {
            objectName: "avatar-progress"
            anchors.fill: parent
            strokeWidth: 2
            color: Theme.colors.primary
            visible: lookup.face === AuthenticatedAvatarModel.PersonLoading
            RotationAnimator on rotation {
                from: 0
                to: 360
                duration: 1000
                loops: Animation.Infinite
                running: lookup.face === AuthenticatedAvatarModel.PersonLoading && !avatar.fullView
            }
        }
    }

    Flickable {
        id: full
        objectName: "avatar-full-view"
        visible: avatar.fullView
        anchors.fill: parent
        clip: true
        contentWidth: width * avatar.zoom
        contentHeight: height * avatar.zoom
        interactive: avatar.zoom > 1
        boundsBehavior: Flickable.StopAtBounds

        AvatarPicture {
            id: photo
            objectName: "avatar-photo"
            width: full.contentWidth
            height: full.contentHeight
            circle: false
            image: lookup.image
            visible: lookup.face === AuthenticatedAvatarModel.Picture
            Accessible.role: Accessible.Graphic
            Accessible.name: qsTr("Foto do perfil")

            WheelHandler {
                acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
                onWheel: function (event) {
                    avatar.zoomTo(avatar.zoom * Math.pow(1.2, event.angleDelta.y / 120),
                                  Qt.point(event.x, event.y))
                }
            }
            PinchHandler {
                target: null
                property real startZoom: 1
                onActiveChanged: if (active) startZoom = avatar.zoom
                onActiveScaleChanged: avatar.zoomTo(startZoom * activeScale, centroid.position)
            }
        }
    }

    // Zooms (kept within 1 to 4) around `point`, a point of the picture as drawn now.
    function zoomTo(next, point) {
        const clamped = Math.max(1, Math.min(4, next))
        if (clamped === avatar.zoom) return
        const factor = clamped / avatar.zoom
        avatar.zoom = clamped
        full.contentX = Math.max(0, Math.min(full.contentWidth - full.width, point.x * factor - (point.x - full.contentX)))
        full.contentY = Math.max(0, Math.min(full.contentHeight - full.height, point.y * factor - (point.y - full.contentY)))
    }

    AvatarProgressRing {
        objectName: "avatar-full-progress"
        visible: avatar.fullView && lookup.face === AuthenticatedAvatarModel.Loading
        width: 40
        height: 40
        anchors.centerIn: parent
        strokeWidth: 4
        color: Theme.colors.primary
        Accessible.role: Accessible.ProgressBar
        Accessible.name: qsTr("Carregando foto do perfil")
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: avatar.fullView && lookup.face === AuthenticatedAvatarModel.Loading
        }
    }

    Label {
        objectName: "avatar-unavailable"
        visible: avatar.fullView && lookup.face === AuthenticatedAvatarModel.Unavailable
        anchors.centerIn: parent
        width: Math.min(implicitWidth, avatar.width - 32)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: qsTr("Foto do perfil indisponível.")
        color: Theme.colors.onSurfaceVariant
        font.family: Theme.fontFamily
        font.pixelSize: 14 * Theme.textScale
    }
}
