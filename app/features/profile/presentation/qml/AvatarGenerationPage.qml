import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Avatars
import Trivalo.Profile

// Describe a picture, let the server draw it, preview it and take it as the profile photo.
Page {
    id: page
    objectName: "avatar-generation-page"
    required property AvatarGenerationPageModel model

    implicitWidth: 360
    implicitHeight: 640
    background: Rectangle { color: Theme.colors.surface }

    header: ToolBar {
        background: Rectangle { color: Theme.colors.surfaceContainer }
        RowLayout {
            anchors.fill: parent
            spacing: 4
            ToolButton {
                id: back
                objectName: "avatar-generation-back"
                text: "←"
                font.pixelSize: 20
                contentItem: Label {
                    text: back.text
                    font: back.font
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: Theme.colors.onSurface
                }
                background: Rectangle {
                    implicitWidth: 40
                    implicitHeight: 40
                    radius: 20
                    color: back.down ? Theme.colors.surfaceContainerHighest : "transparent"
                }
                Accessible.name: qsTr("Voltar")
                onClicked: page.model.leave()
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("Criar imagem com IA")
                elide: Text.ElideRight
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 20 * Theme.textScale
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
    }

    Label {
        objectName: "avatar-generation-session-ended"
        visible: page.model.sessionEnded
        anchors.centerIn: parent
        text: qsTr("Sessão encerrada.")
        color: Theme.colors.onSurface
        font.family: Theme.fontFamily
        font.pixelSize: 16 * Theme.textScale
    }

    ScrollView {
        id: scroller
        visible: !page.model.sessionEnded
        anchors.fill: parent
        contentWidth: availableWidth

        Item {
            width: scroller.availableWidth
            implicitHeight: column.implicitHeight + 48

            ColumnLayout {
                id: column
                width: Math.min(520, parent.width - 48)
                x: (parent.width - width) / 2
                y: 24
                spacing: 16

                AvatarPicture {
                    objectName: "avatar-generation-preview"
                    visible: page.model.hasPreview
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 176
                    Layout.preferredHeight: 176
                    circle: true
                    image: page.model.preview
                    Accessible.role: Accessible.Graphic
                    Accessible.name: qsTr("Prévia da foto de perfil")
                }

                Label {
                    text: qsTr("Descreva sua imagem")
                    color: Theme.colors.onSurfaceVariant
                    font.family: Theme.fontFamily
                    font.pixelSize: 13 * Theme.textScale
                }
                // Two lines tall at first, growing to four, then scrolling.
                ScrollView {
                    id: fieldScroller
                    readonly property real fieldPadding: description.topPadding + description.bottomPadding
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.min(Math.max(description.contentHeight, fontMetrics.height * 2),
                                                     fontMetrics.height * 4) + fieldPadding
                    background: Rectangle {
                        radius: 4
                        color: "transparent"
                        border.width: description.activeFocus ? 2 : 1
                        border.color: description.activeFocus ? Theme.colors.primary : Theme.colors.outline
                    }
                    TextArea {
                        id: description
                        objectName: "avatar-generation-description"
                        enabled: !page.model.busy
                        wrapMode: TextEdit.Wrap
                        placeholderText: qsTr("Um farol à noite em aquarela")
                        placeholderTextColor: Theme.colors.onSurfaceVariant
                        color: Theme.colors.onSurface
                        font.family: Theme.fontFamily
                        font.pixelSize: 16 * Theme.textScale
                        text: page.model.description
                        Accessible.name: qsTr("Descreva sua imagem")
                        background: null
                        // The model keeps at most the limit; a longer text is cut back at once.
                        onTextChanged: {
                            if (text === page.model.description) return
                            page.model.description = text
                            if (text !== page.model.description) {
                                text = page.model.description
                                cursorPosition = length
                            }
                        }
                    }
                    FontMetrics {
                        id: fontMetrics
                        font: description.font
                    }
                }
                Label {
                    objectName: "avatar-generation-counter"
                    Layout.alignment: Qt.AlignRight
                    text: description.length + "/" + page.model.maxLength
                    color: Theme.colors.onSurfaceVariant
                    font.family: Theme.fontFamily
                    font.pixelSize: 12 * Theme.textScale
                }

                ProgressBar {
                    objectName: "avatar-generation-progress"
                    visible: page.model.busy
                    Layout.fillWidth: true
                    indeterminate: true
                    palette.dark: Theme.colors.primary
                    palette.midlight: Theme.colors.surfaceContainerHighest
                    Accessible.name: qsTr("Criando imagem")
                }

                Label {
                    objectName: "avatar-generation-error"
                    visible: page.model.error.length > 0
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: qsTr(page.model.error)
                    color: Theme.colors.error
                    font.family: Theme.fontFamily
                    font.pixelSize: 14 * Theme.textScale
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }

                Button {
                    id: use
                    objectName: "avatar-generation-use"
                    visible: page.model.hasPreview
                    enabled: page.model.canAccept
                    Layout.fillWidth: true
                    text: "✓  " + qsTr("Usar como foto de perfil")
                    Accessible.name: qsTr("Usar como foto de perfil")
                    contentItem: Label {
                        text: use.text
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: Theme.colors.onPrimary
                        font.family: Theme.fontFamily
                        font.pixelSize: 15 * Theme.textScale
                    }
                    background: Rectangle {
                        implicitHeight: 44
                        radius: 22
                        color: Theme.colors.primary
                        opacity: use.enabled ? 1 : 0.4
                    }
                    onClicked: page.model.accept()
                }

                Button {
                    id: generate
                    objectName: "avatar-generation-generate"
                    enabled: page.model.canGenerate
                    Layout.fillWidth: true
                    text: "✦  " + qsTr(page.model.generateLabel)
                    Accessible.name: qsTr(page.model.generateLabel)
                    contentItem: Label {
                        text: generate.text
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: Theme.colors.primary
                        opacity: generate.enabled ? 1 : 0.5
                        font.family: Theme.fontFamily
                        font.pixelSize: 15 * Theme.textScale
                    }
                    background: Rectangle {
                        implicitHeight: 44
                        radius: 22
                        color: "transparent"
                        border.width: 1
                        border.color: Theme.colors.outline
                    }
                    onClicked: {
                        generate.forceActiveFocus()
                        page.model.generate()
                    }
                }
            }
        }
    }
}
