import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// The voice-note composer in place of the composer bar: the armed strip with its press pad, or
// the panel of a take (discard, preview, status, stop, send). The composer decides every phase.
Item {
    id: panel
    required property VoiceNoteComposer composer

    objectName: "voice-note-composer"
    visible: panel.composer.armedShown || panel.composer.panelShown
    implicitWidth: 320
    implicitHeight: 72

    Connections {
        target: panel.composer
        function onFocusReleaseRequested() {
            if (panel.Window.activeFocusItem) panel.Window.activeFocusItem.focus = false
        }
    }

    // armed: back to the message, and the pad
    Rectangle {
        objectName: "voice-note-armed"
        anchors.fill: parent
        anchors.margins: 8
        visible: panel.composer.armedShown
        radius: 20
        color: Theme.colors.surfaceContainerHigh

        RowLayout {
            anchors.fill: parent
            spacing: 0

            ChatComposerButton {
                objectName: "voice-note-close-armed"
                Layout.preferredWidth: 48
                Layout.preferredHeight: 48
                tooltip: qsTr("Voltar à mensagem")
                glyphSize: 22
                contentItem: Item {
                    TrivaloIcon {
                        anchors.centerIn: parent
                        kind: TrivaloIcon.Close
                        size: 22
                        color: Theme.colors.onSurfaceVariant
                    }
                }
                onClicked: panel.composer.closeArmed()
            }
            Item {
                id: pad
                objectName: "voice-note-press-pad"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Segure para gravar")
                Accessible.onPressAction: panel.composer.start()

                Row {
                    anchors.centerIn: parent
                    spacing: 10
                    ChatComposerGlyph {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 22
                        height: 22
                        kind: ChatComposerGlyph.Microphone
                        color: Theme.colors.primary
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        Label {
                            text: qsTr("Segure para gravar")
                            color: Theme.colors.onSurface
                            font.weight: Font.DemiBold
                        }
                        Label {
                            text: qsTr("Ou toque para gravar com as mãos livres.")
                            color: Theme.colors.onSurfaceVariant
                            font.pixelSize: 12
                        }
                    }
                }
                TapHandler {
                    objectName: "voice-note-press-handler"
                    onTapped: panel.composer.start()
                    onLongPressed: {
                        const global = pad.mapToGlobal(point.position.x, point.position.y)
                        panel.composer.startHeld(point.id, global.x, global.y)
                    }
                }
            }
        }
    }

    // a take
    Rectangle {
        objectName: "voice-note-panel"
        anchors.fill: parent
        anchors.margins: 8
        visible: panel.composer.panelShown
        radius: 20
        color: Theme.colors.surfaceContainerHigh

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 4
            spacing: 4

            ChatComposerButton {
                objectName: "voice-note-discard"
                Layout.preferredWidth: 48
                Layout.preferredHeight: 48
                visible: panel.composer.discardShown
                tooltip: qsTr("Descartar gravação")
                contentItem: Item {
                    TrivaloIcon {
                        anchors.centerIn: parent
                        kind: TrivaloIcon.Trash
                        size: 22
                        color: Theme.colors.onSurfaceVariant
                    }
                }
                onClicked: panel.composer.discard()
            }
            ChatComposerButton {
                objectName: "voice-note-preview"
                Layout.preferredWidth: 48
                Layout.preferredHeight: 48
                visible: panel.composer.previewShown
                tooltip: panel.composer.playing ? qsTr("Parar prévia") : qsTr("Ouvir prévia")
                contentItem: Item {
                    ChatVoiceGlyph {
                        anchors.centerIn: parent
                        width: 22
                        height: 22
                        visible: !panel.composer.playing
                        kind: ChatVoiceGlyph.Play
                        color: Theme.colors.onSurface
                    }
                    Rectangle {
                        anchors.centerIn: parent
                        width: 14
                        height: 14
                        radius: 2
                        visible: panel.composer.playing
                        color: Theme.colors.onSurface
                    }
                }
                onClicked: panel.composer.togglePreview()
            }
            Label {
                objectName: "voice-note-status"
                Layout.fillWidth: true
                Layout.leftMargin: 8
                text: panel.composer.statusText
                color: Theme.colors.onSurface
                elide: Text.ElideRight
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            ChatComposerButton {
                objectName: "voice-note-stop"
                Layout.preferredWidth: 48
                Layout.preferredHeight: 48
                visible: panel.composer.stopShown
                tooltip: qsTr("Parar gravação")
                background: Rectangle { radius: width / 2; color: Theme.colors.primary }
                contentItem: Item {
                    Rectangle {
                        anchors.centerIn: parent
                        width: 14
                        height: 14
                        radius: 2
                        color: Theme.colors.onPrimary
                    }
                }
                onClicked: panel.composer.stop()
            }
            ChatComposerButton {
                objectName: "voice-note-send"
                Layout.preferredWidth: 48
                Layout.preferredHeight: 48
                visible: panel.composer.sendShown
                tooltip: qsTr("Enviar mensagem de voz")
                background: Rectangle { radius: width / 2; color: Theme.colors.primary }
                contentItem: Item {
                    TrivaloIcon {
                        anchors.centerIn: parent
                        kind: TrivaloIcon.Send
                        size: 22
                        color: Theme.colors.onPrimary
                    }
                }
                onClicked: panel.composer.send()
            }
        }
    }
}
