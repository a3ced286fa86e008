import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Trivalo.Core
import Trivalo.Conversations

// The review before a contact card is sent: the card's public name, where it goes and, after a
// failed attempt, the failure. A tap outside does not close it, and nothing does while it sends.
Popup {
    id: dialog
    objectName: "share-contact-review"

    property ShareContactReviewModel review: null

    modal: true
    dim: true
    palette.windowText: Theme.colors.onSurface
    palette.button: Theme.colors.surfaceContainerHigh
    palette.buttonText: Theme.colors.primary
    // Opened and closed by the review, never bound: a popup that closes itself drops a binding.
    onReviewChanged: review !== null ? open() : close()
    closePolicy: review !== null && !review.sending ? Popup.CloseOnEscape : Popup.NoAutoClose
    parent: T.Overlay.overlay
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    width: Math.min(400, parent ? parent.width - 32 : 400)
    padding: 24
    onClosed: {
        if (review !== null)
            review.cancel()
    }

    background: Rectangle {
        radius: 28
        color: Theme.colors.surfaceContainerHigh
    }

    contentItem: Column {
        spacing: 16

        TrivaloIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            kind: TrivaloIcon.ContactPage
            size: 24
            color: Theme.colors.secondary
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: dialog.review !== null ? dialog.review.title : ""
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 22 * Theme.textScale
        }
        Flickable {
            width: parent.width
            height: Math.min(contentHeight, 240)
            contentHeight: contentItem.childrenRect.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Column {
                width: dialog.availableWidth
                spacing: 4
                Label {
                    objectName: "share-contact-review-name"
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: dialog.review !== null ? dialog.review.publicName : ""
                    color: Theme.colors.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 16 * Theme.textScale
                    font.weight: Font.Medium
                }
                Label {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: dialog.review !== null ? dialog.review.cardText : ""
                    color: Theme.colors.onSurfaceVariant
                    font.family: Theme.fontFamily
                    font.pixelSize: 14 * Theme.textScale
                }
                Item {
                    width: 1
                    height: 12
                }
                Label {
                    objectName: "share-contact-review-target"
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: dialog.review !== null ? dialog.review.targetText : ""
                    color: Theme.colors.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 14 * Theme.textScale
                }
                Label {
                    objectName: "share-contact-review-failure"
                    visible: dialog.review !== null && dialog.review.failed
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: dialog.review !== null ? dialog.review.failureText : ""
                    color: Theme.colors.error
                    font.family: Theme.fontFamily
                    font.pixelSize: 14 * Theme.textScale
                }
            }
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            Button {
                objectName: "share-contact-review-cancel"
                flat: true
                enabled: dialog.review !== null && !dialog.review.sending
                text: dialog.review !== null ? dialog.review.cancelText : ""
                onClicked: dialog.review.cancel()
            }
            Button {
                objectName: "share-contact-review-send"
                enabled: dialog.review !== null && !dialog.review.sending
                onClicked: dialog.review.send()
                background: Rectangle {
                    radius: height / 2
                    color: dialog.review !== null && !dialog.review.sending ? Theme.colors.primary
                                                                            : Theme.colors.surfaceContainerHighest
                }
                contentItem: Row {
                    spacing: 6
                    TrivaloIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        kind: TrivaloIcon.Send
                        size: 16
                        color: dialog.review !== null && !dialog.review.sending ? Theme.colors.onPrimary : Theme.colors.onSurfaceVariant
                    }
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        text: dialog.review !== null ? dialog.review.sendText : ""
                        color: dialog.review !== null && !dialog.review.sending ? Theme.colors.onPrimary : Theme.colors.onSurfaceVariant
                        font.family: Theme.fontFamily
                        font.pixelSize: 14 * Theme.textScale
                    }
                }
            }
        }
    }
}
