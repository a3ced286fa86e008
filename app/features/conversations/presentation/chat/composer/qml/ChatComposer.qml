import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// The composer bar: a capsule with the leading group (emoji in neon, stickers, the text field)
// and the trailing group (attachments, camera, send or record), on one row when they fit and on
// two otherwise. Every rule is the model's; Enter is a line break like in any multi-line field,
// and only the send button sends.
Item {
    id: composer
    required property ChatComposerModel model
    // The emoji button of the chat's visuals, shown in the neon layout; it edits `editor` in place.
    property Component emojiButton: null
    // The attachment button of the panorama-family layouts; without one the menu button stands in.
    property Component panoramaAttachmentButton: null
    // The field itself, for a control that edits it in place (the emoji button).
    readonly property TextEdit editor: field
    // The microphone's logic; without one the bar offers no voice.
    property VoiceComposeAction voiceAction: null
    readonly property bool microphoneShown: composer.voiceAction !== null && composer.voiceAction.shown

    readonly property bool neon: Theme.layoutId === "neon"
    readonly property bool oneRow: composer.model.fitsOneRow(capsule.width, composer.model.stickerVisible,
                                                             composer.neon, Theme.textScale)

    objectName: "chat-composer"
    implicitHeight: capsule.implicitHeight + 16
    implicitWidth: 320

    Connections {
        target: composer.model
        function onTextChanged() {
            if (field.text !== composer.model.text) {
                field.text = composer.model.text
                field.cursorPosition = composer.model.cursorPosition
            }
        }
        function onCursorPositionChanged() {
            if (field.text === composer.model.text && field.cursorPosition !== composer.model.cursorPosition)
                field.cursorPosition = composer.model.cursorPosition
        }
        function onFocusRequested() { field.forceActiveFocus() }
    }

    Rectangle {
        id: capsule
        objectName: "chat-composer-capsule"
        anchors.fill: parent
        anchors.margins: 8
        implicitHeight: groups.implicitHeight + 8
        radius: Theme.usesRoundedStyle ? 28 : 15
        // The chat colours are a map whose keys qmllint cannot see.
        color: Theme.chat.composerFill // qmllint disable
        border.color: Theme.chat.composerBorder // qmllint disable
        border.width: 1

        GridLayout {
            id: groups
            anchors.fill: parent
            anchors.leftMargin: 6
            anchors.rightMargin: 6
            anchors.topMargin: 4
            anchors.bottomMargin: 4
            columns: composer.oneRow ? 2 : 1
            rowSpacing: 2
            columnSpacing: 4

            RowLayout {
                id: leading
                objectName: "chat-composer-leading"
                Layout.fillWidth: true
                spacing: 2

                Loader {
                    objectName: "chat-emoji-slot"
                    active: composer.neon && composer.emojiButton !== null
                    visible: active
                    enabled: composer.model.emojiEnabled
                    sourceComponent: composer.emojiButton
                    Layout.alignment: Qt.AlignBottom
                }
                ChatComposerButton {
                    objectName: "chat-sticker-button"
                    visible: composer.model.stickerVisible
                    enabled: composer.model.stickerEnabled
                    tooltip: qsTr("Figurinhas")
                    contentItem: ChatComposerGlyph {
                        kind: ChatComposerGlyph.Sticker
                        color: Theme.colors.onSurfaceVariant
                    }
                    Layout.alignment: Qt.AlignBottom
                    onClicked: composer.model.chooseSticker()
                }
                ScrollView {
                    id: fieldScroll
                    Layout.fillWidth: true
                    // One to five lines: the field grows with its text up to five, then scrolls.
                    Layout.preferredHeight: Math.min(field.implicitHeight,
                                                     fieldMetrics.lineSpacing * 5 + field.topPadding + field.bottomPadding)
                    Layout.alignment: Qt.AlignVCenter
                    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

                    TextArea {
                        id: field
                        objectName: "chat-composer-input"
                        enabled: composer.model.enabled
                        placeholderText: qsTr("Mensagem...")
                        Accessible.name: field.placeholderText
                        placeholderTextColor: Theme.colors.onSurfaceVariant
                        color: Theme.colors.onSurface
                        font.family: Theme.fontFamily
                        font.pixelSize: 16 * Theme.textScale
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.PlainText
                        selectByMouse: true
                        background: null
                        topPadding: 8
                        bottomPadding: 8
                        Component.onCompleted: {
                            text = composer.model.text
                            cursorPosition = composer.model.cursorPosition
                        }
                        onTextChanged: {
                            if (text !== composer.model.text)
                                composer.model.userEdited(text, cursorPosition)
                        }
                        onActiveFocusChanged: {
                            if (composer.voiceAction)
                                composer.voiceAction.fieldFocusChanged(activeFocus)
                        }
                    }
                }
            }

            RowLayout {
                id: trailing
                objectName: "chat-composer-trailing"
                Layout.alignment: Qt.AlignRight | Qt.AlignBottom
                spacing: 2

                Loader {
                    objectName: "panorama-attachment-slot"
                    active: composer.model.attachmentVisible && Theme.usesPanoramaLayout
                            && composer.panoramaAttachmentButton !== null
                    visible: active
                    enabled: composer.model.enabled
                    sourceComponent: composer.panoramaAttachmentButton
                }
                ChatComposerButton {
                    id: attachButton
                    objectName: "open-attachment-menu"
                    visible: composer.model.attachmentVisible
                             && !(Theme.usesPanoramaLayout && composer.panoramaAttachmentButton !== null)
                    enabled: composer.model.enabled
                    tooltip: qsTr("Anexar")
                    contentItem: TrivaloIcon { kind: TrivaloIcon.Attachment; size: 24; color: Theme.colors.onSurfaceVariant }
                    onClicked: attachMenu.open()

                    Menu {
                        id: attachMenu
                        objectName: "attachment-menu"
                        // Drawn over the button, growing upwards from its foot.
                        y: attachButton.height - height
                        x: attachButton.width - width

                        ChatComposerMenuItem {
                            objectName: "attach-contact"
                            text: qsTr("Contato")
                            enabled: composer.model.contactEnabled
                            onTriggered: composer.model.chooseContact()
                        }
                        ChatComposerMenuItem {
                            objectName: "attach-location"
                            text: qsTr("Localização")
                            enabled: composer.model.locationEnabled
                            onTriggered: composer.model.chooseLocation()
                        }
                        ChatComposerMenuItem {
                            objectName: "attach-poll"
                            text: qsTr("Enquete")
                            enabled: composer.model.pollEnabled
                            onTriggered: composer.model.choosePoll()
                        }
                        ChatComposerMenuItem {
                            objectName: "attach-video"
                            text: qsTr("Vídeo")
                            onTriggered: composer.model.chooseAttachment("video")
                        }
                        ChatComposerMenuItem {
                            objectName: "attach-image"
                            text: qsTr("Imagem")
                            onTriggered: composer.model.chooseAttachment("image")
                        }
                        ChatComposerMenuItem {
                            objectName: "attach-audio"
                            text: qsTr("Áudio")
                            onTriggered: composer.model.chooseAttachment("audio")
                        }
                        ChatComposerMenuItem {
                            objectName: "attach-document"
                            text: qsTr("Documento")
                            onTriggered: composer.model.chooseAttachment("document")
                        }
                    }
                }
                ChatComposerButton {
                    objectName: "chat-camera"
                    enabled: composer.model.cameraEnabled
                    tooltip: qsTr("Tirar foto para a conversa")
                    contentItem: TrivaloIcon { kind: TrivaloIcon.Camera; size: 24; color: Theme.colors.onSurfaceVariant }
                    onClicked: composer.model.chooseAttachment("camera")
                }
                // The microphone reads this file's id from inside the loader's component (the
                // line marked "qmllint disable unqualified").
                Loader {
                    active: composer.microphoneShown
                    visible: active
                    Layout.alignment: Qt.AlignBottom
                    sourceComponent: VoiceComposeButton {
                        action: composer.voiceAction // qmllint disable unqualified
                    }
                }
                ChatComposerButton {
                    id: sendButton
                    objectName: "send-message"
                    visible: !composer.microphoneShown
                    enabled: composer.model.sendEnabled
                    // The button stays drawn at full strength while it waits for a send.
                    opacity: enabled || composer.model.sending ? 1 : 0.38
                    tooltip: composer.model.sendLabel
                    background: Rectangle {
                        radius: width / 2
                        color: composer.model.sending ? Theme.colors.surfaceContainerHighest : Theme.colors.primary
                    }
                    contentItem: Item {
                        ChatComposerGlyph {
                            objectName: "send-message-progress"
                            anchors.centerIn: parent
                            width: 18
                            height: 18
                            visible: composer.model.sending
                            kind: ChatComposerGlyph.ProgressRing
                            color: Theme.colors.primary
                            RotationAnimator on rotation {
                                from: 0
                                to: 360
                                duration: 900
                                loops: Animation.Infinite
                                running: composer.model.sending
                            }
                        }
                        TrivaloIcon {
                            anchors.centerIn: parent
                            visible: !composer.model.sending
                            kind: composer.model.editing ? TrivaloIcon.Check : TrivaloIcon.Send
                            size: 22
                            color: Theme.colors.onPrimary
                        }
                    }
                    onClicked: composer.model.send()
                }
            }
        }
    }

    FontMetrics {
        id: fieldMetrics
        font: field.font
    }
}
