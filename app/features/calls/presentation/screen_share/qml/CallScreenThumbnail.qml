import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Quorvel
import Trivalo.Calls

// The small live view of the shared screen; pressing it shows the screen large. Without a
// renderer it is an empty box.
Item {
    id: thumbnail

    property RTCVideoRenderer renderer: null

    signal enlarge()

    implicitWidth: thumbnail.renderer !== null ? 132 : 0
    implicitHeight: thumbnail.renderer !== null ? 100 : 0

    Button {
        objectName: "call-screen-thumbnail"
        anchors.fill: parent
        visible: thumbnail.renderer !== null
        padding: 0
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Ampliar tela compartilhada")
        onClicked: thumbnail.enlarge()

        background: Rectangle {
            color: "black"
            radius: 12
        }
        contentItem: Item {
            clip: true
            CallScreenView {
                anchors.fill: parent
                renderer: thumbnail.renderer
                Accessible.ignored: true
            }
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 16 + 8
                color: Qt.rgba(0, 0, 0, 0.55)
                Text {
                    anchors.centerIn: parent
                    text: qsTr("Tela")
                    color: "white"
                    font.pointSize: 12
                }
            }
        }
    }
}
