import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Home
import Trivalo.Conversations
import Trivalo.Calls

// The signed-in home: the navigation (a rail on wide windows, a bar on narrow ones) and the tab
// pages. Layout only: `model` decides what is shown.
// Lines marked "qmllint disable unqualified" read this file's ids inside a Component: the linter
// of Qt 6.4 cannot tell that it is made in this file's context.
FocusScope {
    id: home
    objectName: "home-page"
    focus: true

    // Given by the gate (and by the retained-history page, which changes them as the session does).
    property bool signedOut: false
    property bool hidden: false
    readonly property HomePageModel model: homeModel

    HomePageModel {
        id: homeModel
        signedOut: home.signedOut
        hidden: home.hidden
        width: home.width
        layoutId: Theme.layoutId
        fontFamily: Theme.fontFamily
        textScale: Theme.textScale
    }

    // A back request the home keeps: it closes the chat or moves to another tab first. The home
    // takes the keys when it appears; a page pushed over it takes them from there.
    Component.onCompleted: forceActiveFocus()
    Keys.onEscapePressed: event => { event.accepted = !homeModel.back() }
    Keys.onBackPressed: event => { event.accepted = !homeModel.back() }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.scaffoldBackground
    }

    Item {
        objectName: "private-history-hidden"
        anchors.fill: parent
        visible: home.hidden
    }

    Item {
        id: shell
        anchors.fill: parent
        visible: !home.hidden

        HomeNavigation {
            id: rail
            visible: homeModel.wide
            rail: true
            model: homeModel
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
        }

        Item {
            id: pages
            anchors.left: homeModel.wide ? rail.right : parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: bar.visible ? bar.top : parent.bottom

            // Conversations: lives as long as the home.
            Item {
                objectName: "conversations-pane"
                anchors.fill: parent
                visible: homeModel.shownTab === "conversations"

                Item {
                    id: listPane
                    width: homeModel.listPaneWidth
                    anchors.top: parent.top
                    anchors.bottom: parent.bottom
                    // Kept alive offstage while a chat or the assistant covers it.
                    visible: !homeModel.listOffstage

                    Loader {
                        objectName: "conversations-tab-page"
                        anchors.fill: parent
                        Component.onCompleted: {
                            if (String(homeModel.listPage) !== "")
                                setSource(homeModel.listPage, { "home": homeModel.listHome })
                            else
                                sourceComponent = listSlot
                        }
                    }
                }

                Rectangle {
                    id: divider
                    visible: homeModel.wide
                    anchors.left: listPane.right
                    anchors.top: parent.top
                    anchors.bottom: parent.bottom
                    width: 1
                    color: Theme.colors.outlineVariant
                }

                Item {
                    id: beside
                    anchors.left: homeModel.wide ? divider.right : parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.bottom: parent.bottom
                    visible: homeModel.wide || homeModel.listOffstage

                    HomeTabStandIn {
                        objectName: "assistant-pane"
                        anchors.fill: parent
                        visible: homeModel.assistantOpen
                        title: homeModel.assistantName
                        showBack: true
                        onBack: homeModel.leaveAssistant()
                    }

                    // A chat of its own for each conversation, made when the home makes one.
                    Loader {
                        id: chatLoader
                        objectName: "home-chat-pane"
                        anchors.fill: parent
                        visible: homeModel.chatOpen

                        function rebuild() {
                            setSource("")
                            if (homeModel.chatPage !== null)
                                setSource("qrc:/qt/qml/Trivalo/Conversations/HistoryConversationPage.qml",
                                          { "model": homeModel.chatPage })
                        }
                        Component.onCompleted: rebuild()
                        Connections {
                            target: homeModel
                            function onChatPageChanged() { chatLoader.rebuild() }
                        }
                        Connections {
                            target: chatLoader.item
                            ignoreUnknownSignals: true
                            function onCloseRequested() { homeModel.close() }
                        }
                    }

                    HomePlaceholder {
                        objectName: "home-placeholder"
                        anchors.fill: parent
                        visible: homeModel.showPlaceholder
                        title: homeModel.placeholderTitle
                        message: homeModel.placeholderMessage
                    }
                }
            }

            // Calls: made at the first visit, then kept.
            Item {
                anchors.fill: parent
                visible: homeModel.shownTab === "calls"
                Item {
                    objectName: "calls-tab-placeholder"
                    anchors.fill: parent
                    visible: !homeModel.callsPageActive
                }
                Loader {
                    anchors.fill: parent
                    active: homeModel.callsPageActive
                    sourceComponent: CallsPage {
                        model: CallsPageModel {}
                    }
                }
            }

            // Updates and communities: made only while shown.
            Loader {
                anchors.fill: parent
                active: homeModel.shownTab === "updates"
                sourceComponent: HomeTabStandIn {
                    objectName: "updates-tab-page"
                    title: qsTr("Atualizações")
                }
            }
            Loader {
                anchors.fill: parent
                active: homeModel.shownTab === "communities"
                sourceComponent: HomeTabStandIn {
                    objectName: "communities-tab-page"
                    title: qsTr("Comunidades")
                }
            }

            // Settings: made at the first visit, then kept.
            Loader {
                anchors.fill: parent
                active: homeModel.settingsPageActive
                visible: homeModel.shownTab === "settings"
                sourceComponent: HomeSettingsStandIn {
                    objectName: "settings-tab-page"
                    assistantName: homeModel.assistantName // qmllint disable unqualified
                    onOpenAssistant: homeModel.selectTab("assistant") // qmllint disable unqualified
                }
            }
        }

        HomeNavigation {
            id: bar
            visible: homeModel.showBottomBar
            rail: false
            model: homeModel
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
        }
    }

    Component {
        id: listSlot
        // Where the conversation list goes once it is plugged in; until then it offers the new
        // conversation page, which the list's compose button will open.
        Rectangle {
            objectName: "conversation-list-slot"
            color: Theme.colors.surface
            Column {
                anchors.centerIn: parent
                width: parent.width - 32
                spacing: 16
                Label {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: qsTr("Conversas")
                    color: Theme.colors.onSurfaceVariant
                    font.family: Theme.fontFamily
                    font.pixelSize: 16 * Theme.textScale
                }
                Button {
                    objectName: "home-new-conversation"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: !home.signedOut // qmllint disable unqualified
                    text: qsTr("Nova conversa")
                    palette.button: Theme.colors.primary
                    palette.buttonText: Theme.colors.onPrimary
                    font.family: Theme.fontFamily
                    font.pixelSize: 14 * Theme.textScale
                    onClicked: NewConversationPages.open()
                }
            }
        }
    }
}
