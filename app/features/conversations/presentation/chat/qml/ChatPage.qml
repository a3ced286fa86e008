import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// The chat screen of one conversation: the header, then one column over the wallpaper with the
// search or pinned region, the message area, the new-messages button, the suggestion tile, the
// upload tiles, the availability notice and the composer. Layout and bindings only: `model`
// decides what is shown, what is enabled and what each control does. Each region is its own item
// (or file) so it can be replaced by its full view on its own.
Control {
    id: page
    objectName: "chat-page"
    // The Basic style's controls draw from the palette: give them the theme's colours, or they
    // stay light on the dark theme. Disabled texts must stay visibly off.
    palette.window: Theme.colors.surface
    palette.base: Theme.colors.surfaceContainerHigh
    palette.placeholderText: Theme.colors.onSurfaceVariant
    palette.button: Theme.colors.surfaceContainerHigh
    palette.mid: Theme.colors.outline
    palette.highlight: Theme.colors.primary
    palette.highlightedText: Theme.colors.onPrimary
    palette.active.windowText: Theme.colors.onSurface
    palette.active.text: Theme.colors.onSurface
    palette.active.buttonText: Theme.colors.onSurface
    palette.inactive.windowText: Theme.colors.onSurface
    palette.inactive.text: Theme.colors.onSurface
    palette.inactive.buttonText: Theme.colors.onSurface
    palette.disabled.windowText: Theme.colors.outlineVariant
    palette.disabled.text: Theme.colors.outlineVariant
    palette.disabled.buttonText: Theme.colors.outlineVariant

    required property ChatPageModel model
    // The retained rendering of the conversation, shown while the server messages load.
    property Component historyTimeline: null

    onWidthChanged: page.model.metricsChanged()
    onHeightChanged: page.model.metricsChanged()

    // The account's chat wallpaper (the theme's style with nobody signed in).
    ChatBackdrop {
        anchors.fill: parent
        wallpaperStyle: page.model.wallpaperStyle
        wallpaperImageFile: page.model.wallpaperImageFile
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ChatPageHeader {
            Layout.fillWidth: true
            model: page.model
        }

        ColumnLayout {
            objectName: "chat-safe-area"
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            // The search controls or the pinned bar.
            Item {
                objectName: "chat-search-pinned-region"
                Layout.fillWidth: true
                Layout.preferredHeight: page.model.pinnedBar.shown ? pinnedBar.implicitHeight
                                        : page.model.search.controlsVisible ? searchBar.implicitHeight : 0 // in-chat search
                clip: true

                PinnedMessagesBar {
                    id: pinnedBar
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    model: page.model.pinnedBar
                }
                // in-chat search
                InChatSearchBar {
                    id: searchBar
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    model: page.model.search
                }
            }

            // The message area, with the new-messages button over its bottom edge.
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                ChatPageMessageArea {
                    anchors.fill: parent
                    model: page.model
                    historyTimeline: page.historyTimeline
                }

                Button {
                    objectName: "new-messages-indicator"
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 12
                    visible: page.model.unseenCount > 0
                    text: page.model.newMessagesText + "  \u2193"
                    Accessible.role: Accessible.Button
                    Accessible.name: page.model.newMessagesText
                    onClicked: page.model.scrollToLatest()
                }
            }

            // The suggestion tile.
            Rectangle {
                objectName: "chat-suggestion-tile"
                Layout.fillWidth: true
                Layout.margins: 8
                Layout.preferredHeight: suggestionRow.implicitHeight + 16
                visible: page.model.suggestionVisible
                radius: 12
                color: Theme.colors.surfaceContainerHigh

                RowLayout {
                    id: suggestionRow
                    anchors.fill: parent
                    anchors.margins: 8
                    spacing: 8

                    ItemDelegate {
                        objectName: "chat-suggestion-apply"
                        Layout.fillWidth: true
                        enabled: page.model.suggestionEnabled
                        onClicked: page.model.applySuggestion()
                        contentItem: RowLayout {
                            spacing: 8
                            Label {
                                text: page.model.suggestionPhoto ? "\u{1F5BC}" : "\u270E"
                                color: Theme.colors.primary
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Label {
                                    Layout.fillWidth: true
                                    text: page.model.suggestionTitle
                                    font.bold: true
                                    color: Theme.colors.onSurface
                                    wrapMode: Text.Wrap
                                }
                                Label {
                                    Layout.fillWidth: true
                                    visible: text !== ""
                                    text: page.model.suggestionSubtitle
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                    wrapMode: Text.Wrap
                                    color: Theme.colors.onSurfaceVariant
                                }
                            }
                        }
                    }
                    ToolButton {
                        objectName: "chat-suggestion-dismiss"
                        text: "\u2715"
                        ToolTip.text: page.model.suggestionDismissText
                        ToolTip.visible: hovered
                        Accessible.name: page.model.suggestionDismissText
                        onClicked: page.model.dismissSuggestion()
                    }
                }
            }

            // The reply and edit banners' place.
            Item {
                objectName: "chat-banner-region"
                Layout.fillWidth: true
                Layout.preferredHeight: 0
            }

            // One tile per upload batch of this conversation.
            Repeater {
                model: page.model.uploads
                delegate: RowLayout {
                    id: tile
                    required property string tileKey
                    required property string batchId
                    required property double progress
                    required property bool uploading
                    required property bool failed
                    required property string title
                    required property string error

                    objectName: tileKey
                    Layout.fillWidth: true
                    Layout.margins: 8
                    spacing: 8

                    BusyIndicator {
                        visible: tile.uploading
                        running: tile.uploading
                        Layout.preferredWidth: 24
                        Layout.preferredHeight: 24
                    }
                    Label {
                        visible: !tile.uploading
                        text: "\u{1F4CE}"
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        Label {
                            text: tile.title
                            color: tile.failed ? Theme.colors.error : Theme.colors.onSurface
                        }
                        Label {
                            objectName: "attachment-upload-error-" + tile.batchId
                            visible: tile.failed && tile.error !== ""
                            Layout.fillWidth: true
                            text: tile.error
                            wrapMode: Text.Wrap
                            color: Theme.colors.onSurfaceVariant
                        }
                        ProgressBar {
                            Layout.fillWidth: true
                            value: tile.progress
                        }
                    }
                    ToolButton {
                        objectName: "cancel-attachment-upload-" + tile.batchId
                        visible: !tile.failed
                        text: "\u2715"
                        Accessible.name: qsTr("Cancelar envio")
                        onClicked: page.model.cancelUpload(tile.batchId) // qmllint disable unqualified
                    }
                    ToolButton {
                        objectName: "retry-attachment-upload-" + tile.batchId
                        visible: tile.failed
                        text: "\u21BB"
                        Accessible.name: qsTr("Tentar novamente")
                        onClicked: page.model.retryUpload(tile.batchId) // qmllint disable unqualified
                    }
                }
            }

            // The direct connection's availability notice.
            Item {
                objectName: "chat-availability-notice"
                Layout.fillWidth: true
                Layout.preferredHeight: page.model.availability.available ? 0 : availabilityNotice.implicitHeight + 16
                visible: !page.model.availability.available

                DirectConnectionAvailabilityNotice {
                    id: availabilityNotice
                    anchors.fill: parent
                    anchors.margins: 8
                    model: page.model.availability
                }
            }

            ChatPageComposer {
                Layout.fillWidth: true
                visible: !page.model.searching && !voiceNoteComposer.shown
                chat: page.model
                onHeightChanged: page.model.metricsChanged()
            }
            // voice-note recording: its armed pad or its take in the composer's place
            Loader {
                id: voiceNoteComposer
                readonly property bool shown: page.model.voiceComposer !== null
                                              && (page.model.voiceComposer.armedShown || page.model.voiceComposer.panelShown)
                Layout.fillWidth: true
                active: page.model.voiceComposer !== null
                visible: !page.model.searching && voiceNoteComposer.shown
                sourceComponent: VoiceNoteComposerPanel {
                    composer: page.model.voiceComposer // qmllint disable unqualified
                }
                onHeightChanged: page.model.metricsChanged()
            }
        }
    }

    // message deletion
    MessageDeletionDialog {
        model: page.model.deletionDialog
    }

    // message selection and forwarding
    ForwardDestinationsSheet {
        model: page.model.forwardDestinations
    }
    // attachments
    ChatAttachmentsLayer {
        anchors.fill: parent
        model: page.model.attachments
    }
}
