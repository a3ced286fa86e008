import QtQuick
import Trivalo.Quorvel

// The remote picture of the call on screen. The screen hands in the renderer only while the
// presentation of that very call is attached; without one this is an empty box of no size.
Item {
    id: root
    objectName: "call-remote-video"

    property RTCVideoRenderer renderer: null

    implicitWidth: 0
    implicitHeight: 0

    RTCVideoView {
        objectName: "call-remote-video-view"
        anchors.fill: parent
        visible: root.renderer !== null
        renderer: root.renderer
        objectFit: RTCVideoView.RTCVideoViewObjectFitContain
        mirror: false
        filterQuality: RTCVideoView.FilterQualityLow
    }
}
