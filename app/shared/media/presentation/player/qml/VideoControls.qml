import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Media

// The bar under the picture: the seek bar over the buffer track, the buttons and the time. It
// arranges itself by the width it gets (VideoControlsLayout holds the rules).
Item {
    id: bar
    objectName: "stream-video-controls"

    property VideoPlayback playback: null
    property bool fullscreen: false

    readonly property bool loading: playback !== null && playback.loading

    implicitHeight: column.implicitHeight

    VideoControlsLayout {
        id: arrangement
        width: bar.width
    }

    TextMetrics {
        id: timeMetrics
        font.pixelSize: 13
        text: bar.playback !== null ? bar.playback.timeText : ""
    }

    // An icon button of the bar: a control glyph, or a speaker of the options sheet's set.
    component BarButton: ToolButton {
        id: button
        property int glyph: VideoControlGlyph.Play
        property int speaker: -1
        property string label
        implicitWidth: 40
        implicitHeight: 40
        opacity: enabled ? 1.0 : 0.38
        enabled: !bar.loading // qmllint disable unqualified
        background: Rectangle {
            radius: 20
            color: button.hovered ? Qt.rgba(1, 1, 1, 0.12) : "transparent"
        }
        contentItem: Item {
            VideoControlGlyph {
                anchors.centerIn: parent
                width: 23
                height: 23
                visible: button.speaker < 0
                kind: button.glyph
                color: "white"
            }
            VideoOptionGlyph {
                anchors.centerIn: parent
                width: 23
                height: 23
                visible: button.speaker >= 0
                kind: button.speaker < 0 ? VideoOptionGlyph.Speaker : button.speaker
                color: "white"
            }
        }
        Accessible.role: Accessible.Button
        Accessible.name: label
        ToolTip.text: label
        ToolTip.visible: hovered
        ToolTip.delay: 600
    }

    component TimeText: Text {
        color: "white"
        maximumLineCount: 1
        elide: Text.ElideRight
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 8
        font.pixelSize: 13
        verticalAlignment: Text.AlignVCenter
        text: bar.playback !== null ? bar.playback.timeText : "" // qmllint disable unqualified
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 0

        // Anchored rather than laid out: a row layout kept the narrow bar's time in its sums
        // after the bar had grown wide.
        Item {
            Layout.fillWidth: true
            implicitHeight: seekBar.implicitHeight

            Slider {
                id: seekBar
                objectName: "stream-video-seek"
                anchors.left: parent.left
                anchors.right: besideTime.active ? besideTime.left : parent.right
                anchors.verticalCenter: parent.verticalCenter
                from: 0
                to: 1
                value: bar.playback !== null ? bar.playback.sliderValue : 0
                live: true
                readonly property real buffered: bar.playback !== null ? bar.playback.buffered : 0
                Accessible.role: Accessible.Slider
                Accessible.name: qsTr("Posição do vídeo")
                Accessible.description: qsTr("%1% carregado").arg(Math.round(buffered * 100))
                onMoved: {
                    if (bar.playback.canDrag)
                        bar.playback.drag(value)
                }
                onPressedChanged: {
                    if (!pressed && bar.playback.canSeek)
                        bar.playback.seek(value)
                }
                background: Item {
                    x: seekBar.leftPadding
                    y: seekBar.topPadding + seekBar.availableHeight / 2 - 2
                    implicitWidth: 200
                    implicitHeight: 4
                    width: seekBar.availableWidth
                    height: 4
                    VideoBufferTrack {
                        anchors.fill: parent
                        anchors.leftMargin: 20 - seekBar.leftPadding
                        anchors.rightMargin: 20 - seekBar.rightPadding
                        durationMs: bar.playback !== null ? bar.playback.value.durationMs : 0
                        buffered: seekBar.buffered
                    }
                    Rectangle {
                        width: seekBar.visualPosition * parent.width
                        height: 4
                        radius: 2
                        color: Theme.colors.primary
                    }
                }
                handle: Rectangle {
                    x: seekBar.leftPadding + seekBar.visualPosition * (seekBar.availableWidth - width)
                    y: seekBar.topPadding + seekBar.availableHeight / 2 - height / 2
                    implicitWidth: 12
                    implicitHeight: 12
                    radius: 6
                    color: Theme.colors.primary
                }
            }

            Loader {
                id: besideTime
                active: !arrangement.wide
                visible: active
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                // Its full width, up to 40 % of the bar; the text shrinks into what it gets.
                width: Math.min(timeMetrics.advanceWidth + 2, bar.width * 0.4)
                sourceComponent: TimeText {
                    objectName: "stream-video-time-beside"
                }
            }
        }

        Flickable {
            Layout.fillWidth: true
            Layout.preferredHeight: 40
            contentWidth: arrangement.rowWidth
            interactive: arrangement.scrolls
            clip: true
            flickableDirection: Flickable.HorizontalFlick

            RowLayout {
                width: arrangement.rowWidth
                height: 40
                spacing: 0

                BarButton {
                    objectName: "stream-video-back"
                    glyph: VideoControlGlyph.Back10
                    label: qsTr("Voltar 10 segundos")
                    onClicked: bar.playback.skip(-10)
                }
                BarButton {
                    objectName: "stream-video-play-pause"
                    readonly property bool playing: bar.playback !== null && bar.playback.value.playing
                    glyph: playing ? VideoControlGlyph.Pause : VideoControlGlyph.Play
                    label: playing ? qsTr("Pausar vídeo") : qsTr("Continuar vídeo")
                    onClicked: bar.playback.toggle()
                }
                BarButton {
                    objectName: "stream-video-forward"
                    glyph: VideoControlGlyph.Forward10
                    label: qsTr("Avançar 10 segundos")
                    onClicked: bar.playback.skip(10)
                }
                TimeText {
                    objectName: "stream-video-time-in-row"
                    visible: arrangement.wide
                    Layout.fillWidth: true
                    Layout.leftMargin: 6
                    horizontalAlignment: Text.AlignLeft
                }
                Item {
                    visible: !arrangement.wide
                    Layout.fillWidth: true
                }
                BarButton {
                    objectName: "stream-video-mute"
                    visible: arrangement.showsMute
                    readonly property bool muted: bar.playback !== null && bar.playback.muted
                    speaker: muted ? VideoOptionGlyph.SpeakerMuted : VideoOptionGlyph.Speaker
                    label: muted ? qsTr("Ativar som") : qsTr("Silenciar vídeo")
                    onClicked: bar.playback.mute()
                }
                BarButton {
                    objectName: "stream-video-options"
                    glyph: VideoControlGlyph.Tune
                    label: qsTr("Opções do vídeo")
                    onClicked: bar.playback.openOptions()
                }
                BarButton {
                    objectName: "stream-video-fullscreen"
                    enabled: true
                    glyph: bar.fullscreen ? VideoControlGlyph.ExitFullscreen : VideoControlGlyph.Fullscreen
                    label: bar.fullscreen ? qsTr("Sair da tela cheia") : qsTr("Tela cheia")
                    onClicked: bar.fullscreen ? bar.playback.closeFullscreen() : bar.playback.openFullscreen()
                }
            }
        }
    }
}
