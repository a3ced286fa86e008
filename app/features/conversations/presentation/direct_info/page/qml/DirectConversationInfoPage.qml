import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// The live info page of a direct conversation: the loading and failure views and the card
// layout. Layout and bindings only: `model` decides every text, what is enabled and what each
// control does.
Control {
    id: page
    objectName: "direct-conversation-info-page"
    palette.window: Theme.colors.surface
    palette.windowText: Theme.colors.onSurface
    palette.text: Theme.colors.onSurface
    palette.buttonText: Theme.colors.onSurface

    required property DirectConversationInfoPageModel model
    property string conversationId: ""

    background: Rectangle { color: Theme.colors.surface }

    Binding {
        target: page.model
        property: "usesPanoramaLayout"
        value: Theme.usesPanoramaLayout
    }
    // The page's loads wait for its first frame.
    Component.onCompleted: page.model.shown()
    Keys.onEscapePressed: page.model.back()

    component AppBar: RowLayout {
        id: bar
        property string title: ""
        default property alias actions: actionSlot.data
        signal backRequested()
        Layout.fillWidth: true
        Layout.margins: 8
        spacing: 4
        ToolButton {
            objectName: "direct-conversation-info-back"
            text: "\u2190"
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("Voltar")
            onClicked: bar.backRequested()
        }
        Label {
            Layout.fillWidth: true
            text: bar.title
            elide: Text.ElideRight
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.bold: true
            font.pixelSize: 18 * Theme.textScale
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Row {
            id: actionSlot
        }
    }

    Item {
        anchors.fill: parent
        // Loading: the header from what is known, and a progress bar.
        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            visible: page.model.viewKind === "loading"
            AppBar {
                title: qsTr("Informações da conversa")
                onBackRequested: page.model.back()
            }
            DirectContactHeader {
                Layout.fillWidth: true
                name: page.model.displayName
                avatarUrl: page.model.avatarUrl
                blockedByMe: page.model.blockedByMe
                avatarMayDownload: true
            }
            ProgressBar {
                objectName: "direct-info-lookup-loading"
                Layout.fillWidth: true
                Layout.margins: 16
                indeterminate: true
                Accessible.role: Accessible.ProgressBar
                Accessible.name: qsTr("Carregando")
            }
            Item { Layout.fillHeight: true }
        }

        // Failure: the reason and a retry.
        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            visible: page.model.viewKind === "failure"
            AppBar {
                title: qsTr("Informações da conversa")
                onBackRequested: page.model.back()
            }
            DirectInfoLoadFailure {
                Layout.fillWidth: true
                Layout.fillHeight: true
                onRetry: page.model.retryLookup()
            }
        }

        // The full view: the card layout, or the panorama one in that family of interface layouts.
        Loader {
            anchors.fill: parent
            active: page.model.viewKind === "full" && !page.model.usesPanoramaLayout
            sourceComponent: cardLayout
        }
        Loader {
            anchors.fill: parent
            active: page.model.viewKind === "full" && page.model.usesPanoramaLayout
            sourceComponent: panoramaLayout
        }
    }

    // The two layouts read the page from inside their components.
    // qmllint disable unqualified
    Component {
        id: panoramaLayout
        DirectInfoPanoramaLayout {
            panorama: page.model.panorama
            onBack: page.model.back()
            onSearch: page.model.search()
            onSharedContent: page.model.openSharedContent()
            onFavorites: page.model.openStarred()
            onStorage: page.model.openStorage()
            onAddToGroup: page.model.openGroupSheet()
            onMuteSwitchToggled: page.model.tapMute()
            onWallpaper: page.model.openWallpaper()
            onShare: page.model.share()
            onReport: page.model.report()
            onCallToneRequested: page.model.callToneRequested()
            onEditContact: page.model.edit()
        }
    }

    Component {
        id: cardLayout
        ColumnLayout {
            spacing: 0
            AppBar {
                title: qsTr("Dados do contato")
                onBackRequested: page.model.back()
                ToolButton {
                    objectName: "direct-info-edit"
                    visible: page.model.showsEdit
                    text: "\u270e"
                    ToolTip.visible: hovered
                    ToolTip.text: page.model.editTooltip
                    Accessible.role: Accessible.Button
                    Accessible.name: page.model.editTooltip
                    onClicked: page.model.edit()
                }
            }
            ScrollView {
                id: scroll
                objectName: "direct-conversation-info-scroll"
                Layout.fillWidth: true
                Layout.fillHeight: true
                contentWidth: availableWidth
                clip: true

                ColumnLayout {
                    width: scroll.availableWidth
                    spacing: 12

                    DirectContactHeader {
                        Layout.fillWidth: true
                        name: page.model.displayName
                        avatarUrl: page.model.avatarUrl
                        blockedByMe: page.model.blockedByMe
                        aboutConversationId: page.model.aboutConversationId
                        avatarMayDownload: true
                        statusUserId: page.model.statusUserId
                    }
                    DirectInfoConnectionStatus {
                        Layout.fillWidth: true
                        visible: !page.model.available
                        pausedByCurrentUser: page.model.pausedByCurrentUser
                    }
                    DirectInfoProfileRow {
                        objectName: "direct-info-phone"
                        Layout.fillWidth: true
                        visible: page.model.phone !== ""
                        glyph: InfoGlyph.Phone
                        title: qsTr("Número da conta")
                        subtitle: page.model.phone
                    }
                    DirectInfoProfileRow {
                        objectName: "direct-info-search"
                        Layout.fillWidth: true
                        glyph: InfoGlyph.Search
                        title: qsTr("Pesquisar na conversa")
                        actionable: page.model.canSearch
                        enabled: page.model.canSearch
                        onActivated: page.model.search()
                    }
                    DirectInfoSectionCard {
                        Layout.fillWidth: true
                        title: "Preferências"
                        DirectInfoActionTile {
                            objectName: "direct-info-mute"
                            width: parent ? parent.width : 0
                            glyph: page.model.muted ? InfoGlyph.BellOff : InfoGlyph.Bell
                            title: page.model.muteTitle
                            subtitle: page.model.muteSubtitle
                            enabled: page.model.apiMode
                            busy: page.model.muteBusy
                            onActivated: page.model.tapMute()
                        }
                        DirectInfoActionTile {
                            objectName: "direct-info-pin"
                            width: parent ? parent.width : 0
                            glyph: page.model.pinned ? InfoGlyph.Pin : InfoGlyph.PinOutline
                            title: page.model.pinTitle
                            subtitle: page.model.pinSubtitle
                            enabled: page.model.pinEnabled
                            busy: page.model.pinBusy
                            selected: page.model.pinned
                            onActivated: page.model.tapPin()
                        }
                        DirectInfoActionTile {
                            objectName: "direct-info-archive"
                            width: parent ? parent.width : 0
                            glyph: page.model.archived ? InfoGlyph.Unarchive : InfoGlyph.Archive
                            title: page.model.archiveTitle
                            subtitle: page.model.archiveSubtitle
                            enabled: page.model.apiMode
                            busy: page.model.archiveBusy
                            selected: page.model.archived
                            onActivated: page.model.tapArchive()
                        }
                    }
                    DirectInfoSectionCard {
                        Layout.fillWidth: true
                        title: "Privacidade"
                        DirectInfoActionTile {
                            objectName: page.model.blockRetry ? "direct-info-block-retry" : "direct-info-block"
                            width: parent ? parent.width : 0
                            glyph: page.model.blockRetry ? InfoGlyph.Refresh
                                                         : (page.model.blockedByMe ? InfoGlyph.PersonAdd : InfoGlyph.Block)
                            title: page.model.blockTitle
                            subtitle: page.model.blockSubtitle
                            enabled: page.model.blockEnabled
                            busy: page.model.blockBusy
                            destructive: !page.model.blockRetry && !page.model.blockedByMe
                            onActivated: page.model.tapBlock()
                        }
                    }
                    DirectInfoSectionCard {
                        Layout.fillWidth: true
                        title: qsTr("Ações da conversa")
                        DirectInfoActionTile {
                            objectName: "direct-info-clear-history"
                            width: parent ? parent.width : 0
                            glyph: InfoGlyph.Cleaning
                            title: qsTr("Limpar histórico desta conversa")
                            subtitle: "Oculta o histórico somente para si."
                            enabled: page.model.apiMode
                            busy: page.model.clearHistoryBusy
                            destructive: true
                            onActivated: page.model.tapClearHistory()
                        }
                        DirectInfoActionTile {
                            objectName: "direct-info-remove"
                            width: parent ? parent.width : 0
                            glyph: InfoGlyph.RemoveCircle
                            title: qsTr("Remover conversa da minha lista")
                            subtitle: qsTr("A outra pessoa mantém a conversa e o histórico.")
                            enabled: page.model.apiMode
                            busy: page.model.removeBusy
                            destructive: true
                            onActivated: page.model.tapRemove()
                        }
                    }
                    DirectInfoSectionCard {
                        Layout.fillWidth: true
                        title: qsTr("Conteúdo")
                        DirectInfoActionTile {
                            objectName: "direct-info-shared-content"
                            width: parent ? parent.width : 0
                            glyph: InfoGlyph.Media
                            title: qsTr("Conteúdo partilhado")
                            subtitle: "Veja mídia e documentos desta conversa."
                            enabled: page.model.apiMode
                            onActivated: page.model.openSharedContent()
                        }
                    }
                    DirectInfoProfileRow {
                        objectName: "direct-info-storage"
                        Layout.fillWidth: true
                        glyph: InfoGlyph.Storage
                        title: qsTr("Liberar espaço de armazenamento")
                        subtitle: qsTr("Gerenciar arquivos desta conversa no aparelho")
                        actionable: page.model.apiMode
                        enabled: page.model.apiMode
                        onActivated: page.model.openStorage()
                    }
                    DirectInfoProfileRow {
                        objectName: "direct-info-add-to-group"
                        Layout.fillWidth: true
                        glyph: InfoGlyph.GroupAdd
                        title: qsTr("Adicionar ao grupo")
                        actionable: page.model.groupRowEnabled
                        enabled: page.model.groupRowEnabled
                        onActivated: page.model.openGroupSheet()
                    }
                    DirectInfoProfileRow {
                        objectName: "direct-info-starred"
                        Layout.fillWidth: true
                        visible: page.model.hasSummary
                        glyph: InfoGlyph.Star
                        title: qsTr("Mensagens favoritas")
                        actionable: true
                        onActivated: page.model.openStarred()
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        DirectInfoProfileRow {
                            objectName: "direct-info-report"
                            Layout.fillWidth: true
                            visible: page.model.showsReport
                            glyph: InfoGlyph.Flag
                            title: qsTr("Denunciar contato")
                            actionable: true
                            onActivated: page.model.report()
                        }
                        DirectContactPlannedActions {
                            Layout.fillWidth: true
                            conversationId: page.conversationId
                            canShare: page.model.canShare
                            onShare: page.model.share()
                            onCallToneRequested: page.model.callToneRequested()
                        }
                    }
                    Item { implicitHeight: 16 }
                }
            }
        }
    }

    // qmllint enable unqualified

    DirectInfoConfirmDialog { model: page.model }
    DirectInfoMuteSheet { model: page.model }
    DirectInfoGroupSheet { model: page.model }
}
