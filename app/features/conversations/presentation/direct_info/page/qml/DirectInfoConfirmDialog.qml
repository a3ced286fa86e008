import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Trivalo.Core
import Trivalo.Conversations

// The info page's one confirmation: title, message, "Cancelar" and the confirm button, in the
// error colours when destructive. Closing it any other way answers no.
Dialog {
    id: dialog
    objectName: "direct-info-confirm"

    required property DirectConversationInfoPageModel model

    parent: T.Overlay.overlay
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    width: parent ? Math.min(440, parent.width - 32) : 440
    height: parent ? Math.min(implicitHeight, parent.height - 32) : implicitHeight
    padding: 16
    topPadding: 0
    modal: true
    Connections {
        target: dialog.model
        function onConfirmingChanged() {
            if (dialog.model.confirming)
                dialog.open()
            else
                dialog.close()
        }
    }
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: {
        if (dialog.model.confirming)
            dialog.model.answerConfirmation(false)
    }

    background: Rectangle {
        radius: 16
        color: Theme.colors.surfaceContainerHigh
    }
    header: Label {
        text: dialog.model.confirmTitle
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
    // The text scrolls when the window is too low for it.
    Flickable {
        // The dialog's width is fixed: the text wraps within it.
        implicitWidth: 0
        implicitHeight: message.implicitHeight
        contentHeight: message.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Label {
            id: message
            width: dialog.availableWidth
            text: dialog.model.confirmMessage
            wrapMode: Text.WordWrap
            color: Theme.colors.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 14 * Theme.textScale
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    footer: Row {
        layoutDirection: Qt.RightToLeft
        padding: 12
        spacing: 8
        Button {
            id: accept
            objectName: "direct-info-confirm-accept"
            text: dialog.model.confirmLabel
            Accessible.name: text
            Accessible.role: Accessible.Button
            contentItem: Label {
                text: accept.text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                leftPadding: 12
                rightPadding: 12
                color: dialog.model.confirmDestructive ? Theme.colors.onError : Theme.colors.onPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 14 * Theme.textScale
                font.weight: Font.Medium
            }
            background: Rectangle {
                radius: 18
                implicitHeight: 36
                color: dialog.model.confirmDestructive ? Theme.colors.error : Theme.colors.primary
            }
            onClicked: dialog.model.answerConfirmation(true)
        }
        Button {
            id: cancel
            objectName: "direct-info-confirm-cancel"
            text: qsTr("Cancelar")
            flat: true
            Accessible.name: text
            Accessible.role: Accessible.Button
            contentItem: Label {
                text: cancel.text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                leftPadding: 12
                rightPadding: 12
                color: Theme.colors.primary
                font.family: Theme.fontFamily
                font.pixelSize: 14 * Theme.textScale
                font.weight: Font.Medium
            }
            background: Item { implicitHeight: 36 }
            onClicked: dialog.model.answerConfirmation(false)
        }
    }
}
