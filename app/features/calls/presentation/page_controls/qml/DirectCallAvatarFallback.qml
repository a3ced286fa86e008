import QtQuick
import Trivalo.Core
import Trivalo.Calls

// The call page's picture of a peer without an avatar: the initials on a circle, or the person
// icon while the peer has no name of its own yet.
Item {
    id: fallback
    objectName: "direct-call-avatar-fallback"

    property string name: ""
    readonly property real radius: 68

    implicitWidth: 2 * radius
    implicitHeight: implicitWidth

    Accessible.role: Accessible.Graphic
    Accessible.name: texts.accessibleName

    DirectCallAvatarFallbackModel {
        id: texts
        name: fallback.name
    }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Theme.colors.primaryContainer
    }
    TrivaloIcon {
        objectName: "direct-call-avatar-person"
        anchors.centerIn: parent
        visible: texts.showsPersonIcon
        kind: TrivaloIcon.Person
        size: 58
        color: Theme.colors.onPrimaryContainer
    }
    Text {
        objectName: "direct-call-avatar-initials"
        anchors.centerIn: parent
        visible: !texts.showsPersonIcon
        text: texts.initials
        color: Theme.colors.onPrimaryContainer
        font.family: Theme.fontFamily
        font.pixelSize: 28 * Theme.textScale
        Accessible.ignored: true
    }
}
