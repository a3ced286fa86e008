import QtQuick
import Trivalo.Quorvel

// The shared screen's picture over one renderer: fitted inside its box, never mirrored.
RTCVideoView {
    objectName: "call-screen-view"
    objectFit: RTCVideoView.RTCVideoViewObjectFitContain
    mirror: false
    filterQuality: RTCVideoView.FilterQualityLow
}
