import QtQuick
import Trivalo.Media

// The full-screen route of a stream video: the same playback on a black page. Escape leaves.
Rectangle {
    id: page
    objectName: "stream-video-fullscreen-page"

    property VideoPlayback playback: null

    color: "black"
    focus: true
    Component.onCompleted: forceActiveFocus()
    Keys.onEscapePressed: event => {
        event.accepted = true
        if (page.playback)
            page.playback.closeFullscreen()
    }

    VideoSurface {
        anchors.fill: parent
        playback: page.playback
        fullscreen: true
    }
}
