import QtQuick
import Trivalo.Core
import Trivalo.Calls

// The desktop voice arrangement: the ringed avatar, the name, the status and the controls in a
// column of at most 680 px, centred in the window while it fits and scrolling when it does not.
Item {
    id: audio
    objectName: "production-audio-call-layout"

    property Component avatar: null
    property string peerName: ""
    property string statusText: ""
    // The status icon: a call glyph (CallGlyphKind), or with CallGlyphKind.None the app icon
    // `statusIconKind` (a TrivaloIcon kind).
    property int statusGlyph: CallGlyphKind.None
    property int statusIconKind: -1
    property Component controls: null
    property Component mediaNotice: null
    property Component notice: null
    property Component secondaryAction: null
    property Component audioOutputPlaceholder: null
    property Component progress: null
    property Component duration: null

    ProductionCallLayoutModel {
        id: rules
        layoutWidth: audio.width
        layoutHeight: audio.height
    }

    CallRadialGradient {
        anchors.fill: parent
        centerX: 0
        centerY: -0.45
        radius: 1.15
        colors: [Qt.tint(Theme.colors.surface, Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g,
                                                        Theme.colors.primary.b, 0.11)),
                 Theme.colors.surfaceContainerLow, Theme.colors.surface]
        stops: [0, 0.62, 1]
    }

    Flickable {
        id: scroll
        objectName: "production-audio-call-scroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: rules.topMargin + centring.height + rules.bottomMargin
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Item {
            id: centring
            x: rules.sideMargin
            y: rules.topMargin
            width: Math.max(0, scroll.width - 2 * rules.sideMargin)
            height: Math.max(rules.contentMinHeight, content.implicitHeight)

            Column {
                id: content
                objectName: "production-audio-call-content"
                anchors.centerIn: parent
                width: Math.min(rules.maxContentWidth, centring.width)

                CallIdentityHalo {
                    anchors.horizontalCenter: parent.horizontalCenter
                    avatar: audio.avatar
                }
                Item { width: 1; height: rules.haloGap }
                Text {
                    objectName: "direct-call-peer-name"
                    width: Math.min(implicitWidth, content.width)
                    anchors.horizontalCenter: parent.horizontalCenter
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    lineHeight: 1.15
                    color: Theme.colors.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: (rules.compact ? 28 : 32) * Theme.textScale
                    font.weight: Font.Bold
                    font.letterSpacing: -0.8
                    text: audio.peerName
                }
                Item { width: 1; height: 14 }
                CallStatusPill {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(implicitWidth, content.width)
                    statusText: audio.statusText
                    statusGlyph: audio.statusGlyph
                    statusIconKind: audio.statusIconKind
                    overVideo: false
                    duration: audio.duration
                }
                Item { width: 1; height: 14; visible: audio.mediaNotice !== null }
                Loader {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(implicitWidth, content.width)
                    active: audio.mediaNotice !== null
                    visible: active
                    sourceComponent: audio.mediaNotice
                }
                Item { width: 1; height: 18; visible: audio.notice !== null }
                Loader {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(implicitWidth, content.width)
                    active: audio.notice !== null
                    visible: active
                    sourceComponent: audio.notice
                }
                Item { width: 1; height: rules.controlsGap }
                Loader {
                    objectName: "production-audio-call-controls"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(implicitWidth, content.width)
                    active: audio.controls !== null
                    sourceComponent: audio.controls
                }
                Item { width: 1; height: 20; visible: audio.secondaryAction !== null }
                Loader {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(implicitWidth, content.width)
                    active: audio.secondaryAction !== null
                    visible: active
                    sourceComponent: audio.secondaryAction
                }
                Loader {
                    anchors.horizontalCenter: parent.horizontalCenter
                    active: audio.audioOutputPlaceholder !== null
                    visible: active
                    sourceComponent: audio.audioOutputPlaceholder
                }
                Item { width: 1; height: 18; visible: audio.progress !== null }
                Loader {
                    anchors.horizontalCenter: parent.horizontalCenter
                    active: audio.progress !== null
                    visible: active
                    sourceComponent: audio.progress
                }
            }
        }
    }
}
