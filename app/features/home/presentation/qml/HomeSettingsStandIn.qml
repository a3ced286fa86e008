import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Settings
import Trivalo.Profile
import Trivalo.Contacts
import Trivalo.Media
import Trivalo.Notifications

// Stands where the settings page will be, with the entries that exist already: the own profile,
// adding a contact, the notification preferences, the appearance screens, the assistant and how voice messages are transcribed.
Rectangle {
    id: settings
    property string assistantName: ""
    signal openAssistant()

    color: Theme.colors.surface

    Label {
        id: title
        x: 16
        height: 56
        verticalAlignment: Text.AlignVCenter
        text: qsTr("Configurações")
        color: Theme.colors.onSurface
        font.family: Theme.fontFamily
        font.pixelSize: 22 * Theme.textScale
    }

    Flickable {
        anchors.top: title.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: entries.implicitHeight + 16
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: entries
            width: Math.min(parent.width, 640)
            spacing: 0

            Repeater {
                model: [
                    { "name": "home-open-profile", "text": qsTr("Meu Perfil"), "icon": TrivaloIcon.Person },
                    { "name": "home-new-contact", "text": qsTr("Novo contato"), "icon": TrivaloIcon.PersonAdd },
                    { "name": "home-open-notifications", "text": qsTr("Notificações"), "icon": TrivaloIcon.Conversations },
                    { "name": "home-open-appearance", "text": qsTr("Aparência"), "icon": TrivaloIcon.Edit },
                    { "name": "home-open-interface-gallery", "text": qsTr("Temas do aplicativo"), "icon": TrivaloIcon.Settings },
                    { "name": "home-open-assistant", "text": settings.assistantName, "icon": TrivaloIcon.Conversations },
                    { "name": "home-open-video-demo", "text": qsTr("Vídeos de demonstração"), "icon": TrivaloIcon.Attachment }
                ]
                ItemDelegate {
                    id: entry
                    required property var modelData
                    objectName: entry.modelData.name
                    Accessible.name: entry.modelData.text
                    // Chosen by a screen reader (or the keyboard user it serves) as by a click.
                    Accessible.onPressAction: entry.clicked()
                    Layout.fillWidth: true
                    implicitHeight: 56
                    leftPadding: 16
                    contentItem: RowLayout {
                        spacing: 16
                        TrivaloIcon {
                            kind: entry.modelData.icon
                            size: 24
                            color: Theme.colors.onSurfaceVariant
                        }
                        Label {
                            Layout.fillWidth: true
                            text: entry.modelData.text
                            color: Theme.colors.onSurface
                            font.family: Theme.fontFamily
                            font.pixelSize: 16 * Theme.textScale
                        }
                    }
                    background: Rectangle { color: entry.hovered ? Theme.colors.surfaceContainerHigh : "transparent" }
                    onClicked: {
                        switch (entry.modelData.name) {
                        case "home-open-profile": ProfilePages.openProfile(false); break
                        case "home-new-contact": ContactPages.openNewContact(); break
                        case "home-open-notifications": NotificationPages.openPreferences(); break
                        case "home-open-appearance": SettingsPages.openAppearance(); break
                        case "home-open-interface-gallery": SettingsPages.openInterfaceGallery(); break
                        case "home-open-video-demo": VideoDemoPages.open(); break
                        default: settings.openAssistant(); break // qmllint disable unqualified
                        }
                    }
                }
            }

            // The part of the chat and storage settings that exists: how voice messages are
            // transcribed, whether received photos and videos go to Pictures, and the size of the
            // downloaded attachments. They belong to the
            // app's settings pages, which a home shown on its own has none of.
            Loader {
                Layout.fillWidth: true
                active: SettingsPages.voiceTranscripts !== undefined && SettingsPages.voiceTranscripts !== null
                visible: active
                sourceComponent: Column {
                    Label {
                        objectName: "home-settings-media-section"
                        width: parent.width
                        leftPadding: 16
                        topPadding: 16
                        bottomPadding: 4
                        text: qsTr("Mídia e mensagens")
                        color: Theme.colors.primary
                        font.family: Theme.fontFamily
                        font.pixelSize: 14 * Theme.textScale
                        font.weight: Font.DemiBold
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    VoiceTranscriptPreferenceTile {
                        width: parent.width
                        model: SettingsPages.voiceTranscripts
                    }
                    SaveReceivedMediaTile {
                        width: parent.width
                        model: SettingsPages.saveReceivedMedia
                    }
                    AttachmentCacheTile {
                        width: parent.width
                        model: SettingsPages.attachmentCache
                    }
                }
            }
        }
    }
}
