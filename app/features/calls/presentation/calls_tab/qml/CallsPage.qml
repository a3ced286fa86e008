import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Calls

// The home's Calls tab. Layout only: `model` says what is shown and runs every action.
// Lines marked "qmllint disable unqualified" read this file's ids inside the list's header,
// delegate and footer Components: the linter of Qt 6.4 cannot tell that they are made in this
// file's context.
Item {
    id: page
    objectName: "calls-tab-page"
    required property CallsPageModel model

    Binding {
        target: page.model
        property: "panorama"
        value: Theme.usesPanoramaLayout
    }

    Connections {
        target: page.model
        function onJumpToTopRequested() { list.positionViewAtBeginning() }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.scaffoldBackground
    }

    // The app bar: the title and, over a loaded list, its reload.
    Rectangle {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        height: 56
        color: Theme.colors.surface
        Text {
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: page.model.title
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 22 * Theme.textScale
            font.weight: Font.DemiBold
        }
        ToolButton {
            id: refreshAction
            objectName: "call-history-refresh-action"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            visible: page.model.view === "loaded"
            enabled: !page.model.refreshing
            Accessible.name: page.model.texts.refresh
            onClicked: page.model.refresh()
            background: Rectangle {
                radius: width / 2
                color: refreshAction.down || refreshAction.hovered ? Qt.alpha(Theme.colors.onSurface, 0.08) : "transparent"
            }
            contentItem: TrivaloIcon {
                kind: TrivaloIcon.Refresh
                size: 24
                color: Theme.colors.onSurfaceVariant
            }
        }
    }

    Item {
        id: body
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        BusyIndicator {
            objectName: "call-history-loading"
            anchors.centerIn: parent
            visible: page.model.view === "loading"
            running: visible
        }

        Text {
            objectName: "calls-tab-signed-out"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 420)
            visible: page.model.view === "signed-out"
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: page.model.texts.signedOut
            color: Theme.colors.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 16 * Theme.textScale
        }

        ColumnLayout {
            objectName: "call-history-initial-error"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 420)
            visible: page.model.view === "failed"
            spacing: 8
            TrivaloIcon {
                Layout.alignment: Qt.AlignHCenter
                kind: TrivaloIcon.ErrorOutline
                size: 48
                color: Theme.colors.error
            }
            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: page.model.texts.initialError
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 16 * Theme.textScale
                font.weight: Font.DemiBold
            }
            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: page.model.texts.initialErrorHint
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 14 * Theme.textScale
            }
            Button {
                objectName: "call-history-initial-retry"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                text: page.model.texts.retry
                font.family: Theme.fontFamily
                palette.button: Theme.colors.secondaryContainer
                palette.buttonText: Theme.colors.onSecondaryContainer
                onClicked: page.model.loadInitial()
            }
        }

        // A pull past the top reloads the list; the indicator spins until the reload ends.
        Item {
            objectName: "call-history-refresh"
            anchors.fill: parent
            visible: page.model.view === "loaded"

            ListView {
                id: list
                objectName: "call-history-scroll"
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                clip: true
                spacing: 8
                flickableDirection: Flickable.VerticalFlick
                boundsBehavior: Flickable.DragOverBounds
                model: page.model.rows

                function reportPosition() {
                    page.model.scrolled(Math.max(0, contentHeight - height), contentY - originY)
                }
                onContentYChanged: if (moving) reportPosition()
                onMovementStarted: reportPosition()
                onDragEnded: if (verticalOvershoot < -64) page.model.refresh()

                header: Column {
                    id: head
                    width: list.width // qmllint disable unqualified
                    spacing: 8
                    topPadding: 8
                    bottomPadding: page.model.rows.count > 0 ? 8 : 0 // qmllint disable unqualified

                    RowLayout {
                        width: parent.width
                        visible: page.model.panorama // qmllint disable unqualified
                        spacing: 8
                        Repeater {
                            model: [false, true]
                            delegate: Button {
                                id: chip
                                required property bool modelData
                                readonly property bool selected: page.model.missedOnly === modelData // qmllint disable unqualified
                                objectName: "call-history-filter-" + (modelData ? "missed" : "all")
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                implicitHeight: 36
                                text: modelData ? page.model.texts.missed : page.model.texts.all // qmllint disable unqualified
                                font.family: Theme.fontFamily
                                font.pixelSize: 14 * Theme.textScale
                                onClicked: page.model.chooseFilter(modelData) // qmllint disable unqualified
                                contentItem: Text {
                                    text: chip.text
                                    font: chip.font
                                    color: chip.selected ? Theme.colors.onSecondaryContainer : Theme.colors.onSurfaceVariant
                                    horizontalAlignment: Text.AlignHCenter
                                    verticalAlignment: Text.AlignVCenter
                                }
                                background: Rectangle {
                                    radius: 8
                                    color: chip.selected ? Theme.colors.secondaryContainer : "transparent"
                                    border.color: chip.selected ? "transparent" : Theme.colors.outline
                                }
                            }
                        }
                    }

                    CallHistoryInlineError {
                        objectName: "call-history-refresh-error"
                        width: parent.width
                        visible: page.model.hasRefreshError // qmllint disable unqualified
                        message: page.model.texts.refreshError // qmllint disable unqualified
                        retryLabel: page.model.texts.retry // qmllint disable unqualified
                        onRetry: page.model.refresh() // qmllint disable unqualified
                    }

                    ColumnLayout {
                        width: parent.width
                        visible: page.model.showsNoMissed // qmllint disable unqualified
                        spacing: 8
                        Text {
                            Layout.fillWidth: true
                            Layout.topMargin: 24
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            text: page.model.texts.noMissed // qmllint disable unqualified
                            color: Theme.colors.onSurfaceVariant
                            font.family: Theme.fontFamily
                            font.pixelSize: 15 * Theme.textScale
                        }
                        Button {
                            id: loadMoreButton
                            objectName: "call-history-load-more"
                            Layout.alignment: Qt.AlignHCenter
                            visible: page.model.showsLoadMoreButton // qmllint disable unqualified
                            flat: true
                            text: page.model.texts.loadMoreCalls // qmllint disable unqualified
                            font.family: Theme.fontFamily
                            font.pixelSize: 14 * Theme.textScale
                            font.weight: Font.DemiBold
                            onClicked: page.model.loadMore() // qmllint disable unqualified
                            contentItem: Text {
                                text: loadMoreButton.text
                                font: loadMoreButton.font
                                color: Theme.colors.primary
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                            }
                            background: Rectangle {
                                radius: 16
                                color: loadMoreButton.down || loadMoreButton.hovered
                                       ? Qt.alpha(Theme.colors.primary, 0.12) : "transparent"
                            }
                        }
                    }

                    Item {
                        objectName: "call-history-empty"
                        width: parent.width
                        visible: page.model.showsEmpty // qmllint disable unqualified
                        height: visible ? Math.max(empty.implicitHeight + 48, list.height - y - 32) : 0 // qmllint disable unqualified
                        ColumnLayout {
                            id: empty
                            anchors.centerIn: parent
                            width: Math.min(parent.width - 24, 420)
                            spacing: 8
                            TrivaloIcon {
                                Layout.alignment: Qt.AlignHCenter
                                kind: TrivaloIcon.Phone
                                size: 56
                                color: Theme.colors.primary
                            }
                            Text {
                                Layout.fillWidth: true
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.Wrap
                                text: page.model.texts.emptyTitle // qmllint disable unqualified
                                color: Theme.colors.onSurface
                                font.family: Theme.fontFamily
                                font.pixelSize: 18 * Theme.textScale
                                font.weight: Font.DemiBold
                            }
                            Text {
                                Layout.fillWidth: true
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.Wrap
                                text: page.model.texts.emptyMessage // qmllint disable unqualified
                                color: Theme.colors.onSurfaceVariant
                                font.family: Theme.fontFamily
                                font.pixelSize: 14 * Theme.textScale
                            }
                        }
                    }
                }

                delegate: Loader {
                    id: rowLoader
                    required property int index
                    required property string callId
                    required property string title
                    required property string name
                    required property string avatarUrl
                    required property string statusText
                    required property string directionText
                    required property string directionIcon
                    required property string kindText
                    required property string kindIcon
                    required property string plainTone
                    required property string statusIcon
                    required property string statusTone
                    required property string plainTime
                    required property string panoramaTime
                    required property string recallIcon
                    required property string recallTone
                    required property string recallTooltip
                    required property bool recallEnabled
                    width: list.width // qmllint disable unqualified
                    sourceComponent: page.model.panorama ? panoramaRow : plainRow // qmllint disable unqualified

                    Component {
                        id: plainRow
                        CallHistoryRow {
                            callId: rowLoader.callId // qmllint disable unqualified
                            title: rowLoader.title // qmllint disable unqualified
                            statusText: rowLoader.statusText // qmllint disable unqualified
                            directionText: rowLoader.directionText // qmllint disable unqualified
                            directionIcon: rowLoader.directionIcon // qmllint disable unqualified
                            kindText: rowLoader.kindText // qmllint disable unqualified
                            kindIcon: rowLoader.kindIcon // qmllint disable unqualified
                            plainTone: rowLoader.plainTone // qmllint disable unqualified
                            plainTime: rowLoader.plainTime // qmllint disable unqualified
                            avatarLabel: page.model.texts.avatarPlaceholder // qmllint disable unqualified
                        }
                    }
                    Component {
                        id: panoramaRow
                        PanoramaCallHistoryRow {
                            callId: rowLoader.callId // qmllint disable unqualified
                            name: rowLoader.name // qmllint disable unqualified
                            avatarUrl: rowLoader.avatarUrl // qmllint disable unqualified
                            statusText: rowLoader.statusText // qmllint disable unqualified
                            kindText: rowLoader.kindText // qmllint disable unqualified
                            kindIcon: rowLoader.kindIcon // qmllint disable unqualified
                            statusIcon: rowLoader.statusIcon // qmllint disable unqualified
                            statusTone: rowLoader.statusTone // qmllint disable unqualified
                            panoramaTime: rowLoader.panoramaTime // qmllint disable unqualified
                            recallIcon: rowLoader.recallIcon // qmllint disable unqualified
                            recallTone: rowLoader.recallTone // qmllint disable unqualified
                            recallTooltip: rowLoader.recallTooltip // qmllint disable unqualified
                            recallEnabled: rowLoader.recallEnabled // qmllint disable unqualified
                            onCallBack: page.model.callBack(rowLoader.callId) // qmllint disable unqualified
                        }
                    }
                }

                footer: Item {
                    width: list.width // qmllint disable unqualified
                    implicitHeight: page.model.loadingMore ? 56 // qmllint disable unqualified
                                  : page.model.hasLoadMoreError ? loadMoreError.implicitHeight + 24 : 16
                    height: implicitHeight
                    BusyIndicator {
                        objectName: "call-history-load-more-progress"
                        anchors.centerIn: parent
                        width: 32
                        height: 32
                        visible: page.model.loadingMore // qmllint disable unqualified
                        running: visible
                    }
                    CallHistoryInlineError {
                        id: loadMoreError
                        objectName: "call-history-load-more-error"
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !page.model.loadingMore && page.model.hasLoadMoreError // qmllint disable unqualified
                        message: page.model.texts.loadMoreError // qmllint disable unqualified
                        retryLabel: page.model.texts.retry // qmllint disable unqualified
                        onRetry: page.model.loadMore() // qmllint disable unqualified
                    }
                }
            }

            BusyIndicator {
                objectName: "call-history-refresh-progress"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.top: parent.top
                anchors.topMargin: 8
                width: 36
                height: 36
                visible: page.model.refreshing
                running: visible
            }
        }
    }
}
