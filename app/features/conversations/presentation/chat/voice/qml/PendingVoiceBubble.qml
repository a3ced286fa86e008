import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Conversations

// An own voice note still in the upload queue: the voice bubble with the player of its staged
// file and, at the end of the player row, the upload's status button and its menu (try again
// after a failure, discard). The chat's playback plays it; the page replaces the bubble with the
// server's copy once that arrives, and the player follows.
VoiceMessageSurface {
    id: bubble

    property ChatVoicePlayback playback: null
    property string batchId: ""
    // The staged attachment ("voice-outbox:" + batch id) and its length.
    property string noteId: ""
    property int durationMs: 0
    property bool failed: false
    property bool discardEnabled: true
    // The note's own time; "" when the batch has none.
    property string timeText: ""
    property color mutedColor: Theme.colors.onSurfaceVariant

    signal retryRequested(string batchId)
    signal discardRequested(string batchId)

    readonly property bool current: bubble.playback !== null && bubble.noteId !== ""
                                    && bubble.playback.currentAttachmentId === bubble.noteId
    // The remembered waveform and rate are asked for again with each change of the playback's notes
    // (its revision).
    readonly property var levels: bubble.playback !== null && bubble.playback.notesRevision >= 0
                                  ? bubble.playback.waveformFor(bubble.noteId) : []
    readonly property real rate: bubble.playback !== null && bubble.playback.notesRevision >= 0
                                 ? bubble.playback.rateFor(bubble.noteId) : 1

    mine: true
    emphasised: false
    bubbleKey: "attachment-upload-" + bubble.batchId

    InlineVoiceNoteControls {
        noteId: bubble.noteId
        duration: bubble.durationMs
        position: bubble.current ? bubble.playback.positionMs : 0
        playing: bubble.current && bubble.playback.playing
        preparing: bubble.current && bubble.playback.busy
        waveform: bubble.levels
        rate: bubble.rate
        canSeek: true
        mutedColor: bubble.mutedColor
        onToggle: if (bubble.playback !== null) bubble.playback.toggle(bubble.noteId)
        onSeek: position => { if (bubble.playback !== null) bubble.playback.seek(bubble.noteId, position) }
        onCycleRate: if (bubble.playback !== null) bubble.playback.cycleRate(bubble.noteId)
        footer: bubble.timeText !== "" ? timeFooter : null
        trailing: statusButton

        // (The bubble's content is this one item, so the helpers below live in it.)
        // The waveform of the staged file is asked for on the next frame after each build, while
        // the bubble is still shown; once it is known nothing more is asked.
        Timer {
            id: nextFrame
            interval: 0
            onTriggered: {
                if (bubble.visible && bubble.playback !== null && bubble.noteId !== "" && bubble.levels.length === 0)
                    bubble.playback.prepareStagedWaveform(bubble.noteId)
            }
        }
        Connections {
            target: bubble.playback
            function onNotesChanged() { nextFrame.restart() }
            function onCurrentAttachmentIdChanged() { nextFrame.restart() }
        }

        Component {
            id: timeFooter
            Label {
                objectName: "pending-voice-time-" + bubble.batchId // qmllint disable unqualified
                text: bubble.timeText // qmllint disable unqualified
                color: bubble.mutedColor // qmllint disable unqualified
                font.family: Theme.fontFamily
                font.pixelSize: 11 * Theme.textScale
                font.weight: Font.Medium
            }
        }

        Component {
            id: statusButton
            InlineVoiceNoteOptionsButton {
                id: button
                objectName: "voice-upload-status-button-" + bubble.batchId // qmllint disable unqualified
                label: bubble.failed ? qsTr("Falha no envio do áudio") : qsTr("Enviando áudio") // qmllint disable unqualified
                Accessible.role: Accessible.ButtonMenu
                Accessible.onPressAction: button.toggleMenu()
                onClicked: button.toggleMenu()

                function toggleMenu() {
                    if (menu.visible) {
                        menu.close()
                        return
                    }
                    // Whatever held the keyboard (the composer's field) lets go before the menu opens.
                    const focused = button.Window.activeFocusItem
                    if (focused !== null) focused.focus = false
                    menu.open()
                }

                TrivaloIcon {
                    kind: bubble.failed ? TrivaloIcon.ErrorOutline : TrivaloIcon.Clock // qmllint disable unqualified
                    size: 18
                    color: bubble.failed ? Theme.colors.error : bubble.mutedColor // qmllint disable unqualified
                }

                Menu {
                    id: menu
                    objectName: "voice-upload-status-" + bubble.batchId // qmllint disable unqualified
                    y: button.height
                    x: button.width - width
                    // A tap outside only closes the menu.
                    modal: true
                    dim: false
                    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
                    width: 240
                    topPadding: 4
                    bottomPadding: 4
                    background: Rectangle {
                        implicitWidth: 240
                        radius: 8
                        color: Theme.colors.surfaceContainerHigh
                        border.color: Theme.colors.outlineVariant
                    }

                    PendingVoiceMenuItem {
                        objectName: "voice-upload-retry-" + bubble.batchId // qmllint disable unqualified
                        visible: bubble.failed // qmllint disable unqualified
                        height: bubble.failed ? implicitHeight : 0 // qmllint disable unqualified
                        text: qsTr("Tentar enviar novamente")
                        iconKind: TrivaloIcon.Refresh
                        onTriggered: bubble.retryRequested(bubble.batchId) // qmllint disable unqualified
                    }
                    PendingVoiceMenuItem {
                        objectName: "voice-upload-discard-" + bubble.batchId // qmllint disable unqualified
                        text: qsTr("Descartar áudio")
                        iconKind: TrivaloIcon.Trash
                        enabled: bubble.discardEnabled // qmllint disable unqualified
                        onTriggered: bubble.discardRequested(bubble.batchId) // qmllint disable unqualified
                    }
                }
            }
        }
    }

    Component.onCompleted: nextFrame.restart()
    onNoteIdChanged: nextFrame.restart()
}
