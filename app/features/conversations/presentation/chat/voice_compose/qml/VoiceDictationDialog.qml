import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Trivalo.Core
import Trivalo.Conversations

// One dictated utterance: what the recogniser is doing or why it gave nothing, with cancel (or
// close), finish and, where the desktop has one, its voice typing. Open for as long as it exists;
// closing it in any way dismisses it.
Dialog {
    id: dialog
    required property VoiceDictationDialogModel model

    objectName: "voice-dictation-dialog"
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: parent ? Math.max(280, Math.min(460, parent.width - 32)) : 460
    padding: 16
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Component.onCompleted: dialog.open()
    onClosed: {
        if (dialog.model)
            dialog.model.dismiss()
    }

    background: Rectangle {
        radius: 16
        color: Theme.colors.surfaceContainerHigh
    }
    header: Label {
        text: dialog.model ? dialog.model.title : ""
        padding: 16
        bottomPadding: 0
        color: Theme.colors.onSurface
        font.family: Theme.fontFamily
        font.pixelSize: 18 * Theme.textScale
        font.weight: Font.DemiBold
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    contentHeight: scroller.height
    ScrollView {
        id: scroller
        width: dialog.availableWidth
        height: Math.min(body.implicitHeight, 240)
        clip: true
        Label {
            id: body
            objectName: "voice-dictation-body"
            width: scroller.width
            text: dialog.model ? dialog.model.state.body : ""
            wrapMode: Text.WordWrap
            color: Theme.colors.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 15 * Theme.textScale
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    // A text button, or a filled one, in the theme's colours (the style's own are not the theme's).
    component DialogButton: Button {
        id: button
        property bool filled: false
        Accessible.name: button.text
        leftPadding: 16
        rightPadding: 16
        contentItem: Label {
            text: button.text
            color: button.filled ? Theme.colors.onPrimary : Theme.colors.primary
            opacity: button.enabled ? 1 : 0.38
            font.family: Theme.fontFamily
            font.pixelSize: 14 * Theme.textScale
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            implicitHeight: 40
            radius: 20
            color: button.filled ? Theme.colors.primary
                                 : (button.down || button.hovered ? Theme.colors.surfaceContainerHighest : "transparent")
            opacity: button.enabled ? 1 : 0.38
        }
    }

    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        DialogButton {
            objectName: "voice-dictation-dismiss"
            text: dialog.model ? dialog.model.state.dismissLabel : ""
            onClicked: dialog.close()
        }
        DialogButton {
            objectName: "voice-dictation-finish"
            filled: true
            visible: dialog.model !== null && !dialog.model.state.hasMessage
            enabled: dialog.model !== null && !dialog.model.state.finishing
            text: dialog.model ? dialog.model.finishLabel : ""
            onClicked: dialog.model.finish()
        }
        DialogButton {
            objectName: "voice-dictation-voice-typing"
            filled: true
            visible: dialog.model !== null && dialog.model.state.offerVoiceTyping
            text: dialog.model ? dialog.model.voiceTypingLabel : ""
            onClicked: dialog.model.openVoiceTyping()
        }
        Item { implicitWidth: 8 }
    }
}
