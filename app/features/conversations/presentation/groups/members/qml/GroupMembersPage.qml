import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// "Membros": every member of a group, page by page, with a search over the members loaded. Layout
// and bindings only: `model` decides the rows, the texts and when a page is read.
// Lines marked "qmllint disable unqualified" read this file's ids inside a delegate: the linter
// of Qt 6.4 cannot tell that it is made in this file's context.
// A focus scope, so the focus the navigator gives the page reaches the field chosen here.
FocusScope {
    id: page
    objectName: "group-members-page"

    required property GroupMembersPageModel model

    palette.window: Theme.colors.surface
    palette.windowText: Theme.colors.onSurface
    palette.text: Theme.colors.onSurface
    palette.buttonText: Theme.colors.primary
    palette.base: Theme.colors.surface
    palette.highlight: Theme.colors.primary
    palette.highlightedText: Theme.colors.onPrimary

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.surface
    }

    Component.onCompleted: page.model.shown()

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
                    id: back
                    objectName: "group-members-back"
                    contentItem: TrivaloIcon {
                        kind: TrivaloIcon.ArrowBack
                        size: 22
                        color: Theme.colors.onSurface
                    }
                    background: Rectangle {
                        implicitWidth: 40
                        implicitHeight: 40
                        radius: 20
                        color: back.down ? Theme.colors.surfaceContainerHighest : "transparent"
                    }
                    Accessible.role: Accessible.Button
                    Accessible.name: qsTr("Voltar")
                    onClicked: page.model.back()
                }
                Label {
                    objectName: "group-members-title"
                    Layout.fillWidth: true
                    text: qsTr("Membros")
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

            ColumnLayout {
                id: content
                width: Math.min(parent.width, 760)
                height: parent.height
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8

                TextField {
                    id: search
                    objectName: "group-member-search"
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.topMargin: 12
                    leftPadding: 44
                    placeholderText: qsTr("Buscar")
                    placeholderTextColor: Theme.colors.onSurfaceVariant
                    color: Theme.colors.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 16 * Theme.textScale
                    inputMethodHints: Qt.ImhNoPredictiveText
                    // Opened from "Pesquisar membros" the cursor waits here.
                    focus: page.model.focusSearch
                    Accessible.role: Accessible.EditableText
                    Accessible.name: "Pesquisar membros do grupo"
                    onTextChanged: page.model.search(text)
                    background: Rectangle {
                        implicitHeight: 48
                        radius: 24
                        color: "transparent"
                        border.width: search.activeFocus ? 2 : 1
                        border.color: search.activeFocus ? Theme.colors.primary : Theme.colors.outlineVariant
                        TrivaloIcon {
                            x: 14
                            anchors.verticalCenter: parent.verticalCenter
                            kind: TrivaloIcon.Search
                            size: 20
                            color: Theme.colors.onSurfaceVariant
                        }
                    }
                }

                Label {
                    objectName: "group-members-note"
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    visible: page.model.showsNote
                    text: qsTr("A pesquisa considera os membros já carregados. Carregue os demais para ampliar a pesquisa.")
                    wrapMode: Text.Wrap
                    color: Theme.colors.onSurfaceVariant
                    font.family: Theme.fontFamily
                    font.pixelSize: 13 * Theme.textScale
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    BusyIndicator {
                        objectName: "group-members-loading"
                        anchors.centerIn: parent
                        visible: page.model.body === GroupMembersPageModel.Loading
                        running: visible
                        Accessible.role: Accessible.Indicator
                        Accessible.name: qsTr("Carregando")
                    }

                    ListView {
                        id: list
                        objectName: "group-members-list"
                        anchors.fill: parent
                        visible: page.model.body === GroupMembersPageModel.List
                        clip: true
                        // Short lists still pull down to refresh.
                        boundsBehavior: Flickable.DragAndOvershootBounds
                        flickableDirection: Flickable.VerticalFlick
                        model: page.model.rows
                        onContentYChanged: page.model.scrolled(list.contentHeight - (list.contentY - list.originY) - list.height)
                        onDragEnded: {
                            if (list.contentY - list.originY < -72) page.model.reload()
                        }

                        header: Item {
                            width: ListView.view ? ListView.view.width : 0
                            height: page.model.refreshing ? 48 : 0 // qmllint disable unqualified
                            BusyIndicator {
                                objectName: "group-members-refreshing"
                                anchors.centerIn: parent
                                width: 32
                                height: 32
                                visible: page.model.refreshing // qmllint disable unqualified
                                running: visible
                                Accessible.role: Accessible.Indicator
                                Accessible.name: qsTr("Carregando")
                            }
                        }

                        delegate: Item {
                            id: row
                            required property string rowId
                            required property string kind
                            required property string userId
                            required property string displayName
                            required property string avatarUrl
                            required property string role
                            required property string joinedAt
                            required property int avatarRevision
                            required property bool hasActions
                            required property string text
                            required property bool loadingMore

                            width: ListView.view.width
                            height: row.kind === "member" ? tile.implicitHeight
                                  : row.kind === "message" ? message.implicitHeight + 32
                                  : 56

                            GroupMemberTile {
                                id: tile
                                visible: row.kind === "member"
                                width: parent.width
                                userId: row.userId
                                displayName: row.displayName
                                avatarUrl: row.avatarUrl
                                role: row.role
                                joinedAt: row.joinedAt
                                avatarRevision: row.avatarRevision
                                compact: false
                                currentUser: false
                                hasActions: row.hasActions
                                onActionsRequested: page.model.openActions(row.userId) // qmllint disable unqualified
                            }

                            Label {
                                id: message
                                objectName: "group-members-message"
                                visible: row.kind === "message"
                                anchors.centerIn: parent
                                width: parent.width - 32
                                text: row.text
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.Wrap
                                color: Theme.colors.onSurfaceVariant
                                font.family: Theme.fontFamily
                                font.pixelSize: 15 * Theme.textScale
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }

                            BusyIndicator {
                                objectName: "group-members-loading-more"
                                visible: row.kind === "more" && row.loadingMore
                                anchors.centerIn: parent
                                width: 32
                                height: 32
                                running: visible
                                Accessible.role: Accessible.Indicator
                                Accessible.name: qsTr("Carregando")
                            }

                            Button {
                                objectName: "group-members-load-more"
                                visible: row.kind === "more" && !row.loadingMore
                                anchors.centerIn: parent
                                flat: true
                                text: row.text
                                font.family: Theme.fontFamily
                                font.pixelSize: 14 * Theme.textScale
                                font.weight: Font.Medium
                                palette.windowText: Theme.colors.primary
                                Accessible.role: Accessible.Button
                                Accessible.name: text
                                onClicked: page.model.loadMore() // qmllint disable unqualified
                            }
                        }
                    }

                    Flickable {
                        objectName: "group-members-empty-view"
                        anchors.fill: parent
                        visible: page.model.body === GroupMembersPageModel.Empty
                        contentHeight: Math.max(height, emptyState.implicitHeight + 48)
                        clip: true

                        GroupEmptyState {
                            id: emptyState
                            width: parent.width
                            height: parent.height
                            glyph: InfoGlyph.GroupOff
                            title: qsTr("Nenhum membro disponível")
                            message: page.model.emptyMessage

                            Button {
                                id: retry
                                objectName: "group-members-retry"
                                text: qsTr("Tentar novamente")
                                leftPadding: 24
                                rightPadding: 24
                                font.family: Theme.fontFamily
                                font.pixelSize: 14 * Theme.textScale
                                palette.buttonText: Theme.colors.onPrimary
                                background: Rectangle {
                                    implicitHeight: 40
                                    radius: 20
                                    color: retry.down ? Qt.darker(Theme.colors.primary, 1.1) : Theme.colors.primary
                                }
                                Accessible.role: Accessible.Button
                                Accessible.name: text
                                onClicked: page.model.reload()
                            }
                        }
                    }
                }
            }
        }
    }
}
