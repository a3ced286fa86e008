import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// "Detalhes do grupo": header, quick actions, description, members, management by role, options
// and the ways out. Layout and bindings only: the model decides what shows and what each tap does.
Control {
    id: page
    objectName: "group-details-page"

    // The router's argument.
    property string conversationId: ""
    readonly property GroupDetailsPageModel pageModel: ownModel

    GroupDetailsPageModel {
        id: ownModel
    }

    palette.window: Theme.colors.surface
    palette.windowText: Theme.colors.onSurface
    palette.text: Theme.colors.onSurface
    palette.buttonText: Theme.colors.primary
    palette.base: Theme.colors.surface
    background: Rectangle { color: Theme.colors.surface }

    Component.onCompleted: ownModel.start(page.conversationId)
    Keys.onEscapePressed: if (page.pageModel) page.pageModel.back()

    component SectionCard: Rectangle {
        default property alias content: cardColumn.data
        Layout.fillWidth: true
        implicitHeight: cardColumn.implicitHeight + 16
        radius: Theme.usesRoundedStyle ? 20 : 8
        color: Theme.colors.surfaceContainerLow
        ColumnLayout {
            id: cardColumn
            x: 8
            y: 8
            width: parent.width - 16
            spacing: 0
        }
    }

    // A destructive row: glyph and title in the error colour, a chevron only when it acts.
    component DestructiveRow: ItemDelegate {
        id: destructiveRow
        property int glyph: InfoGlyph.Info
        property string title: ""
        property string subtitle: ""
        property bool actionable: true
        signal activated()
        Layout.fillWidth: true
        Accessible.role: Accessible.Button
        Accessible.name: destructiveRow.title
        Accessible.description: destructiveRow.subtitle
        onClicked: if (destructiveRow.actionable) destructiveRow.activated()
        background: Rectangle {
            radius: 8
            color: destructiveRow.down ? Theme.colors.surfaceContainerHighest : "transparent"
        }
        contentItem: RowLayout {
            spacing: 16
            opacity: destructiveRow.enabled ? 1 : 0.5
            InfoGlyph {
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                kind: destructiveRow.glyph
                color: Theme.colors.error
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    Layout.fillWidth: true
                    text: destructiveRow.title
                    wrapMode: Text.Wrap
                    color: Theme.colors.error
                    font.family: Theme.fontFamily
                    font.pixelSize: 16 * Theme.textScale
                }
                Label {
                    Layout.fillWidth: true
                    visible: destructiveRow.subtitle !== ""
                    text: destructiveRow.subtitle
                    wrapMode: Text.Wrap
                    color: Theme.colors.onSurfaceVariant
                    font.family: Theme.fontFamily
                    font.pixelSize: 13 * Theme.textScale
                }
            }
            InfoGlyph {
                visible: destructiveRow.actionable
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
                kind: InfoGlyph.ChevronRight
                color: Theme.colors.onSurfaceVariant
            }
        }
    }

    component OutlinedAction: Button {
        id: outlined
        property int glyph: InfoGlyph.Logout
        Layout.fillWidth: true
        font.family: Theme.fontFamily
        Accessible.role: Accessible.Button
        Accessible.name: outlined.text
        background: Rectangle {
            implicitHeight: 44
            radius: Theme.usesRoundedStyle ? 22 : 6
            color: "transparent"
            border.width: 1
            border.color: Theme.colors.error
            opacity: outlined.enabled ? 1 : 0.5
        }
        contentItem: RowLayout {
            spacing: 8
            Item { Layout.fillWidth: true }
            InfoGlyph {
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
                kind: outlined.glyph
                color: Theme.colors.error
            }
            Label {
                text: outlined.text
                color: Theme.colors.error
                font: outlined.font
            }
            Item { Layout.fillWidth: true }
        }
    }

    // The retry of a page that could not load.
    component FilledButton: Button {
        id: filled
        font.family: Theme.fontFamily
        Accessible.role: Accessible.Button
        Accessible.name: filled.text
        background: Rectangle {
            implicitWidth: 160
            implicitHeight: 44
            radius: Theme.usesRoundedStyle ? 22 : 6
            color: Theme.colors.primary
        }
        contentItem: Label {
            text: filled.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: Theme.colors.onPrimary
            font: filled.font
        }
    }

    component Note: Label {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        color: Theme.colors.onSurfaceVariant
        font.family: Theme.fontFamily
        font.pixelSize: 14 * Theme.textScale
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ToolBar {
            Layout.fillWidth: true
            topPadding: 8
            bottomPadding: 8
            leftPadding: 4
            rightPadding: 12
            background: Rectangle { color: Theme.colors.surfaceContainer }
            RowLayout {
                anchors.fill: parent
                spacing: 4
                ToolButton {
                    id: backButton
                    objectName: "group-details-back"
                    contentItem: TrivaloIcon {
                        kind: TrivaloIcon.ArrowBack
                        size: 22
                        color: Theme.colors.onSurface
                    }
                    background: Rectangle {
                        implicitWidth: 40
                        implicitHeight: 40
                        radius: 20
                        color: backButton.down ? Theme.colors.surfaceContainerHighest : "transparent"
                    }
                    Accessible.name: qsTr("Voltar")
                    onClicked: if (page.pageModel) page.pageModel.back()
                }
                Label {
                    objectName: "group-details-title"
                    Layout.fillWidth: true
                    text: qsTr("Detalhes do grupo")
                    elide: Text.ElideRight
                    color: Theme.colors.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 20 * Theme.textScale
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                objectName: "group-details-loading"
                anchors.centerIn: parent
                visible: !page.pageModel || page.pageModel.body === "loading"
                running: visible
                Accessible.name: qsTr("Carregando")
            }

            GroupEmptyState {
                objectName: "group-details-unavailable"
                anchors.fill: parent
                anchors.margins: 24
                visible: page.pageModel !== null && page.pageModel.body === "unavailable"
                glyph: InfoGlyph.Lock
                title: qsTr("Grupo indisponível")
                message: qsTr("Não foi possível abrir este grupo ou já não tem acesso.")
                FilledButton {
                    objectName: "group-details-retry"
                    text: qsTr("Tentar novamente")
                    onClicked: page.pageModel.reload()
                }
            }

            GroupEmptyState {
                objectName: "group-details-failure"
                anchors.fill: parent
                anchors.margins: 24
                visible: page.pageModel !== null && page.pageModel.body === "failure"
                glyph: InfoGlyph.CloudOff
                title: qsTr("Não foi possível carregar")
                message: page.pageModel ? page.pageModel.failureMessage : ""
                FilledButton {
                    objectName: "group-details-failure-retry"
                    text: qsTr("Tentar novamente")
                    onClicked: page.pageModel.reload()
                }
            }

            ScrollView {
                id: scroll
                objectName: "group-details-scroll"
                anchors.fill: parent
                visible: page.pageModel !== null && page.pageModel.body === "details"
                contentWidth: availableWidth
                clip: true

                ColumnLayout {
                    id: content
                    width: Math.min(760, scroll.availableWidth - 32)
                    x: (scroll.availableWidth - width) / 2
                    spacing: 16

                    Item { Layout.preferredHeight: 8 }

                    GroupProfileHeader {
                        Layout.fillWidth: true
                        name: page.pageModel ? page.pageModel.name : ""
                        avatarUrl: page.pageModel ? page.pageModel.avatarUrl : ""
                        memberCount: page.pageModel ? page.pageModel.memberCount : 0
                    }

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 12
                        DirectInfoQuickAction {
                            objectName: "group-open-chat"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            iconKind: TrivaloIcon.Conversations
                            label: qsTr("Conversa")
                            actionable: true
                            onActivated: page.pageModel.openChat()
                        }
                        DirectInfoQuickAction {
                            objectName: "group-search-members"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            iconKind: TrivaloIcon.Search
                            label: "Pesquisar membros"
                            actionable: true
                            onActivated: page.pageModel.searchMembers()
                        }
                    }

                    SectionCard {
                        objectName: "group-description"
                        visible: page.pageModel !== null && page.pageModel.showsDescription
                        Label {
                            Layout.fillWidth: true
                            Layout.margins: 8
                            text: qsTr("Descrição")
                            color: Theme.colors.onSurface
                            font.family: Theme.fontFamily
                            font.pixelSize: 16 * Theme.textScale
                            font.weight: Font.Medium
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }
                        TextEdit {
                            Layout.fillWidth: true
                            Layout.leftMargin: 8
                            Layout.rightMargin: 8
                            Layout.bottomMargin: 8
                            readOnly: true
                            selectByMouse: true
                            wrapMode: TextEdit.Wrap
                            text: page.pageModel ? page.pageModel.description : ""
                            color: Theme.colors.onSurfaceVariant
                            font.family: Theme.fontFamily
                            font.pixelSize: 14 * Theme.textScale
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }

                    Rectangle {
                        objectName: "group-error-banner"
                        Layout.fillWidth: true
                        visible: page.pageModel !== null && page.pageModel.showsBanner
                        implicitHeight: bannerRow.implicitHeight + 16
                        radius: 12
                        color: Theme.colors.errorContainer
                        RowLayout {
                            id: bannerRow
                            x: 12
                            y: 8
                            width: parent.width - 24
                            Label {
                                Layout.fillWidth: true
                                text: page.pageModel ? page.pageModel.bannerText : ""
                                wrapMode: Text.Wrap
                                color: Theme.colors.onErrorContainer
                                font.family: Theme.fontFamily
                                font.pixelSize: 14 * Theme.textScale
                                Accessible.role: Accessible.AlertMessage
                                Accessible.name: text
                            }
                            Button {
                                objectName: "group-error-refresh"
                                flat: true
                                text: qsTr("Atualizar")
                                Accessible.name: text
                                onClicked: page.pageModel.reload()
                            }
                        }
                    }

                    SectionCard {
                        objectName: "group-members-preview"
                        GroupMembersPreviewHeader {
                            Layout.fillWidth: true
                            onSeeAllRequested: page.pageModel.seeAllMembers()
                        }
                        BusyIndicator {
                            Layout.alignment: Qt.AlignHCenter
                            visible: page.pageModel !== null && page.pageModel.previewMode === "loading"
                            running: visible
                            Accessible.name: qsTr("Carregando")
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            visible: page.pageModel !== null && page.pageModel.previewMode === "empty"
                            spacing: 8
                            Note {
                                horizontalAlignment: Text.AlignHCenter
                                text: page.pageModel ? page.pageModel.previewMessage : ""
                            }
                            Button {
                                id: previewRetry
                                objectName: "retry-group-members-preview"
                                Layout.alignment: Qt.AlignHCenter
                                flat: true
                                text: page.pageModel ? page.pageModel.previewRetryText : ""
                                font.family: Theme.fontFamily
                                Accessible.name: text
                                onClicked: page.pageModel.retryPreview()
                                contentItem: Row {
                                    spacing: 8
                                    InfoGlyph {
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: 18
                                        height: 18
                                        kind: page.pageModel !== null && page.pageModel.previewRetryIcon === "expand" ? InfoGlyph.ExpandMore : InfoGlyph.Refresh
                                        color: Theme.colors.primary
                                    }
                                    Label {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: previewRetry.text
                                        color: Theme.colors.primary
                                        font: previewRetry.font
                                    }
                                }
                            }
                        }
                        Repeater {
                            model: page.pageModel ? page.pageModel.previewMembers : null
                            delegate: GroupMemberTile {
                                id: previewTile
                                required userId
                                required displayName
                                required avatarUrl
                                required role
                                required joinedAt
                                required currentUser
                                required avatarRevision
                                required hasActions
                                Layout.fillWidth: true
                                compact: true
                                onActionsRequested: page.pageModel.openMemberActions(previewTile.userId) // qmllint disable unqualified
                            }
                        }
                        Button {
                            objectName: "retry-group-members-preview"
                            Layout.alignment: Qt.AlignHCenter
                            visible: page.pageModel !== null && page.pageModel.showsPreviewMoreRetry
                            flat: true
                            text: "Tentar carregar mais"
                            Accessible.name: text
                            onClicked: page.pageModel.loadMorePreview()
                        }
                    }

                    DirectInfoSectionCard {
                        objectName: "group-management"
                        Layout.fillWidth: true
                        visible: page.pageModel !== null && page.pageModel.showsManagement
                        title: qsTr("Gerenciar grupo")
                        DirectInfoProfileRow {
                            objectName: "group-edit"
                            width: parent ? parent.width : 0
                            visible: page.pageModel !== null && page.pageModel.showsEdit
                            enabled: page.pageModel !== null && !page.pageModel.busy
                            glyph: InfoGlyph.Edit
                            title: qsTr("Editar nome e descrição")
                            actionable: true
                            onActivated: page.pageModel.editMetadata()
                        }
                        DirectInfoProfileRow {
                            objectName: "group-add-members"
                            width: parent ? parent.width : 0
                            visible: page.pageModel !== null && page.pageModel.showsAddMembers
                            enabled: page.pageModel !== null && !page.pageModel.busy
                            glyph: InfoGlyph.PersonAdd
                            title: qsTr("Adicionar participantes")
                            actionable: true
                            onActivated: page.pageModel.addMembers()
                        }
                        DirectInfoProfileRow {
                            objectName: "group-transfer-ownership"
                            width: parent ? parent.width : 0
                            visible: page.pageModel !== null && page.pageModel.showsTransfer
                            enabled: page.pageModel !== null && !page.pageModel.busy
                            glyph: InfoGlyph.ManageAccounts
                            title: "Transferir propriedade"
                            actionable: true
                            onActivated: page.pageModel.selectNewOwner()
                        }
                    }

                    DirectInfoSectionCard {
                        objectName: "group-conversation-options"
                        Layout.fillWidth: true
                        title: qsTr("Conteúdo e privacidade")
                        DirectInfoProfileRow {
                            objectName: "group-shared-content"
                            width: parent ? parent.width : 0
                            glyph: InfoGlyph.Media
                            title: qsTr("Mídia, links e docs")
                            subtitle: qsTr("Mídia e documentos · links em breve")
                            actionable: true
                            onActivated: page.pageModel.openSharedContent()
                        }
                        DirectInfoProfileRow {
                            objectName: "group-starred-messages"
                            width: parent ? parent.width : 0
                            glyph: InfoGlyph.Star
                            title: qsTr("Mensagens favoritas")
                            actionable: true
                            onActivated: page.pageModel.openStarredMessages()
                        }
                        DirectInfoProfileRow {
                            objectName: "group-encryption"
                            width: parent ? parent.width : 0
                            glyph: InfoGlyph.Lock
                            title: qsTr("Criptografia")
                            subtitle: qsTr("Informações de segurança")
                            actionable: true
                            onActivated: page.pageModel.showEncryption()
                        }
                        DestructiveRow {
                            objectName: "group-report"
                            width: parent ? parent.width : 0
                            glyph: InfoGlyph.Flag
                            title: qsTr("Denunciar grupo")
                            onActivated: page.pageModel.openReport()
                        }
                        DirectInfoProfileRow {
                            objectName: "group-more-options"
                            width: parent ? parent.width : 0
                            glyph: InfoGlyph.ExpandMore
                            title: qsTr("Mais opções")
                            subtitle: "Recursos em breve"
                            actionable: true
                            Accessible.checkable: true
                            Accessible.checked: page.pageModel !== null && page.pageModel.moreOptionsExpanded
                            onActivated: page.pageModel.toggleMoreOptions()
                        }
                        Column {
                            objectName: "group-more-options-list"
                            width: parent ? parent.width : 0
                            visible: page.pageModel !== null && page.pageModel.moreOptionsExpanded
                            Repeater {
                                model: [
                                    { key: "group-chat-theme", title: "Tema da conversa", glyph: InfoGlyph.Palette },
                                    { key: "group-save-photos", title: "Salvar fotos", glyph: InfoGlyph.PhotoLibrary },
                                    { key: "group-notifications", title: qsTr("Notificações"), glyph: InfoGlyph.Bell },
                                    { key: "group-temporary-messages", title: qsTr("Mensagens temporárias"), glyph: InfoGlyph.Timer },
                                    { key: "group-lock-chat", title: qsTr("Trancar conversa"), glyph: InfoGlyph.Lock },
                                    { key: "group-advanced-privacy", title: "Privacidade avançada", glyph: InfoGlyph.Shield },
                                    { key: "group-add-favorite", title: qsTr("Adicionar aos favoritos"), glyph: InfoGlyph.Heart },
                                    { key: "group-add-to-list", title: qsTr("Adicionar à lista"), glyph: InfoGlyph.ListAdd }
                                ]
                                delegate: DirectInfoProfileRow {
                                    required property var modelData
                                    objectName: modelData.key
                                    width: parent ? parent.width : 0
                                    glyph: modelData.glyph
                                    title: modelData.title
                                    subtitle: modelData.key === "group-temporary-messages" ? qsTr("Desativadas · em breve") : qsTr("Em breve")
                                    actionable: true
                                    onActivated: {
                                        if (modelData.key === "group-temporary-messages")
                                            page.pageModel.showTemporaryMessages() // qmllint disable unqualified
                                        else
                                            page.pageModel.showUpcoming(modelData.key) // qmllint disable unqualified
                                    }
                                }
                            }
                            // The chat export comes with a later release: drawn, not yet usable.
                            DirectInfoProfileRow {
                                objectName: "group-export-chat"
                                width: parent ? parent.width : 0
                                enabled: false
                                glyph: InfoGlyph.Export
                                title: qsTr("Exportar conversa")
                                actionable: false
                            }
                        }
                    }

                    SectionCard {
                        objectName: "group-membership-actions"
                        DestructiveRow {
                            objectName: "group-clear-history"
                            glyph: InfoGlyph.Cleaning
                            title: qsTr("Limpar meu histórico")
                            subtitle: page.pageModel ? page.pageModel.clearSubtitle : ""
                            enabled: page.pageModel !== null && page.pageModel.clearEnabled
                            onActivated: page.pageModel.clearHistory()
                        }
                        OutlinedAction {
                            objectName: "group-leave"
                            Layout.margins: 8
                            visible: page.pageModel !== null && page.pageModel.membershipMode === "leave"
                            enabled: page.pageModel !== null && !page.pageModel.busy
                            glyph: InfoGlyph.Logout
                            text: "Sair do grupo"
                            onClicked: page.pageModel.leave()
                        }
                        OutlinedAction {
                            objectName: "group-delete"
                            Layout.margins: 8
                            visible: page.pageModel !== null && page.pageModel.membershipMode === "delete"
                            enabled: page.pageModel !== null && !page.pageModel.busy
                            glyph: InfoGlyph.Delete
                            text: qsTr("Excluir grupo")
                            Accessible.name: qsTr("Excluir grupo")
                            Accessible.description: qsTr("Ação destrutiva que torna o grupo inacessível")
                            onClicked: page.pageModel.confirmDeletion()
                        }
                        Note {
                            objectName: "group-delete-note"
                            Layout.margins: 8
                            visible: page.pageModel !== null && page.pageModel.membershipMode === "delete"
                            text: qsTr("Esta ação remove o grupo da sua lista e não pode ser desfeita.")
                        }
                        Note {
                            objectName: "owner-cannot-leave"
                            Layout.margins: 8
                            visible: page.pageModel !== null && page.pageModel.membershipMode === "owner-cannot-leave"
                            text: "Para sair, transfira a propriedade do grupo."
                        }
                    }

                    Item { Layout.preferredHeight: 24 }
                }
            }
        }
    }

    // Over the window: the member actions also show above the members page that opens them.
    GroupMemberActionsSheet { actions: ownModel.memberActions }
    GroupNewOwnerSheet { picker: ownModel.newOwner }
    GroupMetadataSheet { metadata: ownModel.metadata }
    GroupConfirmationDialog { question: ownModel.confirmation }
    GroupDeleteDialog { deletion: ownModel.deleteDialog }
    GroupInformationDialog { information: ownModel.information }
    GroupTemporaryMessagesSheet { information: ownModel.information }
    ClearGroupHistoryDialog { model: ownModel.clearDialog }
}
