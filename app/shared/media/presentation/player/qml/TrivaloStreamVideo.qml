import QtQuick
import Trivalo.Media

// One backend video inside a screen, bare or with its controls. The screen makes the playback
// (its inputs and services) and hands it in; this only lays it out.
Item {
    id: root
    objectName: "stream-video"

    property VideoPlayback playback: null

    implicitWidth: 320
    implicitHeight: 240

    VideoSurface {
        anchors.fill: parent
        playback: root.playback
        fullscreen: false
    }
}
