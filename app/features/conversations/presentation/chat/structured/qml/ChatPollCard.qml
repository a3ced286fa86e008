import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Conversations

// The body of a poll message: the header, the question, one row per option with its counts and
// bar, the failure line of a vote that was not confirmed and the total. Every number and rule is
// the card model's; the card only lays out and hands taps on to it.
//
// The page owns the cards and lets one go with its message, which can happen before the row that
// shows it is taken down: without a card the body shows nothing.
Column {
    id: card

    required property PollCardModel model
    // The bubble's ink and muted colours, so the card reads on own and received bubbles alike.
    property color ink: Theme.colors.onSurface
    property color muted: Theme.colors.onSurfaceVariant
    // The widest the bubble lets the card be.
    property real maximumWidth: 344

    width: Math.min(344, maximumWidth)
    spacing: 0

    Row {
        spacing: 6
        ChatVisualGlyph {
            kind: ChatVisualGlyph.Poll
            width: 17
            height: 17
            color: Theme.colors.primary
            anchors.verticalCenter: parent.verticalCenter
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Enquete")
            color: card.muted
            font.family: Theme.fontFamily
            font.pixelSize: 12 * Theme.textScale
            font.weight: Font.Medium
        }
    }
    Item {
        width: 1
        height: 6
    }
    Label {
        objectName: "poll-question"
        width: card.width
        text: card.model ? card.model.question : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: card.ink
        font.family: Theme.fontFamily
        font.pixelSize: 16 * Theme.textScale
        font.weight: Font.DemiBold
    }
    Item {
        width: 1
        height: 4
    }
    Repeater {
        model: card.model ? card.model.options : null
        delegate: ChatPollOptionRow {
            width: card.width // qmllint disable unqualified
            votable: card.model ? card.model.votable : false // qmllint disable unqualified
            besideLabel: card.model ? card.model.countsBesideLabel(width - 29, Theme.textScale) : true // qmllint disable unqualified
            ink: card.ink // qmllint disable unqualified
            muted: card.muted // qmllint disable unqualified
            onActivated: optionId => {
                if (card.model) // qmllint disable unqualified
                    card.model.vote(optionId) // qmllint disable unqualified
            }
        }
    }
    Label {
        objectName: "poll-vote-failed"
        visible: card.model ? card.model.voteFailed : false
        width: card.width
        text: qsTr("O voto não foi confirmado. Toque na opção para tentar de novo.")
        wrapMode: Text.Wrap
        color: Theme.colors.error
        font.family: Theme.fontFamily
        font.pixelSize: 12 * Theme.textScale
        // Announced as soon as it appears.
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }
    Item {
        width: 1
        height: 4
    }
    Label {
        objectName: "poll-total"
        text: card.model ? card.model.totalText : ""
        color: card.muted
        font.family: Theme.fontFamily
        font.pixelSize: 12 * Theme.textScale
        font.weight: Font.Medium
    }
}
