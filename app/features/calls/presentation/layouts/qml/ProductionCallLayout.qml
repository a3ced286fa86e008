import QtQuick
import Trivalo.Calls

// The call page's body: the page hands in its ready-made pieces (each a Component, null for none)
// and this view arranges them for video or for voice. On Windows an accepted call is drawn by
// WindowsActiveCallLayout, which reads these fields instead; a layout that is not visible builds
// none of its pieces.
Item {
    id: layout

    property bool showsVideo: false
    property bool mobilePlatform: false
    // The peer's avatar (the page's box keyed "direct-call-avatar").
    property Component avatar: null
    property string peerName: ""
    property string statusText: ""
    // The status icon: a call glyph (CallGlyphKind), or with CallGlyphKind.None the app icon
    // `statusIconKind` (a TrivaloIcon kind).
    property int statusGlyph: CallGlyphKind.None
    property int statusIconKind: -1
    // The call controls: a CallActionDock, or an empty box.
    property Component controls: null
    // Screen sharing needs the controls in sight.
    property bool controlsRequired: false
    // Whether the call can be minimized into the floating window; the minimize button then
    // emits minimizeRequested.
    property bool canMinimize: false
    // Builds a ProductionVideoStage (or any item filling its box); null for none.
    property Component videoStage: null
    property Component mediaNotice: null
    property Component notice: null
    property Component secondaryAction: null
    property Component audioOutputPlaceholder: null
    property Component progress: null
    property Component duration: null

    readonly property alias model: rules

    signal minimizeRequested()

    implicitWidth: 640
    implicitHeight: 500

    ProductionCallLayoutModel {
        id: rules
        showsVideo: layout.showsVideo
        mobilePlatform: layout.mobilePlatform
        layoutWidth: layout.width
        layoutHeight: layout.height
        controlsRequired: layout.controlsRequired
        hasMediaNotice: layout.mediaNotice !== null
        hasNotice: layout.notice !== null
        hasProgress: layout.progress !== null
    }

    Loader {
        id: arrangement
        anchors.fill: parent
        active: layout.visible
        sourceComponent: rules.drawnArrangement === ProductionCallLayoutModel.Video ? videoArrangement
                                                                                    : audioArrangement
    }

    // The arrangements below read this file's ids from inside inline components, which the linter
    // of Qt 6.4 cannot tell are made in this file's context.
    // qmllint disable unqualified
    Component {
        id: audioArrangement
        ProductionAudioCallLayout {
            avatar: layout.avatar
            peerName: layout.peerName
            statusText: layout.statusText
            statusGlyph: layout.statusGlyph
            statusIconKind: layout.statusIconKind
            controls: layout.controls
            mediaNotice: layout.mediaNotice
            notice: layout.notice
            secondaryAction: layout.secondaryAction
            audioOutputPlaceholder: layout.audioOutputPlaceholder
            progress: layout.progress
            duration: layout.duration
        }
    }

    Component {
        id: videoArrangement
        ProductionVideoCallLayout {
            mobilePlatform: layout.mobilePlatform
            peerName: layout.peerName
            statusText: layout.statusText
            statusGlyph: layout.statusGlyph
            statusIconKind: layout.statusIconKind
            controls: layout.controls
            canMinimize: layout.canMinimize
            controlsRequired: layout.controlsRequired
            videoStage: layout.videoStage
            mediaNotice: layout.mediaNotice
            notice: layout.notice
            secondaryAction: layout.secondaryAction
            audioOutputPlaceholder: layout.audioOutputPlaceholder
            progress: layout.progress
            duration: layout.duration
            onMinimizeRequested: layout.minimizeRequested()
        }
    }
    // qmllint enable unqualified
}
