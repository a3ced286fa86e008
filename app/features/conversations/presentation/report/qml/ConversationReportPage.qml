import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// Reports a group or a contact: one reason, optional details, "Enviar denúncia".
Control {
    id: page
    objectName: "conversation-report-page"

    required property ConversationReportPageModel model

    palette.window: Theme.colors.surface
    palette.windowText: Theme.colors.onSurface
    palette.text: Theme.colors.onSurface
    palette.base: Theme.colors.surface
    background: Rectangle { color: Theme.colors.surface }
    Keys.onEscapePressed: page.model.back()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ToolBar {
            Layout.fillWidth: true
            topPadding: 8
            bottomPadding: 8
            leftPadding: 4
            background: Rectangle { color: Theme.colors.surfaceContainer }
            RowLayout {
                anchors.fill: parent
                ToolButton {
                    id: backButton
                    objectName: "conversation-report-back"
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
                    onClicked: page.model.back()
                }
                Label {
                    objectName: "conversation-report-title"
                    Layout.fillWidth: true
                    text: page.model.title
                    elide: Text.ElideRight
                    color: Theme.colors.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 20 * Theme.textScale
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
            }
        }

        ScrollView {
            id: scroll
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth

            ColumnLayout {
                width: Math.min(640, scroll.availableWidth - 32)
                x: (scroll.availableWidth - width) / 2
                spacing: 8

                Label {
                    Layout.fillWidth: true
                    Layout.topMargin: 16
                    text: qsTr("Por que você está denunciando?")
                    wrapMode: Text.Wrap
                    color: Theme.colors.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 16 * Theme.textScale
                    font.weight: Font.Medium
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                ButtonGroup { id: reasonGroup }
                Repeater {
                    model: page.model.reasons
                    delegate: RadioButton {
                        id: reasonButton
                        required property string modelData
                        objectName: "report-reason-" + reasonButton.modelData
                        Layout.fillWidth: true
                        ButtonGroup.group: reasonGroup // qmllint disable unqualified
                        enabled: !page.model.sending // qmllint disable unqualified
                        checked: page.model.reason === reasonButton.modelData // qmllint disable unqualified
                        text: page.model.reasonLabel(reasonButton.modelData) // qmllint disable unqualified
                        font.family: Theme.fontFamily
                        Accessible.role: Accessible.RadioButton
                        Accessible.name: text
                        onClicked: page.model.choose(reasonButton.modelData) // qmllint disable unqualified
                        contentItem: Label {
                            leftPadding: reasonButton.indicator.width + reasonButton.spacing
                            text: reasonButton.text
                            color: Theme.colors.onSurface
                            font: reasonButton.font
                            verticalAlignment: Text.AlignVCenter
                        }
                    }
                }
                TextArea {
                    id: detailsField
                    objectName: "report-details"
                    Layout.fillWidth: true
                    Layout.minimumHeight: 96
                    enabled: !page.model.sending
                    placeholderText: qsTr("Detalhes (opcional)")
                    wrapMode: TextEdit.Wrap
                    color: Theme.colors.onSurface
                    placeholderTextColor: Theme.colors.onSurfaceVariant
                    font.family: Theme.fontFamily
                    Accessible.role: Accessible.EditableText
                    Accessible.name: qsTr("Detalhes (opcional)")
                    onTextChanged: if (text !== page.model.details) page.model.setDetails(text)
                    background: Rectangle {
                        radius: 4
                        color: "transparent"
                        border.width: 1
                        border.color: Theme.colors.outline
                    }
                }
                Label {
                    objectName: "report-error"
                    Layout.fillWidth: true
                    visible: page.model.error !== ""
                    text: page.model.error
                    wrapMode: Text.Wrap
                    color: Theme.colors.error
                    font.family: Theme.fontFamily
                    font.pixelSize: 14 * Theme.textScale
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
                Button {
                    id: sendButton
                    objectName: "report-send"
                    Layout.fillWidth: true
                    Layout.bottomMargin: 16
                    enabled: page.model.canSend
                    text: qsTr("Enviar denúncia")
                    font.family: Theme.fontFamily
                    Accessible.name: text
                    onClicked: page.model.send()
                    background: Rectangle {
                        implicitHeight: 48
                        radius: Theme.usesRoundedStyle ? 24 : 6
                        color: Theme.colors.error
                        opacity: sendButton.enabled ? 1 : 0.5
                    }
                    contentItem: Item {
                        implicitHeight: 24
                        BusyIndicator {
                            anchors.centerIn: parent
                            width: 20
                            height: 20
                            visible: page.model.sending
                            running: visible
                        }
                        Label {
                            anchors.centerIn: parent
                            visible: !page.model.sending
                            text: sendButton.text
                            color: Theme.colors.onError
                            font: sendButton.font
                        }
                    }
                }
            }
        }
    }
}
