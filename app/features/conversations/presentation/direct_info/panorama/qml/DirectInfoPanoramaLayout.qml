import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// The full direct info page in the panorama layouts: the person with their presence, the quick
// actions, the conversation's rows and the more-options sheet. Layout and bindings only:
// `panorama` decides what shows and what is enabled, and each action the page carries out leaves
// through a signal.
Control {
    id: layout
    objectName: "direct-info-panorama"
    palette.window: Theme.colors.surface
    palette.button: Theme.colors.surfaceContainerHigh
    palette.highlight: Theme.colors.primary
    palette.windowText: Theme.colors.onSurface
    palette.text: Theme.colors.onSurface

    required property DirectInfoPanoramaModel panorama
    // The page's own edit-contact button, when it brings one; else the layout draws its own.
    property Component editAction: null

    signal back()
    signal search()
    signal sharedContent()
    signal favorites()
    signal storage()
    signal addToGroup()
    signal muteSwitchToggled()
    signal wallpaper()
    signal share()
    signal report()
    signal callToneRequested()
    signal editContact()

    // Opened by the rows; the page may open them as well.
    function showTemporaryMessages() { temporarySheet.open() }
    function showEncryption() { encryptionDialog.open() }

    background: Rectangle { color: Theme.colors.surface }

    component BarButton: ToolButton {
        id: button
        property int iconKind: -1
        property int glyph: -1
        property string tip: ""
        implicitWidth: 40
        implicitHeight: 40
        display: AbstractButton.IconOnly
        Accessible.role: Accessible.Button
        Accessible.name: button.tip
        ToolTip.visible: button.hovered && button.tip !== ""
        ToolTip.text: button.tip
        contentItem: Item {
            TrivaloIcon {
                anchors.centerIn: parent
                visible: button.iconKind >= 0
                kind: Math.max(button.iconKind, 0)
                size: 24
                color: Theme.colors.onSurface
            }
            InfoGlyph {
                anchors.centerIn: parent
                visible: button.glyph >= 0
                width: 22
                height: 22
                kind: Math.max(button.glyph, 0)
                color: Theme.colors.onSurface
            }
        }
        background: Rectangle {
            radius: 20
            color: button.hovered ? Theme.colors.surfaceContainerHigh : "transparent"
        }
    }

    Component {
        id: ownEditAction
        BarButton {
            objectName: "direct-info-edit"
            glyph: InfoGlyph.Edit
            tip: layout.panorama.editText // qmllint disable unqualified
            onClicked: layout.editContact() // qmllint disable unqualified
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            objectName: "direct-info-app-bar"
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            Layout.leftMargin: 4
            Layout.rightMargin: 8
            spacing: 4

            BarButton {
                objectName: "direct-info-back"
                visible: layout.panorama.canPop
                iconKind: TrivaloIcon.ArrowBack
                tip: qsTr("Voltar")
                onClicked: layout.back()
            }
            Label {
                objectName: "direct-info-title"
                Layout.fillWidth: true
                Layout.leftMargin: layout.panorama.canPop ? 4 : 12
                text: qsTr("Informações da conversa")
                elide: Text.ElideRight
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 18 * Theme.textScale
                font.weight: Font.DemiBold
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            BarButton {
                objectName: "direct-info-more"
                iconKind: TrivaloIcon.More
                tip: qsTr("Mais opções")
                onClicked: layout.panorama.openMoreOptions()
            }
            Loader {
                objectName: "direct-info-edit-slot"
                active: layout.panorama.editShown
                visible: active
                sourceComponent: layout.editAction ? layout.editAction : ownEditAction
            }
        }

        Flickable {
            id: scroll
            objectName: "direct-conversation-info-scroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: body.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: body
                width: scroll.width
                spacing: 0

                DirectContactHeader {
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    name: layout.panorama.displayName
                    avatarUrl: layout.panorama.avatarUrl
                    blockedByMe: layout.panorama.blockedByMe
                    statusText: layout.panorama.statusText
                    aboutConversationId: layout.panorama.aboutConversationId
                    avatarMayDownload: true
                    statusUserId: layout.panorama.statusUserId

                    // The last-seen line exists only while there is one to show.
                    Loader {
                        active: layout.panorama.presenceKind === DirectInfoPanoramaModel.LastSeen
                        visible: active
                        sourceComponent: LastSeenText {
                            objectName: "direct-info-presence"
                            lastSeenAt: layout.panorama.lastSeenAt // qmllint disable unqualified
                            horizontalAlignment: Text.AlignHCenter
                            Accessible.name: text
                        }
                    }
                }

                Label {
                    objectName: "direct-info-phone"
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    visible: layout.panorama.phone !== ""
                    text: layout.panorama.phone
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                    color: Theme.colors.onSurfaceVariant
                    font.family: Theme.fontFamily
                    font.pixelSize: 15 * Theme.textScale
                    Accessible.name: text
                }

                Flow {
                    id: quickActions
                    objectName: "direct-info-quick-actions"
                    Layout.fillWidth: true
                    Layout.topMargin: 16
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.bottomMargin: 8
                    spacing: 8

                    readonly property real actionWidth: layout.panorama.quickActionWidth(quickActions.width)
                    // A positioner leaves out an item without height: never let a button vanish.
                    readonly property real actionMinimumHeight: 64

                    DirectInfoQuickAction {
                        objectName: "direct-info-message"
                        width: quickActions.actionWidth
                        height: Math.max(implicitHeight, quickActions.actionMinimumHeight)
                        iconKind: TrivaloIcon.Conversations
                        label: qsTr("Mensagem")
                        actionable: layout.panorama.canPop
                        onActivated: layout.back()
                    }
                    DirectInfoQuickAction {
                        objectName: "direct-info-voice"
                        width: quickActions.actionWidth
                        height: Math.max(implicitHeight, quickActions.actionMinimumHeight)
                        iconKind: TrivaloIcon.Phone
                        label: qsTr("Ligar")
                        actionable: layout.panorama.canCall
                        onActivated: layout.panorama.startVoiceCall()
                    }
                    DirectInfoQuickAction {
                        objectName: "direct-info-video"
                        width: quickActions.actionWidth
                        height: Math.max(implicitHeight, quickActions.actionMinimumHeight)
                        iconKind: TrivaloIcon.Video
                        label: qsTr("Vídeo")
                        actionable: layout.panorama.canCall
                        onActivated: layout.panorama.startVideoCall()
                    }
                }

                DirectInfoConnectionStatus {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.topMargin: 8
                    visible: !layout.panorama.available
                    pausedByCurrentUser: layout.panorama.pausedByCurrentUser
                }

                DirectInfoProfileRow {
                    objectName: "direct-info-search"
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    glyph: InfoGlyph.Search
                    title: qsTr("Pesquisar na conversa")
                    actionable: layout.panorama.canPop
                    onActivated: layout.search()
                }
                DirectInfoProfileRow {
                    objectName: "direct-info-shared-content"
                    Layout.fillWidth: true
                    glyph: InfoGlyph.Media
                    title: qsTr("Mídia, links e docs")
                    subtitle: qsTr("Mídia e documentos · links em breve")
                    actionable: layout.panorama.sharedContentEnabled
                    onActivated: layout.sharedContent()
                }
                DirectInfoProfileRow {
                    objectName: "direct-info-favorites"
                    Layout.fillWidth: true
                    glyph: InfoGlyph.Star
                    title: qsTr("Mensagens favoritas")
                    actionable: layout.panorama.favoritesEnabled
                    onActivated: layout.favorites()
                }
                DirectInfoProfileRow {
                    objectName: "direct-info-storage"
                    Layout.fillWidth: true
                    glyph: InfoGlyph.Storage
                    title: qsTr("Liberar espaço de armazenamento")
                    subtitle: qsTr("Gerenciar arquivos desta conversa no aparelho")
                    actionable: layout.panorama.storageEnabled
                    onActivated: layout.storage()
                }
                DirectInfoProfileRow {
                    objectName: "direct-info-add-to-group"
                    Layout.fillWidth: true
                    glyph: InfoGlyph.GroupAdd
                    title: qsTr("Adicionar ao grupo")
                    actionable: layout.panorama.addToGroupEnabled
                    onActivated: layout.addToGroup()
                }
                DirectInfoProfileRow {
                    objectName: "direct-info-temporary"
                    Layout.fillWidth: true
                    glyph: InfoGlyph.Timer
                    title: qsTr("Mensagens temporárias")
                    subtitle: qsTr("Desativadas · em breve")
                    actionable: true
                    onActivated: layout.showTemporaryMessages()
                }
                DirectInfoProfileRow {
                    objectName: "direct-info-mute"
                    Layout.fillWidth: true
                    glyph: layout.panorama.muted ? InfoGlyph.BellOff : InfoGlyph.Bell
                    title: qsTr("Silenciar notificações")
                    subtitle: layout.panorama.muteSubtitle

                    Switch {
                        id: muteSwitch
                        objectName: "direct-info-mute-switch"
                        checked: layout.panorama.muted
                        enabled: layout.panorama.muteSwitchEnabled
                        palette.dark: Theme.colors.primary
                        palette.midlight: Theme.colors.surfaceContainerHighest
                        palette.light: Theme.colors.onPrimary
                        palette.mid: Theme.colors.outline
                        Accessible.role: Accessible.CheckBox
                        Accessible.name: qsTr("Silenciar notificações")
                        Accessible.checked: muteSwitch.checked
                        // The switch shows the conversation's state, not the tap: a mute waits for
                        // a duration and the repository's word, so the tap is handed on and the
                        // switch goes back to the state until that changes.
                        onToggled: {
                            muteSwitch.checked = Qt.binding(() => layout.panorama.muted)
                            layout.muteSwitchToggled()
                        }
                    }
                }
                DirectInfoProfileRow {
                    objectName: "direct-info-wallpaper"
                    Layout.fillWidth: true
                    glyph: InfoGlyph.Wallpaper
                    title: qsTr("Papel de parede")
                    subtitle: qsTr("Personalizar fundo das conversas")
                    actionable: layout.panorama.wallpaperEnabled
                    onActivated: layout.wallpaper()
                }
                DirectInfoProfileRow {
                    objectName: "direct-info-gallery"
                    Layout.fillWidth: true
                    glyph: InfoGlyph.PhotoLibrary
                    title: qsTr("Salvar na galeria")
                    subtitle: qsTr("Preferência automática em breve")
                    actionable: false
                }
                DirectInfoProfileRow {
                    objectName: "direct-info-encryption"
                    Layout.fillWidth: true
                    glyph: InfoGlyph.Lock
                    title: qsTr("Criptografia")
                    subtitle: qsTr("Ponta a ponta · em breve")
                    actionable: true
                    onActivated: layout.showEncryption()
                }

                ColumnLayout {
                    objectName: "direct-info-contact-options"
                    Layout.fillWidth: true
                    Layout.bottomMargin: 24
                    spacing: 0

                    DirectInfoProfileRow {
                        objectName: "direct-info-report"
                        Layout.fillWidth: true
                        visible: layout.panorama.reportShown
                        glyph: InfoGlyph.Flag
                        title: qsTr("Denunciar contato")
                        actionable: true
                        onActivated: layout.report()
                    }
                    DirectContactPlannedActions {
                        Layout.fillWidth: true
                        conversationId: layout.panorama.conversationId
                        canShare: layout.panorama.canShare
                        onShare: if (layout.panorama.canShare) layout.share()
                        onCallToneRequested: layout.callToneRequested()
                    }
                }
            }
        }
    }

    DirectInfoMoreOptionsSheet {
        panorama: layout.panorama
    }
    DirectInfoTemporaryMessagesSheet {
        id: temporarySheet
    }
    DirectInfoEncryptionDialog {
        id: encryptionDialog
    }
}
