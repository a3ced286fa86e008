import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// The conversation list in the home's list pane: the app bar (or the selection's bar), then one
// scroll view of the header box, the assistant shortcut, the body and the rounded layouts' bottom
// room; the compose button below that view, which stops above it; the page's dialogs over all.
// Layout and bindings only: `model` decides what is shown, what is enabled and what each control
// does.
// Lines marked "qmllint disable unqualified" read this file's ids inside the list's header,
// delegates or footer: the linter of Qt 6.4 cannot tell that they are made in this file's context.
Page {
    id: page
    objectName: "conversation-list-page"
    required property ConversationListHome home
    readonly property ConversationListPageModel model: pageModel
    // The assistant shortcut's place in the list's header, which it is drawn over.
    property real shortcutOffset: 0

    ConversationListPageModel {
        id: pageModel
        home: page.home
        usesRoundedStyle: Theme.usesRoundedStyle
        usesPanoramaLayout: Theme.usesPanoramaLayout
        textScale: Theme.textScale
    }

    palette.window: Theme.colors.surface
    palette.windowText: Theme.colors.onSurface
    palette.text: Theme.colors.onSurface
    palette.buttonText: Theme.colors.onSurface
    palette.base: Theme.colors.surface
    palette.highlight: Theme.colors.primary
    palette.highlightedText: Theme.colors.onPrimary
    font.family: Theme.fontFamily

    background: Rectangle {
        color: Theme.usesRoundedStyle ? Theme.colors.scaffoldBackground : Theme.colors.surface
    }

    header: Item {
        implicitHeight: pageModel.toolbarHeight
        ConversationListAppBar {
            anchors.fill: parent
            visible: !pageModel.selectionMode
            model: pageModel
        }
        ConversationSelectionBar {
            anchors.fill: parent
            visible: pageModel.selectionMode
            model: pageModel
        }
    }

    // The search field stays above the list: in the list's header it scrolled away with the rows,
    // and what was typed then went nowhere that could be seen.
    TextField {
        id: search
        objectName: "conversation-search"
        visible: pageModel.searchFieldShown
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 6
        leftPadding: 18 + 20 + 12
        rightPadding: 18
        topPadding: 4
        bottomPadding: 4
        text: pageModel.searchText
        placeholderText: qsTr("Buscar uma conversa")
        placeholderTextColor: Theme.colors.onSurfaceVariant
        color: Theme.colors.onSurface
        font.family: Theme.fontFamily
        font.pixelSize: 16 * Theme.textScale
        inputMethodHints: Qt.ImhNoPredictiveText
        EnterKey.type: Qt.EnterKeySearch
        Accessible.name: qsTr("Buscar uma conversa")
        onTextEdited: pageModel.setSearchText(text)
        background: Rectangle {
            implicitHeight: 50
            radius: pageModel.searchFieldRadius
            color: Theme.fieldFill
            border.width: search.activeFocus ? 1 : 0
            border.color: Theme.colors.primary
            TrivaloIcon {
                x: 18
                anchors.verticalCenter: parent.verticalCenter
                kind: TrivaloIcon.Search
                size: 20
                color: Theme.colors.onSurfaceVariant
            }
        }
        // The field is hidden when the panorama search closes: nothing keeps the keys.
        onVisibleChanged: if (!visible) focus = false
    }

    ListView {
        id: list
        objectName: "conversation-scroll"
        anchors.top: search.visible ? search.bottom : parent.top
        anchors.topMargin: search.visible ? 6 : 0
        anchors.left: parent.left
        anchors.right: parent.right
        // The list stops above the compose button, so no row's time or menu is ever under it.
        anchors.bottom: compose.visible ? compose.top : parent.bottom
        anchors.bottomMargin: compose.visible ? 8 : 0
        clip: true
        // Always scrollable, even when everything fits.
        boundsBehavior: Flickable.DragOverBounds
        interactive: true
        onHeightChanged: pageModel.setViewportHeight(height)
        // The list header's width, told from here rather than from the header row: what the model
        // answers shows or hides items of that row, which a layout ignores while it is arranging.
        readonly property real headerWidth: width - 18 - 8
        onHeaderWidthChanged: pageModel.setHeaderWidth(headerWidth)
        Component.onCompleted: {
            pageModel.setViewportHeight(height)
            pageModel.setHeaderWidth(headerWidth)
        }
        ScrollBar.vertical: ScrollBar {}
        // Rows that scroll out are handed to the rows that scroll in: making a row and letting it
        // go on every step of a long scroll cost more than a frame has, and the garbage they left
        // stalled the list for a tenth of a second at a time.
        reuseItems: true

        model: pageModel.rows !== null && (pageModel.bodyState === "rows" || pageModel.rowsShown)
               ? pageModel.rows.model : null

        header: ColumnLayout {
            id: headerBox
            width: list.width // qmllint disable unqualified
            spacing: 0
            // Where the assistant shortcut sits in the scrolled content (it is drawn over the list,
            // so that it can stay at the top).
            Binding {
                target: page // qmllint disable unqualified
                property: "shortcutOffset"
                value: shortcutRoom.y
            }

            Flickable {
                objectName: "panorama-filters"
                visible: pageModel.showsPanoramaFilters // qmllint disable unqualified
                Layout.fillWidth: true
                Layout.preferredHeight: panoramaChips.implicitHeight + 8
                contentWidth: panoramaChips.implicitWidth + 36
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                Row {
                    id: panoramaChips
                    x: 18
                    y: 4
                    spacing: 8
                    Repeater {
                        model: [
                            { key: "panorama-filter-all", filter: "all", label: qsTr("Todas") },
                            { key: "panorama-filter-unread", filter: "unread", label: "" },
                            { key: "panorama-filter-favorites", filter: "favorites", label: qsTr("Favoritas") },
                            { key: "panorama-filter-groups", filter: "groups", label: qsTr("Grupos") }
                        ]
                        delegate: ConversationFilterChip {
                            required property var modelData
                            objectName: modelData.key
                            text: modelData.filter === "unread" ? pageModel.unreadChipLabel : modelData.label // qmllint disable unqualified
                            selected: pageModel.filter === modelData.filter // qmllint disable unqualified
                            onClicked: pageModel.chooseFilter(modelData.filter, !selected) // qmllint disable unqualified
                        }
                    }
                }
            }

            RowLayout {
                id: listHeader
                objectName: "conversation-list-header"
                visible: pageModel.showsListHeader // qmllint disable unqualified
                Layout.fillWidth: true
                Layout.leftMargin: 18
                Layout.rightMargin: 8
                Layout.topMargin: 4
                spacing: 8
                Label {
                    Layout.fillWidth: true
                    text: qsTr("Conversas")
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    color: Theme.colors.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 14 * Theme.textScale
                    font.weight: Font.Medium
                    Accessible.role: Accessible.Heading
                }
                Label {
                    objectName: "conversation-visible-count"
                    visible: pageModel.visibleCountText !== "" // qmllint disable unqualified
                    text: pageModel.visibleCountText // qmllint disable unqualified
                    color: Theme.colors.onSurfaceVariant
                    font.family: Theme.fontFamily
                    font.pixelSize: 11 * Theme.textScale
                    font.weight: Font.Medium
                }
                ConversationGlyph {
                    objectName: "conversation-list-narrowed"
                    visible: pageModel.listNarrowed // qmllint disable unqualified
                    kind: ConversationGlyph.Filter
                    implicitWidth: 16
                    implicitHeight: 16
                    color: Theme.colors.primary
                }
                ConversationListToolButton {
                    objectName: "list-filter-options"
                    glyphSize: 19
                    implicitWidth: 40
                    implicitHeight: 40
                    tooltip: pageModel.filtersToggleLabel // qmllint disable unqualified
                    // A glyph of its own size in the middle: the button would stretch its content.
                    contentItem: Item {
                        ConversationGlyph {
                            anchors.centerIn: parent
                            width: 19
                            height: 19
                            kind: ConversationGlyph.Tune
                            color: Theme.colors.onSurfaceVariant
                        }
                    }
                    onClicked: pageModel.toggleFiltersPanel() // qmllint disable unqualified
                }
            }

            ColumnLayout {
                objectName: "conversation-filters-panel"
                visible: pageModel.filtersOpen // qmllint disable unqualified
                Layout.fillWidth: true
                Layout.topMargin: 4
                Layout.bottomMargin: 8
                spacing: 8
                ConversationFolderBar {
                    Layout.fillWidth: true
                    model: pageModel // qmllint disable unqualified
                }
                Flow {
                    objectName: "conversation-filters"
                    Layout.fillWidth: true
                    leftPadding: 12
                    rightPadding: 12
                    spacing: 8
                    Repeater {
                        model: [
                            { key: "filter-unread", filter: "unread", label: qsTr("Não lidas") },
                            { key: "filter-pinned", filter: "pinned", label: qsTr("Fixadas") },
                            { key: "filter-muted", filter: "muted", label: qsTr("Silenciadas") },
                            { key: "filter-favorites", filter: "favorites", label: qsTr("Favoritas") },
                            { key: "filter-archived", filter: "archived", label: qsTr("Arquivadas") }
                        ]
                        delegate: ConversationFilterChip {
                            required property var modelData
                            objectName: modelData.key
                            text: modelData.label
                            selected: pageModel.filter === modelData.filter // qmllint disable unqualified
                            onClicked: pageModel.chooseFilter(modelData.filter, !selected) // qmllint disable unqualified
                        }
                    }
                }
            }

            // The room the assistant shortcut is drawn into.
            Item {
                id: shortcutRoom
                visible: pageModel.assistantShortcutShown // qmllint disable unqualified
                Layout.fillWidth: true
                Layout.preferredHeight: pageModel.assistantHeaderHeight // qmllint disable unqualified
            }

            // The local history could not be opened and nothing can be listed.
            RowLayout {
                objectName: "local-history-error"
                visible: pageModel.bodyState === "history-error" // qmllint disable unqualified
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 8
                Layout.topMargin: 8
                Layout.bottomMargin: 8
                spacing: 12
                ConversationGlyph {
                    kind: ConversationGlyph.CloudOff
                    implicitWidth: 24
                    implicitHeight: 24
                    color: Theme.colors.error
                }
                Label {
                    Layout.fillWidth: true
                    text: qsTr("Não foi possível abrir suas conversas.")
                    wrapMode: Text.WordWrap
                    color: Theme.colors.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 14 * Theme.textScale
                }
                ConversationListTextButton {
                    objectName: "local-history-refresh"
                    text: qsTr("Tentar novamente")
                    onClicked: pageModel.retry() // qmllint disable unqualified
                }
            }

            // The direct load's status: waiting for the first answer, or failed.
            RowLayout {
                objectName: "conversation-list-status"
                visible: pageModel.bodyState === "failed" // qmllint disable unqualified
                         || (pageModel.bodyState === "loading" && !pageModel.rowsShown) // qmllint disable unqualified
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 8
                Layout.topMargin: 8
                Layout.bottomMargin: 8
                spacing: 16
                ConversationGlyph {
                    kind: pageModel.bodyState === "failed" ? ConversationGlyph.CloudOff // qmllint disable unqualified
                                                       : ConversationGlyph.CloudSync
                    implicitWidth: 24
                    implicitHeight: 24
                    color: Theme.colors.onSurfaceVariant
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        objectName: "conversation-list-status-title"
                        Layout.fillWidth: true
                        text: pageModel.statusTitle // qmllint disable unqualified
                        wrapMode: Text.WordWrap
                        color: Theme.colors.onSurface
                        font.family: Theme.fontFamily
                        font.pixelSize: 16 * Theme.textScale
                    }
                    Label {
                        Layout.fillWidth: true
                        text: pageModel.statusSubtitle // qmllint disable unqualified
                        wrapMode: Text.WordWrap
                        color: Theme.colors.onSurfaceVariant
                        font.family: Theme.fontFamily
                        font.pixelSize: 14 * Theme.textScale
                    }
                }
                ConversationListTextButton {
                    objectName: "conversation-list-retry"
                    visible: pageModel.bodyState === "failed" // qmllint disable unqualified
                    text: qsTr("Tentar novamente")
                    onClicked: pageModel.retry() // qmllint disable unqualified
                }
            }
        }

        delegate: ConversationListEntry {
            width: list.width // qmllint disable unqualified
            emptyHeight: Math.max(240, list.height // qmllint disable unqualified
                                  - (list.headerItem ? list.headerItem.height : 0) // qmllint disable unqualified
                                  - (list.footerItem ? list.footerItem.height : 0)) // qmllint disable unqualified
            onTapped: conversationId => pageModel.rowTapped(conversationId) // qmllint disable unqualified
            onLongPressed: conversationId => pageModel.rowLongPressed(conversationId) // qmllint disable unqualified
            onSelectionToggled: conversationId => pageModel.rowSelectionToggled(conversationId) // qmllint disable unqualified
            onActionChosen: (conversationId, value) => pageModel.rowAction(conversationId, value) // qmllint disable unqualified
            onFolderToggled: (conversationId, folderId) => pageModel.rowFolderToggled(conversationId, folderId) // qmllint disable unqualified
            onArchivedToggled: pageModel.toggleArchivedSection() // qmllint disable unqualified
            onEmptyActionTriggered: action => pageModel.emptyAction(action) // qmllint disable unqualified
        }

        footer: ColumnLayout {
            width: list.width // qmllint disable unqualified
            spacing: 0
            ConversationListTextButton {
                objectName: "local-history-more"
                visible: pageModel.showsLoadMore // qmllint disable unqualified
                enabled: pageModel.loadMoreEnabled // qmllint disable unqualified
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                Layout.bottomMargin: 8
                text: qsTr("Carregar mais conversas locais")
                onClicked: pageModel.loadMore() // qmllint disable unqualified
            }
            // Room below the last row; the compose button has its own below the list.
            Item {
                objectName: "conversation-bottom-spacer"
                visible: pageModel.hasBottomSpacer && !compose.visible // qmllint disable unqualified
                Layout.fillWidth: true
                Layout.preferredHeight: 84
            }
        }
    }

    // The assistant shortcut over the list: with room for it, it stays at the top once the list
    // scrolls under it; otherwise it scrolls away with the content.
    Item {
        anchors.fill: list
        clip: true
        visible: pageModel.assistantShortcutShown
        ConversationAssistantShortcut {
            model: pageModel
            width: parent.width
            height: pageModel.assistantHeaderHeight
            y: {
                const at = (list.headerItem ? list.headerItem.y : 0) + page.shortcutOffset - list.contentY
                return pageModel.assistantPinned ? Math.max(0, at) : at
            }
        }
    }

    RoundButton {
        id: compose
        objectName: "new-conversation-fab"
        visible: pageModel.composeButtonShown
        enabled: !pageModel.readOnly
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        width: 64
        height: 64
        padding: 0
        hoverEnabled: true
        ToolTip.visible: hovered
        ToolTip.text: qsTr("Nova conversa")
        ToolTip.delay: 600
        Accessible.name: qsTr("Nova conversa")
        contentItem: Item {
            TrivaloComposeIcon {
                anchors.centerIn: parent
                width: 46
                height: 46
                size: 46
                enabled: compose.enabled
                primaryColor: Theme.colors.primary
                // The on-primary colour by name: written as a property it would read as a handler.
                Binding on onPrimaryColor { value: Theme.colors.onPrimary }
            }
        }
        background: Rectangle {
            radius: width / 2
            color: "black"
            border.width: 1.5
            border.color: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b,
                                  pageModel.readOnly ? 0.38 : 1)
        }
        onClicked: pageModel.openNewConversation(false)
    }

    ConversationFolderDialog {
        model: pageModel
    }
    Loader {
        anchors.fill: parent
        active: pageModel.groupPreview !== null
        sourceComponent: GroupPreviewDialog {
            model: pageModel.groupPreview // qmllint disable unqualified
        }
    }
    Loader {
        anchors.fill: parent
        active: pageModel.deleteDialog !== null
        sourceComponent: Item {
            DeleteDirectConversationsDialog {
                model: pageModel.deleteDialog // qmllint disable unqualified
            }
        }
    }
    Loader {
        anchors.fill: parent
        active: pageModel.clearDialog !== null
        sourceComponent: Item {
            ClearGroupHistoryDialog {
                model: pageModel.clearDialog // qmllint disable unqualified
            }
        }
    }
}
