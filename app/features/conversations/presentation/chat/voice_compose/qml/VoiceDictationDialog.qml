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
    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        Button {
            objectName: "voice-dictation-dismiss"
            flat: true
            text: dialog.model ? dialog.model.state.dismissLabel : ""
            Accessible.name: text
            onClicked: dialog.close()
        }
        Button {
            objectName: "voice-dictation-finish"
            visible: dialog.model !== null && !dialog.model.state.hasMessage
            enabled: dialog.model !== null && !dialog.model.state.finishing
            text: dialog.model ? dialog.model.finishLabel : ""
            Accessible.name: text
            highlighted: true
            onClicked: dialog.model.finish()
        }
        Button {
            objectName: "voice-dictation-voice-typing"
            visible: dialog.model !== null && dialog.model.state.offerVoiceTyping
            text: dialog.model ? dialog.model.voiceTypingLabel : ""
            Accessible.name: text
            highlighted: true
            onClicked: dialog.model.openVoiceTyping()
        }
        Item { implicitWidth: 8 }
    }
}
