import QtQuick
import Trivalo.Conversations

// The foot of the chat page: the composer with its reply and edit banners, over the composer the
// page owns; the emoji button sits in the composer's slot (the neon layout shows it).
// The line marked "qmllint disable unqualified" reads this file's id from inside the slot's
// component, which the composer's loader creates.
ChatComposerArea {
    id: area
    required property ChatPageModel chat

    objectName: "chat-page-composer"
    model: area.chat.composer
    voiceAction: area.chat.voiceCompose
    emojiButton: Component {
        ChatEmojiButton {
            editor: area.editor // qmllint disable unqualified
        }
    }
    // attachments
    panoramaAttachmentButton: Component {
        PanoramaAttachmentButton {
            model: area.chat.panoramaAttachment // qmllint disable unqualified
        }
    }
}
