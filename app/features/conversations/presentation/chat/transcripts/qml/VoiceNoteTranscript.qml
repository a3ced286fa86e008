import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Trivalo.Core
import Trivalo.Conversations

// The transcript under one received voice note: the text once known, "Transcrevendo…" while it is
// fetched, a failure's line, and the button that asks for it. Everything shown is the body's; a
// chat without transcripts, or a note that shows none, makes this item empty.
Item {
    id: transcript

    property ChatVoiceTranscripts transcripts: null
    property string messageId: ""
    property string attachmentId: ""
    property color ink: Theme.colors.onSurface
    property color muted: Theme.colors.onSurfaceVariant
    property real maximumWidth: 296

    // Asked again whenever the chat let its bodies go.
    readonly property VoiceNoteTranscriptModel entry: transcripts !== null && transcripts.revision >= 0
                                                     ? transcripts.body(messageId, attachmentId) : null
    readonly property real boxWidth: Math.min(296, maximumWidth)

    objectName: "voice-transcript-" + attachmentId
    implicitWidth: entry !== null ? Math.min(boxWidth, Math.max(content.implicitWidth, 1)) : 0
    implicitHeight: entry !== null ? content.implicitHeight + 4 : 0
    visible: entry !== null

    onEntryChanged: {
        if (transcript.entry !== null)
            transcript.entry.shown()
    }
    Component.onCompleted: {
        if (transcript.entry !== null)
            transcript.entry.shown()
    }

    Column {
        id: content
        y: 4
        width: transcript.boxWidth
        spacing: 2

        // The transcript itself: selectable, never read as markup.
        Label {
            visible: transcript.entry !== null && transcript.entry.view === "transcript"
            text: transcript.entry !== null ? transcript.entry.labelText : ""
            color: transcript.muted
            font.family: Theme.fontFamily
            font.pixelSize: 11 * Theme.textScale
            font.weight: Font.DemiBold
        }
        TextEdit {
            objectName: "voice-transcript-text-" + transcript.attachmentId
            visible: transcript.entry !== null && transcript.entry.view === "transcript"
            width: parent.width
            readOnly: true
            selectByMouse: true
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
            text: transcript.entry !== null ? transcript.entry.transcript : ""
            color: transcript.ink
            selectionColor: Theme.colors.primary
            selectedTextColor: Theme.colors.onPrimary
            font.family: Theme.fontFamily
            font.pixelSize: 14 * Theme.textScale
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Label {
            objectName: "voice-transcript-loading-" + transcript.attachmentId
            visible: transcript.entry !== null && transcript.entry.view === "loading"
            width: parent.width
            text: transcript.entry !== null ? transcript.entry.loadingText : ""
            wrapMode: Text.WordWrap
            color: transcript.muted
            font.family: Theme.fontFamily
            font.pixelSize: 12 * Theme.textScale
            font.italic: true
            Accessible.role: Accessible.Indicator
            Accessible.name: text
        }

        Label {
            objectName: "voice-transcript-error-" + transcript.attachmentId
            visible: transcript.entry !== null && transcript.entry.view === "error"
            width: parent.width
            text: transcript.entry !== null ? transcript.entry.errorText : ""
            wrapMode: Text.WordWrap
            color: transcript.muted
            font.family: Theme.fontFamily
            font.pixelSize: 12 * Theme.textScale
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Button {
            id: start
            objectName: "voice-transcript-start-" + transcript.attachmentId
            visible: transcript.entry !== null && (transcript.entry.view === "error" || transcript.entry.view === "idle")
            enabled: transcript.entry !== null && !transcript.entry.confirming
            flat: true
            leftPadding: 4
            rightPadding: 8
            topPadding: 4
            bottomPadding: 4
            font.family: Theme.fontFamily
            font.pixelSize: 13 * Theme.textScale
            font.weight: Font.DemiBold
            text: transcript.entry !== null ? transcript.entry.buttonText : ""
            Accessible.name: start.text
            contentItem: Row {
                spacing: 6
                opacity: start.enabled ? 1 : 0.5
                // Subtitles: a caption frame with two lines of text.
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 12
                    radius: 2
                    color: "transparent"
                    border.width: 1.5
                    border.color: Theme.colors.primary
                    Rectangle { x: 3; y: 4; width: 4; height: 1.5; color: Theme.colors.primary }
                    Rectangle { x: 8; y: 4; width: 5; height: 1.5; color: Theme.colors.primary }
                    Rectangle { x: 3; y: 7; width: 7; height: 1.5; color: Theme.colors.primary }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: start.text
                    font: start.font
                    color: Theme.colors.primary
                }
            }
            background: Rectangle {
                radius: 12
                color: start.hovered ? Qt.rgba(transcript.ink.r, transcript.ink.g, transcript.ink.b, 0.08) : "transparent"
            }
            onClicked: transcript.entry.start()
        }
    }

    // The manual mode's question, over the whole window, made only while it is asked. Every way
    // of closing it answers.
    Loader {
        active: transcript.entry !== null && transcript.entry.confirming
        sourceComponent: confirmationDialog
    }
    Component {
        id: confirmationDialog
        Dialog {
            id: confirmation
            objectName: "voice-transcript-confirmation"
            parent: T.Overlay.overlay
            x: parent ? (parent.width - width) / 2 : 0
            y: parent ? (parent.height - height) / 2 : 0
            width: parent ? Math.min(420, parent.width - 32) : 420
            padding: 16
            topPadding: 0
            modal: true
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
            Component.onCompleted: open()
            onClosed: {
                if (transcript.entry !== null) // qmllint disable unqualified
                    transcript.entry.answer(false) // qmllint disable unqualified
            }

            background: Rectangle {
                radius: 16
                color: Theme.colors.surfaceContainerHigh
            }
            header: Label {
                text: transcript.entry !== null ? transcript.entry.confirmTitle : "" // qmllint disable unqualified
                padding: 16
                bottomPadding: 8
                wrapMode: Text.WordWrap
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 18 * Theme.textScale
                font.weight: Font.DemiBold
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            contentItem: Label {
                text: transcript.entry !== null ? transcript.entry.privacyText : "" // qmllint disable unqualified
                wrapMode: Text.WordWrap
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 14 * Theme.textScale
            }
            footer: Row {
                layoutDirection: Qt.RightToLeft
                padding: 12
                spacing: 8
                Button {
                    id: yes
                    objectName: "voice-transcript-confirm"
                    text: transcript.entry !== null ? transcript.entry.buttonText : "" // qmllint disable unqualified
                    font.family: Theme.fontFamily
                    font.pixelSize: 14 * Theme.textScale
                    Accessible.name: yes.text
                    contentItem: Text {
                        text: yes.text
                        font: yes.font
                        color: Theme.colors.onPrimary
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle { radius: 18; color: Theme.colors.primary; implicitHeight: 36 }
                    onClicked: transcript.entry.answer(true) // qmllint disable unqualified
                }
                Button {
                    id: no
                    objectName: "voice-transcript-cancel"
                    flat: true
                    text: transcript.entry !== null ? transcript.entry.cancelText : "" // qmllint disable unqualified
                    font.family: Theme.fontFamily
                    font.pixelSize: 14 * Theme.textScale
                    Accessible.name: no.text
                    contentItem: Text {
                        text: no.text
                        font: no.font
                        color: Theme.colors.primary
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    onClicked: confirmation.close()
                }
            }
        }
    }
}
