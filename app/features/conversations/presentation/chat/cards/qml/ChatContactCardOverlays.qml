import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Trivalo.Core
import Trivalo.Conversations

// What the chat's contact cards open over the page: the call question and the shared contact
// sheet. Both are their models'; closing one any way answers it.
Item {
    id: overlays

    property ChatContactCards cards: null

    Popup {
        id: callQuestion
        objectName: "contact-card-call-question"
        modal: true
        dim: true
        // Opened and closed by the question, never bound: a popup that closes itself drops a binding.
        readonly property bool asking: overlays.cards !== null && overlays.cards.callQuestionOpen
        onAskingChanged: asking ? open() : close()
        palette.window: Theme.colors.surfaceContainerLow
        palette.windowText: Theme.colors.onSurface
        palette.text: Theme.colors.onSurface
        palette.button: Theme.colors.surfaceContainerHigh
        palette.buttonText: Theme.colors.primary
        palette.highlight: Theme.colors.primary
        parent: T.Overlay.overlay
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? (parent.height - height) / 2 : 0
        width: Math.min(360, parent ? parent.width - 32 : 360)
        padding: 20
        onClosed: {
            if (overlays.cards !== null && overlays.cards.callQuestionOpen)
                overlays.cards.answerCall(false)
        }
        background: Rectangle {
            radius: 20
            color: Theme.colors.surfaceContainerHigh
        }
        contentItem: Column {
            spacing: 20
            Label {
                objectName: "contact-card-call-question-text"
                width: parent.width
                text: overlays.cards !== null ? overlays.cards.callQuestion : ""
                wrapMode: Text.Wrap
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 20 * Theme.textScale
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                Button {
                    objectName: "contact-card-call-cancel"
                    flat: true
                    text: overlays.cards !== null ? overlays.cards.cancelText : ""
                    onClicked: overlays.cards.answerCall(false)
                }
                Button {
                    objectName: "contact-card-call-confirm"
                    flat: true
                    text: overlays.cards !== null ? overlays.cards.callText : ""
                    onClicked: overlays.cards.answerCall(true)
                }
            }
        }
    }

    Popup {
        id: sheetPopup
        objectName: "shared-contact-sheet-popup"
        readonly property SharedContactSheetModel sheet: overlays.cards !== null ? overlays.cards.sheet : null
        modal: true
        dim: true
        onSheetChanged: sheet !== null ? open() : close()
        palette.window: Theme.colors.surfaceContainerLow
        palette.windowText: Theme.colors.onSurface
        palette.text: Theme.colors.onSurface
        palette.button: Theme.colors.surfaceContainerHigh
        palette.buttonText: Theme.colors.primary
        palette.highlight: Theme.colors.primary
        parent: T.Overlay.overlay
        width: Math.min(440, parent ? parent.width : 440)
        height: Math.min(implicitHeight, parent ? parent.height : implicitHeight)
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? parent.height - height : 0
        padding: 0
        onClosed: {
            if (sheet !== null)
                sheet.close()
        }
        background: Rectangle {
            radius: 24
            color: Theme.colors.surfaceContainerLow
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: parent.radius
                color: parent.color
            }
        }
        contentItem: Loader {
            active: sheetPopup.sheet !== null
            sourceComponent: SharedContactSheet {
                model: sheetPopup.sheet // qmllint disable unqualified
            }
        }
    }
}
