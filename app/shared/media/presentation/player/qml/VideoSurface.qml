import QtQuick
import QtQuick.Controls.Basic
import QtMultimedia
import Trivalo.Media

// What a stream video shows: the retry button or the loading indicator while there is no
// picture, else the picture with its overlays and, unless bare, the notice and the controls bar.
// Inline while the full-screen page is open it is a black box: the page draws the picture.
Rectangle {
    id: surface

    property VideoPlayback playback: null
    property bool fullscreen: false

    readonly property bool drawsPicture: playback !== null && playback.hasSession && !playback.failed
                                         && (fullscreen || !playback.fullscreenOpen)
    readonly property bool controlled: playback !== null && !playback.bare
    // Qt Multimedia's view draws only in a GPU scene; the software renderer gets a painted one.
    readonly property bool softwareScene: GraphicsInfo.api === GraphicsInfo.Software

    color: "black"
    clip: true

    function attachPicture() {
        if (surface.drawsPicture && surface.playback.player)
            surface.playback.player.setVideoSink(surface.softwareScene ? painted.videoSink : output.videoSink)
    }
    onDrawsPictureChanged: attachPicture()
    onSoftwareSceneChanged: attachPicture()
    Connections {
        target: surface.playback
        function onRevisionChanged() { surface.attachPicture() }
    }
    Component.onCompleted: attachPicture()

    // No picture: retry after a failure, else loading.
    Item {
        anchors.fill: parent
        visible: surface.playback !== null && (surface.playback.failed || !surface.playback.hasSession)
                 && (surface.fullscreen || !surface.playback.fullscreenOpen)

        Button {
            id: retry
            objectName: "stream-video-retry"
            anchors.centerIn: parent
            visible: surface.playback !== null && surface.playback.failed
            flat: true
            text: qsTr("Tentar reproduzir novamente")
            Accessible.role: Accessible.Button
            Accessible.name: retry.text
            contentItem: Row {
                spacing: 8
                VideoOptionGlyph {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 22
                    height: 22
                    kind: VideoOptionGlyph.Refresh
                    color: "white"
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: retry.text
                    color: "white"
                    font.pixelSize: 15
                }
            }
            onClicked: surface.playback.retry()
        }
        BusyIndicator {
            objectName: "stream-video-loading"
            anchors.centerIn: parent
            visible: surface.playback !== null && !surface.playback.failed
            running: visible
            Accessible.role: Accessible.ProgressBar
            Accessible.name: qsTr("Carregando vídeo")
        }
    }

    Item {
        id: pictureArea
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: surface.controlled ? controls.top : parent.bottom
        visible: surface.drawsPicture

        VideoOutput {
            id: output
            objectName: "stream-video-picture"
            anchors.fill: parent
            visible: !surface.softwareScene
            fillMode: surface.playback !== null && surface.playback.pictureFills ? VideoOutput.PreserveAspectCrop
                                                                                 : VideoOutput.PreserveAspectFit
        }
        VideoFramePicture {
            id: painted
            objectName: "stream-video-painted-picture"
            anchors.fill: parent
            visible: surface.softwareScene
            fills: surface.playback !== null && surface.playback.pictureFills
        }

        TapHandler {
            enabled: surface.controlled
            onTapped: surface.playback.toggle()
        }

        BusyIndicator {
            anchors.centerIn: parent
            visible: surface.drawsPicture && surface.playback.busyShown
            running: visible
            Accessible.role: Accessible.ProgressBar
            Accessible.name: qsTr("Carregando vídeo")
        }

        RoundButton {
            id: centre
            objectName: "stream-video-centre-button"
            anchors.centerIn: parent
            width: 64
            height: 64
            visible: surface.drawsPicture && surface.playback.centreButtonShown
            readonly property bool replay: surface.playback !== null && surface.playback.value.completed
            contentItem: Item {
                VideoControlGlyph {
                    anchors.centerIn: parent
                    width: 30
                    height: 30
                    kind: centre.replay ? VideoControlGlyph.Replay : VideoControlGlyph.Play
                    color: "white"
                }
            }
            palette.button: Qt.rgba(0, 0, 0, 0.55)
            palette.buttonText: "white"
            Accessible.role: Accessible.Button
            Accessible.name: replay ? qsTr("Rever vídeo") : qsTr("Reproduzir vídeo")
            onClicked: surface.playback.toggle()
        }

        Rectangle {
            objectName: "stream-video-notice"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 8
            visible: surface.controlled && surface.playback.notice !== 0
            height: noticeText.implicitHeight + 16
            radius: 6
            color: Qt.rgba(0, 0, 0, 0.72)
            Accessible.role: Accessible.AlertMessage
            Accessible.name: noticeText.text
            Text {
                id: noticeText
                anchors.fill: parent
                anchors.margins: 8
                color: "white"
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                text: surface.playback === null ? ""
                    : surface.playback.notice === 1
                      ? qsTr("Não foi possível mudar a qualidade. A qualidade anterior está em uso.")
                      : qsTr("Esta qualidade ficou indisponível. Retomando o vídeo original.")
            }
        }
    }

    VideoControls {
        id: controls
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: surface.controlled && surface.drawsPicture
        height: visible ? implicitHeight : 0
        playback: surface.playback
        fullscreen: surface.fullscreen
    }

    Button {
        objectName: "stream-video-exit-fullscreen"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 8
        visible: surface.fullscreen && surface.playback !== null
                 && (surface.playback.failed || !surface.playback.hasSession)
        flat: true
        contentItem: VideoControlGlyph {
            implicitWidth: 24
            implicitHeight: 24
            kind: VideoControlGlyph.ExitFullscreen
            color: "white"
        }
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Sair da tela cheia")
        onClicked: surface.playback.closeFullscreen()
    }
}
