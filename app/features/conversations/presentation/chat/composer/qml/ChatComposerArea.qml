import QtQuick
import QtQuick.Layouts
import Trivalo.Conversations

// The foot of the chat: the reply or the edit banner over the composer bar, all from one model.
ColumnLayout {
    id: area
    required property ChatComposerModel model
    property Component emojiButton: null
    property Component panoramaAttachmentButton: null
    property VoiceComposeAction voiceAction: null
    readonly property TextEdit editor: bar.editor

    objectName: "chat-composer-area"
    spacing: 0

    ReplyComposerBanner {
        Layout.fillWidth: true
        visible: area.model.replyVisible
        senderName: area.model.replySenderName
        preview: area.model.replyPreview
        onCancelRequested: area.model.cancelReply()
    }
    EditComposerBanner {
        Layout.fillWidth: true
        visible: area.model.editVisible
        preview: area.model.editPreview
        onCancelRequested: area.model.cancelEdit()
    }
    ChatComposer {
        id: bar
        Layout.fillWidth: true
        model: area.model
        emojiButton: area.emojiButton
        panoramaAttachmentButton: area.panoramaAttachmentButton
        voiceAction: area.voiceAction
    }
}
