import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Conversations

// The contact's about note as a thought bubble over the photo. While it is read, after a failed
// read or with an empty text it takes no space.
Item {
    id: note

    property string conversationId: ""

    visible: about.shown
    implicitWidth: about.shown ? bubble.width : 0
    implicitHeight: about.shown ? bubble.height + 14 : 0
    Accessible.role: Accessible.StaticText
    Accessible.name: qsTr("Zarere")
    Accessible.description: about.text

    ContactAboutModel {
        id: about
        conversationId: note.conversationId
    }

    Rectangle {
        id: bubble
        objectName: "direct-info-about"
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(300, text.implicitWidth + 28, note.parent ? note.parent.width : 300)
        height: text.implicitHeight + 16
        radius: 18
        color: Theme.colors.surfaceContainerHigh
        Label {
            id: text
            anchors.centerIn: parent
            width: parent.width - 28
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: about.text
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 14 * Theme.textScale
            Accessible.ignored: true
        }
    }
    Rectangle {
        x: bubble.x + bubble.width / 2 - 14
        y: bubble.height + 2
        width: 8
        height: 8
        radius: 4
        color: Theme.colors.surfaceContainerHigh
    }
    Rectangle {
        x: bubble.x + bubble.width / 2 - 20
        y: bubble.height + 10
        width: 5
        height: 5
        radius: 2.5
        color: Theme.colors.surfaceContainerHigh
    }
}
