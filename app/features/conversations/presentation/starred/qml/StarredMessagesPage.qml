import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// The starred messages of one conversation. Layout and bindings only: `model` decides what the
// body shows and what each row does.
// Lines marked "qmllint disable unqualified" read this file's ids inside a delegate: the linter
// of Qt 6.4 cannot tell that it is made in this file's context.
Control {
    id: page
    objectName: "starred-messages-page"
    palette.window: Theme.colors.surface
    palette.button: Theme.colors.surfaceContainerHigh
    palette.highlight: Theme.colors.primary
    palette.windowText: Theme.colors.onSurface
    palette.text: Theme.colors.onSurface

    required property StarredMessagesPageModel model

    readonly property bool showsList: model.body === StarredMessagesPageModel.List

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.surface
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            spacing: 4

            ToolButton {
                objectName: "starred-messages-back-button"
                text: "\u2190"
                palette.buttonText: Theme.colors.onSurface
                onClicked: page.model.back()
            }
            Label {
                objectName: "starred-messages-title"
                Layout.fillWidth: true
                text: qsTr("Mensagens destacadas")
                elide: Text.ElideRight
                color: Theme.colors.onSurface
                font.bold: true
                font.pixelSize: 18
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Button {
                objectName: "starred-messages-retry"
                anchors.centerIn: parent
                visible: page.model.body === StarredMessagesPageModel.RetryStars
                flat: true
                // A flat button draws its text in the window text colour: make it read as an action.
                palette.windowText: Theme.colors.primary
                text: qsTr("Tentar carregar destaques novamente")
                onClicked: page.model.retryStars()
            }

            Label {
                objectName: "starred-messages-unavailable"
                anchors.centerIn: parent
                visible: page.model.body === StarredMessagesPageModel.Unavailable
                text: qsTr("Destaques indisponíveis")
                color: Theme.colors.onSurfaceVariant
            }

            BusyIndicator {
                objectName: "starred-messages-loading"
                anchors.centerIn: parent
                visible: page.model.body === StarredMessagesPageModel.Spinner
                running: visible
            }

            Label {
                objectName: "starred-messages-failure"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 32)
                visible: page.model.body === StarredMessagesPageModel.Failure
                text: page.model.failureText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: Theme.colors.error
            }

            Label {
                objectName: "starred-messages-empty"
                anchors.centerIn: parent
                visible: page.model.body === StarredMessagesPageModel.Empty
                text: qsTr("Nenhuma mensagem destacada")
                color: Theme.colors.onSurfaceVariant
            }

            ListView {
                id: list
                objectName: "starred-messages-list"
                anchors.fill: parent
                visible: page.showsList
                clip: true
                model: page.model.rows

                delegate: ItemDelegate {
                    id: row
                    required property string messageId
                    required property string content
                    required property string sender
                    required property string time

                    objectName: "starred-message-" + messageId
                    width: ListView.view.width
                    onClicked: page.model.choose(row.messageId) // qmllint disable unqualified

                    contentItem: RowLayout {
                        spacing: 12

                        Label {
                            text: "\u2605"
                            color: Theme.colors.primary
                            font.pixelSize: 18
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                Layout.fillWidth: true
                                text: row.content
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                color: Theme.colors.onSurface
                            }
                            Label {
                                Layout.fillWidth: true
                                visible: row.sender !== ""
                                text: row.sender
                                elide: Text.ElideRight
                                color: Theme.colors.onSurfaceVariant
                                font.pixelSize: 12
                            }
                        }
                        Label {
                            text: row.time
                            color: Theme.colors.onSurfaceVariant
                            font.pixelSize: 12
                        }
                    }
                }

                footer: ItemDelegate {
                    objectName: "starred-messages-extra-row"
                    // qmllint disable unqualified
                    width: list.width
                    visible: page.model.extraRow !== StarredMessagesPageModel.None
                    height: visible ? implicitHeight : 0
                    onClicked: page.model.activateExtraRow()
                    // qmllint enable unqualified

                    contentItem: RowLayout {
                        spacing: 12
                        Label {
                            // qmllint disable unqualified
                            text: page.model.extraRow === StarredMessagesPageModel.Reload ? "\u21BB" : "\u27F2"
                            // qmllint enable unqualified
                            color: Theme.colors.primary
                            font.pixelSize: 18
                        }
                        Label {
                            objectName: "starred-messages-extra-label"
                            Layout.fillWidth: true
                            // qmllint disable unqualified
                            text: page.model.extraRow === StarredMessagesPageModel.Reload
                                  ? qsTr("Tentar carregar novamente") : qsTr("Carregar mensagens anteriores")
                            // qmllint enable unqualified
                            color: Theme.colors.primary
                        }
                    }
                }
            }
        }
    }
}
