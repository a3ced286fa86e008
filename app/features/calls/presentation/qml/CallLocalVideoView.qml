import QtQuick
import Trivalo.Quorvel

// The call's own camera: fills its box, mirrored only for the front camera as a person expects of
// a mirror, drawn at low filtering because the tile is small. Anything that is not an engine
// renderer draws nothing and takes no room.
Item {
    id: root

    property var renderer: null
    // The camera's facing by name ("front" mirrors).
    property string facing: ""
    readonly property bool drawsVideo: root.renderer !== null && root.renderer instanceof RTCVideoRenderer

    implicitWidth: 0
    implicitHeight: 0
    visible: root.drawsVideo

    RTCVideoView {
        objectName: "call-local-video"
        anchors.fill: parent
        visible: root.drawsVideo
        renderer: root.drawsVideo ? root.renderer : null
        objectFit: RTCVideoView.RTCVideoViewObjectFitCover
        mirror: root.facing === "front"
        filterQuality: RTCVideoView.FilterQualityLow
    }
}
