import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Avatars
import Trivalo.Conversations

// The player row of a voice note: the play or pause button, the waveform as a slider (the time
// text when there is no waveform), the speed button and the bubble's trailing element, with the
// time and the footer on a line below. It shows what it is given and reports the user's actions;
// every rule is InlineVoiceNoteControlsModel's.
Item {
    id: controls

    property string noteId: ""
    // In milliseconds.
    property real duration: 0
    property real position: 0
    property bool playing: false
    // Being prepared, paused or switched: the buttons and the slider wait.
    property bool preparing: false
    // The note's levels, 0..1; empty: no waveform yet.
    property var waveform: []
    property real rate: 1
    // Without it the row has no speed button.
    property bool rateOffered: true
    property bool canSeek: true
    // The last item of the row (the bubble's options button) and the bottom line's end.
    property Component trailing: null
    property Component footer: null
    property color textColor: Theme.colors.onSurface
    property color mutedColor: Theme.colors.onSurfaceVariant

    signal toggle()
    // Milliseconds.
    signal seek(real position)
    signal cycleRate()

    readonly property bool showsWaveform: controls.waveform !== null && controls.waveform !== undefined
                                          && controls.waveform.length > 0
    readonly property bool hasBottomLine: controls.showsWaveform || controls.footer !== null

    objectName: "voice-player-" + controls.noteId
    implicitWidth: 400
    implicitHeight: line.height + (controls.hasBottomLine ? derived.bottomLineSpacing + bottom.height : 0)

    InlineVoiceNoteControlsModel {
        id: derived
        noteId: controls.noteId
        positionMs: controls.position
        durationMs: controls.duration
        playing: controls.playing
        preparing: controls.preparing
        canSeek: controls.canSeek
        rate: controls.rate
        textScale: Theme.textScale
    }

    Row {
        id: line
        width: controls.width
        height: 48

        AbstractButton {
            id: play
            objectName: "voice-play-" + controls.noteId
            width: 48
            height: 48
            enabled: derived.enabled
            focusPolicy: Qt.TabFocus
            readonly property string tip: controls.preparing ? qsTr("Preparando mensagem de voz")
                                          : controls.playing ? qsTr("Pausar mensagem de voz")
                                          : qsTr("Reproduzir mensagem de voz")
            Accessible.role: Accessible.Button
            Accessible.name: play.tip
            ToolTip.visible: play.hovered
            ToolTip.text: play.tip
            ToolTip.delay: 500
            onClicked: controls.toggle()

            background: Rectangle {
                radius: 24
                color: Theme.colors.primary
                opacity: play.enabled || controls.preparing ? 1 : 0.45
                border.width: 1.4
                border.color: Theme.colors.primary
            }
            contentItem: Item {
                // Made only while preparing: a long chat holds many notes and prepares one.
                Loader {
                    anchors.centerIn: parent
                    active: controls.preparing
                    sourceComponent: spinner
                }
                ChatVoiceGlyph {
                    anchors.centerIn: parent
                    visible: !controls.preparing
                    width: 22
                    height: 22
                    kind: controls.playing ? ChatVoiceGlyph.Pause : ChatVoiceGlyph.Play
                    color: Theme.colors.onPrimary
                }
            }
        }

        // The middle: the waveform slider, or the time text in its place.
        Item {
            id: middle
            width: Math.max(0, line.width - play.width - (controls.rateOffered ? speed.width : 0) - trailingHolder.width)
            height: 48

            // Made only for a note with levels: most notes in a long chat have none yet.
            Loader {
                anchors.fill: parent
                active: controls.showsWaveform
                sourceComponent: waveformSlider
            }
            Text {
                objectName: controls.showsWaveform ? "" : "voice-time-" + controls.noteId
                visible: !controls.showsWaveform
                anchors.left: parent.left
                anchors.leftMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                text: derived.shownText
                color: controls.mutedColor
                font.family: Theme.fontFamily
                font.pixelSize: 12 * Theme.textScale
                font.weight: Font.Medium
            }
        }

        AbstractButton {
            id: speed
            objectName: "voice-rate-" + controls.noteId
            visible: controls.rateOffered
            width: Math.max(48, speed.implicitContentWidth + 12)
            height: 48
            enabled: !controls.preparing
            focusPolicy: Qt.TabFocus
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("Velocidade de reprodução")
            Accessible.description: speed.text
            text: derived.rateLabel
            onClicked: controls.cycleRate()
            // Aligned to the end of the row.
            contentItem: Text {
                text: speed.text
                horizontalAlignment: Text.AlignRight
                verticalAlignment: Text.AlignVCenter
                color: Theme.colors.primary
                opacity: speed.enabled ? 1 : 0.45
                font.family: Theme.fontFamily
                font.pixelSize: 13 * Theme.textScale
                font.weight: Font.DemiBold
            }
        }

        Loader {
            id: trailingHolder
            active: controls.trailing !== null
            sourceComponent: controls.trailing
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    // The bottom line: the time under the slider and the footer at the end.
    Item {
        id: bottom
        visible: controls.hasBottomLine
        y: line.height + derived.bottomLineSpacing
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: derived.bottomLineInset
        height: Math.max(bottomTime.implicitHeight, footerHolder.height)

        Text {
            id: bottomTime
            objectName: controls.showsWaveform ? "voice-time-" + controls.noteId : ""
            visible: controls.showsWaveform
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: derived.shownText
            color: controls.mutedColor
            font.family: Theme.fontFamily
            font.pixelSize: 12 * Theme.textScale
            font.weight: Font.Medium
        }
        Loader {
            id: footerHolder
            active: controls.footer !== null
            sourceComponent: controls.footer
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    Component {
        id: waveformSlider

        Slider {
            id: slider
            objectName: "voice-waveform-" + controls.noteId // qmllint disable unqualified
            leftPadding: 6
            rightPadding: 6
            from: 0
            to: derived.sliderMaximum // qmllint disable unqualified
            value: derived.sliderValue // qmllint disable unqualified
            enabled: derived.seekEnabled // qmllint disable unqualified
            focusPolicy: Qt.TabFocus
            live: true
            Accessible.name: qsTr("Posição da mensagem de voz")
            Accessible.description: derived.accessibleValue // qmllint disable unqualified
            onMoved: derived.drag(slider.value) // qmllint disable unqualified
            onPressedChanged: {
                if (slider.pressed)
                    return
                const target = derived.endDrag() // qmllint disable unqualified
                if (target >= 0)
                    controls.seek(target) // qmllint disable unqualified
            }

            background: VoiceWaveformTrack {
                // The span the thumb's centre travels.
                x: slider.leftPadding + 4.5
                y: 0
                width: Math.max(0, slider.availableWidth - 9)
                height: slider.height
                levels: controls.showsWaveform ? controls.waveform : [] // qmllint disable unqualified
                thumbX: slider.visualPosition * width
                rightToLeft: slider.mirrored
                active: derived.enabled // qmllint disable unqualified
            }
            handle: Item {
                x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - 9)
                y: slider.topPadding + (slider.availableHeight - height) / 2
                width: 9
                height: 9
                // The touch overlay while the thumb is pressed or hovered.
                Rectangle {
                    anchors.centerIn: parent
                    visible: slider.enabled && (slider.pressed || slider.hovered)
                    width: 24
                    height: 24
                    radius: 12
                    color: Theme.colors.primary
                    opacity: 0.12
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 4.5
                    color: Theme.colors.primary
                    opacity: slider.enabled ? 1 : 0.45
                }
            }
        }
    }

    Component {
        id: spinner

        AvatarProgressRing {
            width: 20
            height: 20
            strokeWidth: 2
            color: Theme.colors.onPrimary
            RotationAnimator on rotation {
                from: 0
                to: 360
                duration: 1000
                loops: Animation.Infinite
                running: true
            }
        }
    }
}
