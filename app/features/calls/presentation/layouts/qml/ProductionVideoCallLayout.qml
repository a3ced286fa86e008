import QtQuick
import Trivalo.Core
import Trivalo.Calls

// The video arrangement of the platforms other than Windows: the stage fills the box, the peer's
// identity floats at its top and the controls at its bottom. On phones a tap on the stage hides
// and shows the chrome; taps on the chrome itself never reach that toggle.
Rectangle {
    id: video
    objectName: "production-video-call-layout"

    property bool mobilePlatform: false
    property string peerName: ""
    property string statusText: ""
    // The status icon: a call glyph (CallGlyphKind), or with CallGlyphKind.None the app icon
    // `statusIconKind` (a TrivaloIcon kind).
    property int statusGlyph: CallGlyphKind.None
    property int statusIconKind: -1
    property Component controls: null
    property bool canMinimize: false
    property bool controlsRequired: false
    property Component videoStage: null
    property Component mediaNotice: null
    property Component notice: null
    property Component secondaryAction: null
    property Component audioOutputPlaceholder: null
    property Component progress: null
    property Component duration: null

    // Whether the given stage took the chrome itself; else this view places it over the box.
    readonly property bool stageCarriesChrome: stageLoader.item instanceof ProductionVideoStage

    signal minimizeRequested()

    color: "#0b0d10"

    // The chrome's visibility lives as long as the video arrangement does.
    ProductionCallLayoutModel {
        id: rules
        showsVideo: true
        mobilePlatform: video.mobilePlatform
        layoutWidth: video.width
        layoutHeight: video.height
        controlsRequired: video.controlsRequired
        hasMediaNotice: video.mediaNotice !== null
        hasNotice: video.notice !== null
        hasProgress: video.progress !== null
    }

    // The chrome pieces below read this file's ids from inside inline components, which the linter
    // of Qt 6.4 cannot tell are made in this file's context.
    // qmllint disable unqualified
    Component {
        id: identityChrome
        Item {
            implicitWidth: overlay.implicitWidth
            implicitHeight: overlay.implicitHeight
            // Taps on the identity stay here.
            MouseArea { anchors.fill: parent }
            Flickable {
                objectName: "production-video-call-identity-scroll"
                anchors.fill: parent
                contentWidth: width
                contentHeight: overlay.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                interactive: contentHeight > height
                clip: true
                VideoIdentityOverlay {
                    id: overlay
                    width: parent.width
                    canMinimize: video.canMinimize && rules.chromeShown
                    peerName: video.peerName
                    mobilePlatform: video.mobilePlatform
                    statusText: video.statusText
                    statusGlyph: video.statusGlyph
                    statusIconKind: video.statusIconKind
                    notice: video.notice
                    duration: video.duration
                    onMinimizeRequested: video.minimizeRequested()
                }
            }
        }
    }

    Component {
        id: controlsChrome
        Item {
            implicitWidth: controlsColumn.implicitWidth
            implicitHeight: controlsColumn.implicitHeight
            // Taps between the controls stay here.
            MouseArea { anchors.fill: parent }
            Flickable {
                id: controlsScroll
                objectName: "production-video-call-controls-scroll"
                anchors.fill: parent
                contentWidth: width
                contentHeight: controlsColumn.implicitHeight
                // Reversed: the controls keep to the bottom edge when they do not fit.
                contentY: Math.max(0, contentHeight - height)
                boundsBehavior: Flickable.StopAtBounds
                interactive: contentHeight > height
                clip: true
                Column {
                    id: controlsColumn
                    width: controlsScroll.width
                    Loader {
                        anchors.horizontalCenter: parent.horizontalCenter
                        active: video.mediaNotice !== null
                        visible: active
                        sourceComponent: video.mediaNotice
                    }
                    Item { width: 1; height: 10; visible: video.mediaNotice !== null }
                    Loader {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(implicitWidth, rules.videoControlsWidth)
                        active: video.controls !== null
                        sourceComponent: video.controls
                    }
                    Item { width: 1; height: 10; visible: video.secondaryAction !== null }
                    Loader {
                        anchors.horizontalCenter: parent.horizontalCenter
                        active: video.secondaryAction !== null
                        visible: active
                        sourceComponent: video.secondaryAction
                    }
                    Loader {
                        anchors.horizontalCenter: parent.horizontalCenter
                        active: video.audioOutputPlaceholder !== null
                        visible: active
                        sourceComponent: video.audioOutputPlaceholder
                    }
                    Item { width: 1; height: 10; visible: video.progress !== null }
                    Loader {
                        anchors.horizontalCenter: parent.horizontalCenter
                        active: video.progress !== null
                        visible: active
                        sourceComponent: video.progress
                    }
                }
            }
        }
    }

    // qmllint enable unqualified

    Item {
        id: frame
        anchors.fill: parent
        anchors.margins: rules.videoOuterMargin
        clip: true

        // Below the stage, so the chrome and anything else that takes a tap keeps it.
        MouseArea {
            objectName: "production-video-chrome-toggle"
            anchors.fill: parent
            onClicked: rules.toggleChrome()
        }

        Loader {
            id: stageLoader
            anchors.fill: parent
            sourceComponent: video.videoStage
            onLoaded: {
                const stage = item as ProductionVideoStage;
                if (!stage) return;
                stage.header = identityChrome;
                stage.footer = Qt.binding(() => rules.chromeShown ? controlsChrome : null);
                stage.bottomInset = Qt.binding(() => rules.videoBottomInset);
            }
        }

        // A stage of another kind (or none) gets the same placement from here.
        VideoSurfaceLayoutDelegate {
            id: ownPlacement
            stageWidth: frame.width
            stageHeight: frame.height
            edgeAligned: true
            bottomInset: rules.videoBottomInset
            hasHeader: !video.stageCarriesChrome
            headerSize: Qt.size(ownHeader.width, ownHeader.implicitHeight)
            hasFooter: !video.stageCarriesChrome && rules.chromeShown
            footerSize: Qt.size(ownFooter.width, ownFooter.implicitHeight)
            hasTopScrim: !video.stageCarriesChrome && chrome.videoFloatingChrome
            hasBottomScrim: !video.stageCarriesChrome && chrome.videoFloatingChrome && rules.chromeShown
        }
        CallLayoutPlatform { id: chrome }

        VideoEdgeScrim {
            visible: ownPlacement.hasTopScrim
            atTop: true
            x: ownPlacement.topScrimRect.x
            y: ownPlacement.topScrimRect.y
            width: ownPlacement.topScrimRect.width
            height: ownPlacement.topScrimRect.height
        }
        VideoEdgeScrim {
            visible: ownPlacement.hasBottomScrim
            atTop: false
            x: ownPlacement.bottomScrimRect.x
            y: ownPlacement.bottomScrimRect.y
            width: ownPlacement.bottomScrimRect.width
            height: ownPlacement.bottomScrimRect.height
        }
        Loader {
            id: ownHeader
            active: ownPlacement.hasHeader
            sourceComponent: identityChrome
            x: ownPlacement.headerRect.x
            y: ownPlacement.headerRect.y
            width: Math.min(implicitWidth, ownPlacement.headerLimit.width)
            height: ownPlacement.headerRect.height
        }
        Loader {
            id: ownFooter
            active: ownPlacement.hasFooter
            sourceComponent: controlsChrome
            x: ownPlacement.footerRect.x
            y: ownPlacement.footerRect.y
            width: Math.min(implicitWidth, ownPlacement.footerLimit.width)
            height: ownPlacement.footerRect.height
        }
    }
}
