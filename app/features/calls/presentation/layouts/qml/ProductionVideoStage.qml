import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Quorvel
import Trivalo.Calls

// The call's video surface: the remote picture (or the shared screen, or a placeholder) filling
// the box, the local preview or the camera notice and the shared-screen thumbnail as tiles at the
// end edge, and the chrome that a layout lays over it. Where each piece goes is the placement's
// business (VideoSurfaceLayoutDelegate); this view only reports sizes and places.
Item {
    id: stage

    // The remote and local presentation states, by phase name and renderer.
    property string remotePhase: "unavailable"
    property RTCVideoRenderer remoteRenderer: null
    // The page's waiting text; empty for none.
    property string remoteStatus: ""
    // Builds the remote view; the loaded item gets `renderer`.
    property Component remoteViewBuilder: null
    property string localPhase: "unavailable"
    property RTCVideoRenderer localRenderer: null
    // Builds the local view; the loaded item gets `renderer`.
    property Component localViewBuilder: null
    // The shared screen: its thumbnail as a tile, and its view filling the stage when enlarged.
    property Component screenThumbnail: null
    property Component screenView: null
    // Phones place the chrome at the start edge.
    property bool mobilePlatform: false
    // Chrome that a layout lays over the picture: at the top and at the bottom.
    property Component header: null
    property Component footer: null
    property real bottomInset: 0

    readonly property alias model: rules
    readonly property alias placement: surface

    implicitWidth: 640
    implicitHeight: 360

    Accessible.role: Accessible.Graphic
    Accessible.name: rules.accessibleLabel

    ProductionVideoStageModel {
        id: rules
        remotePhase: stage.remotePhase
        remoteRenderer: stage.remoteRenderer
        remoteStatus: stage.remoteStatus
        localPhase: stage.localPhase
        localRenderer: stage.localRenderer
        hasScreenView: stage.screenView !== null
        hasHeader: stage.header !== null
        hasFooter: stage.footer !== null
    }

    VideoSurfaceLayoutDelegate {
        id: surface
        stageWidth: stage.width
        stageHeight: stage.height
        edgeAligned: stage.mobilePlatform
        bottomInset: stage.bottomInset
        hasLocal: rules.showsLocalPreview
        hasScreen: stage.screenThumbnail !== null
        hasCameraNotice: rules.showsCameraNotice
        cameraNoticeSize: Qt.size(cameraNotice.implicitWidth, cameraNotice.implicitHeight)
        hasHeader: stage.header !== null
        headerSize: Qt.size(headerSlot.width, headerSlot.implicitHeight)
        hasFooter: stage.footer !== null
        footerSize: Qt.size(footerSlot.width, footerSlot.implicitHeight)
        hasTopScrim: rules.showsTopScrim
        hasBottomScrim: rules.showsBottomScrim
    }

    Item {
        objectName: "production-video-stage"
        anchors.fill: parent

        Rectangle {
            objectName: "direct-call-remote-video-surface"
            anchors.fill: parent
            color: "#0b0d10"
            clip: true

            Loader {
                anchors.fill: parent
                active: stage.screenView !== null
                sourceComponent: stage.screenView
            }

            Loader {
                id: remoteView
                objectName: "direct-call-remote-video-view"
                anchors.fill: parent
                active: stage.screenView === null && rules.showsRemoteVideo && stage.remoteViewBuilder !== null
                visible: active
                sourceComponent: stage.remoteViewBuilder
                Binding {
                    target: remoteView.item
                    property: "renderer"
                    value: stage.remoteRenderer
                    when: remoteView.item !== null
                }
            }

            Flickable {
                id: placeholder
                anchors.fill: parent
                anchors.margins: 16
                visible: stage.screenView === null && !rules.showsRemoteVideo
                contentWidth: width
                contentHeight: Math.max(height, placeholderColumn.implicitHeight)
                boundsBehavior: Flickable.StopAtBounds
                interactive: contentHeight > height
                clip: true

                Column {
                    id: placeholderColumn
                    width: placeholder.width
                    y: Math.max(0, (placeholder.height - implicitHeight) / 2)
                    spacing: 12

                    CallControlGlyph {
                        anchors.horizontalCenter: parent.horizontalCenter
                        kind: rules.remoteFailed ? CallGlyphKind.VideoOff : CallGlyphKind.Video
                        size: 40
                        color: Qt.rgba(1, 1, 1, 0.7)
                    }
                    Text {
                        objectName: "direct-call-remote-video-placeholder"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        color: "white"
                        font.family: Theme.fontFamily
                        font.pixelSize: 16 * Theme.textScale
                        font.weight: Font.Medium
                        text: rules.placeholderText
                    }
                }
            }
        }

        VideoEdgeScrim {
            objectName: "production-video-header-scrim-slot"
            visible: rules.showsTopScrim
            atTop: true
            x: surface.topScrimRect.x
            y: surface.topScrimRect.y
            width: surface.topScrimRect.width
            height: surface.topScrimRect.height
        }

        VideoEdgeScrim {
            objectName: "production-video-footer-scrim-slot"
            visible: rules.showsBottomScrim
            atTop: false
            x: surface.bottomScrimRect.x
            y: surface.bottomScrimRect.y
            width: surface.bottomScrimRect.width
            height: surface.bottomScrimRect.height
        }

        ProductionLocalVideoPreview {
            objectName: "direct-call-local-video-preview-position"
            visible: rules.showsLocalPreview
            renderer: stage.localRenderer
            localViewBuilder: stage.localViewBuilder
            x: surface.localRect.x
            y: surface.localRect.y
            width: surface.localRect.width
            height: surface.localRect.height
        }

        // The camera could not be opened: a chip in place of the preview.
        Rectangle {
            id: cameraNotice
            objectName: "production-video-camera-notice"
            visible: rules.showsCameraNotice
            x: surface.cameraNoticeRect.x
            y: surface.cameraNoticeRect.y
            width: surface.cameraNoticeRect.width
            height: surface.cameraNoticeRect.height
            implicitWidth: Math.min(cameraNoticeRow.implicitWidth + 20, 180)
            implicitHeight: cameraNoticeRow.implicitHeight + 12
            radius: 12
            color: Qt.rgba(0, 0, 0, 0.62)
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.16)
            clip: true

            HoverHandler { id: cameraNoticeHover }
            ToolTip.visible: cameraNoticeHover.hovered
            ToolTip.text: qsTr("Câmera local indisponível")
            Accessible.role: Accessible.StaticText
            Accessible.name: qsTr("Sem câmera")

            Row {
                id: cameraNoticeRow
                anchors.centerIn: parent
                width: Math.min(implicitWidth, cameraNotice.width - 20)
                spacing: 6
                CallControlGlyph {
                    anchors.verticalCenter: parent.verticalCenter
                    kind: CallGlyphKind.VideoOff
                    size: 16
                    color: "white"
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, 180 - 20 - 16 - 6)
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: 12 * Theme.textScale
                    font.weight: Font.DemiBold
                    text: qsTr("Sem câmera")
                }
            }
        }

        Loader {
            objectName: "production-video-screen-slot"
            active: stage.screenThumbnail !== null
            sourceComponent: stage.screenThumbnail
            x: surface.screenRect.x
            y: surface.screenRect.y
            width: surface.screenRect.width
            height: surface.screenRect.height
        }

        Loader {
            id: headerSlot
            objectName: "production-video-header-slot"
            active: stage.header !== null
            sourceComponent: stage.header
            x: surface.headerRect.x
            y: surface.headerRect.y
            width: Math.min(implicitWidth, surface.headerLimit.width)
            height: surface.headerRect.height
        }

        Loader {
            id: footerSlot
            objectName: "production-video-footer-slot"
            active: stage.footer !== null
            sourceComponent: stage.footer
            x: surface.footerRect.x
            y: surface.footerRect.y
            width: Math.min(implicitWidth, surface.footerLimit.width)
            height: surface.footerRect.height
        }
    }
}
