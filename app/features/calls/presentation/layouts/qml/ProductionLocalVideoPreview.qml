import QtQuick
import Trivalo.Quorvel
import Trivalo.Calls

// The user's own camera as a framed 3 : 4 tile over the call's picture.
Item {
    id: preview

    property RTCVideoRenderer renderer: null
    // Builds the local view; the loaded item gets `renderer`.
    property Component localViewBuilder: null

    implicitWidth: 132
    implicitHeight: 176

    Accessible.role: Accessible.Graphic
    Accessible.name: qsTr("Preview da câmera local")

    // The shadow below the frame.
    Rectangle {
        x: 0
        y: 8
        width: preview.width
        height: preview.height
        radius: 18
        color: Qt.rgba(0, 0, 0, 0.4)
        opacity: 0.5
    }

    Rectangle {
        id: frame
        anchors.fill: parent
        radius: 18
        color: "transparent"
        border.width: 1.5
        border.color: Qt.rgba(1, 1, 1, 0.52)

        Rectangle {
            objectName: "direct-call-local-video-preview"
            anchors.centerIn: parent
            width: Math.min(parent.width - 3, (parent.height - 3) * 0.75)
            height: width / 0.75
            radius: 16
            color: "#0b0d10"
            clip: true

            Loader {
                id: localView
                objectName: "direct-call-local-video-view"
                anchors.fill: parent
                active: preview.localViewBuilder !== null && preview.renderer !== null
                visible: active
                sourceComponent: preview.localViewBuilder
                Binding {
                    target: localView.item
                    property: "renderer"
                    value: preview.renderer
                    when: localView.item !== null
                }
            }
        }
    }
}
