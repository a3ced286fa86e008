import QtQuick
import QtQuick.Layouts
import Trivalo.Conversations

// The foot of the chat page: the composer with its reply and edit banners, over the composer the
// page owns; the emoji button sits in the composer's slot (the neon layout shows it). While a
// voice note is armed or being recorded its panel takes the composer's place.
// The lines marked "qmllint disable unqualified" read this file's id from inside the slot's
// component, which the composer's loader creates.
ColumnLayout {
    id: foot
    required property ChatPageModel chat
    readonly property bool recording: foot.chat.voiceComposer !== null
                                      && (foot.chat.voiceComposer.armedShown || foot.chat.voiceComposer.panelShown)

    objectName: "chat-page-composer"
    spacing: 0

    ChatComposerArea {
        id: area
        Layout.fillWidth: true
        visible: !foot.recording
        model: foot.chat.composer
        voiceAction: foot.chat.voiceCompose
        emojiButton: Component {
            ChatEmojiButton {
                editor: area.editor // qmllint disable unqualified
            }
        }
        // attachments
        panoramaAttachmentButton: Component {
            PanoramaAttachmentButton {
                model: foot.chat.panoramaAttachment // qmllint disable unqualified
            }
        }
    }
    // voice-note recording
    Loader {
        Layout.fillWidth: true
        active: foot.chat.voiceComposer !== null
        visible: foot.recording
        sourceComponent: VoiceNoteComposerPanel {
            composer: foot.chat.voiceComposer // qmllint disable unqualified
        }
    }
}
