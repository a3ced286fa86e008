import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Auth

// The pairing card: the QR code and how to read it with the phone.
// Lines marked "qmllint disable unqualified" read this file's ids inside an inline component or
// delegate: Qt 6.4's qmllint cannot tell that it is made in this file's context.
Rectangle {
    id: card
    property WindowsLinkLogin login: null
    readonly property pairingCardLayout layout: DeviceLinkLayout.card(width, Theme.textScale)
    readonly property color accent: DeviceLinkLayout.readableAccent(Theme.colors.primary, Theme.colors.onPrimaryContainer,
                                                                   Theme.colors.onPrimary, color)
    readonly property bool hasMessage: login ? login.state.hasMessage : false

    radius: 26
    color: DeviceLinkLayout.blend(Theme.colors.primary, 0.035, Theme.colors.surface)
    border.width: 1
    border.color: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.39)
    implicitHeight: body.implicitHeight + 40

    ColumnLayout {
        id: body
        x: card.layout.sidePadding + card.border.width
        y: 20
        width: card.layout.innerWidth
        spacing: 16

        Rectangle {
            Layout.preferredWidth: 52
            Layout.preferredHeight: 52
            radius: 14
            color: Theme.colors.primaryContainer
            // A desktop computer: screen and stand.
            Rectangle {
                x: 13; y: 14; width: 26; height: 17; radius: 3
                color: "transparent"
                border.width: 2
                border.color: Theme.colors.onPrimaryContainer
            }
            Rectangle { x: 24; y: 31; width: 4; height: 5; color: Theme.colors.onPrimaryContainer }
            Rectangle { x: 18; y: 36; width: 16; height: 2; radius: 1; color: Theme.colors.onPrimaryContainer }
        }

        Label {
            objectName: "windows-link-heading"
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: qsTr("Conectar este computador")
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.bold: true
            font.pixelSize: (card.layout.smallHeading ? 22 : 28) * Theme.textScale
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        ColumnLayout {
            objectName: "windows-link-phone-path"
            visible: card.layout.showPhonePath
            Layout.fillWidth: true
            spacing: 8
            Label {
                text: qsTr("No celular, siga este caminho")
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 14 * Theme.textScale
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: path.implicitHeight + 24
                radius: 22
                color: Theme.colors.surfaceContainer
                Flow {
                    id: path
                    readonly property color accent: DeviceLinkLayout.readableAccent(Theme.colors.primary, Theme.colors.onPrimaryContainer,
                                                                                   Theme.colors.onPrimary, parent.color)
                    x: 16
                    y: 12
                    width: parent.width - 32
                    spacing: 10
                    Repeater {
                        model: [qsTr("Configurações"), qsTr("Dispositivos conectados"), qsTr("Ler QR para conectar")]
                        delegate: Row {
                            id: place
                            required property string modelData
                            required property int index
                            spacing: 8
                            TrivaloIcon {
                                visible: place.index < 2
                                kind: place.index === 0 ? TrivaloIcon.Settings : TrivaloIcon.Phone
                                size: 18
                                color: path.accent // qmllint disable unqualified
                            }
                            Label {
                                visible: place.index === 2
                                text: "\u25A3"
                                color: path.accent // qmllint disable unqualified
                                font.pixelSize: 16 * Theme.textScale
                            }
                            Label {
                                text: place.modelData
                                color: Theme.colors.onSurface
                                font.family: Theme.fontFamily
                                font.pixelSize: 14 * Theme.textScale
                            }
                            Label {
                                visible: place.index < 2
                                text: "\u203A"
                                color: Theme.colors.onSurfaceVariant
                                font.pixelSize: 16 * Theme.textScale
                            }
                        }
                    }
                }
            }
        }

        GridLayout {
            Layout.fillWidth: true
            columns: card.layout.sideBySide ? 3 : 1
            columnSpacing: 0
            rowSpacing: 18

            CodeArea {
                side: card.layout.codeSide
                qrSide: card.layout.qrSide
                login: card.login
                accent: card.accent
                Layout.alignment: Qt.AlignHCenter | Qt.AlignTop
                Layout.rightMargin: card.layout.sideBySide ? card.layout.gap : 0
            }
            Rectangle {
                visible: card.layout.sideBySide
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                color: Theme.colors.outlineVariant
            }
            ColumnLayout {
                objectName: "windows-link-steps"
                Layout.fillWidth: true
                Layout.leftMargin: card.layout.sideBySide ? card.layout.inset : 0
                spacing: 10
                Label {
                    text: qsTr("Como conectar")
                    color: Theme.colors.onSurface
                    font.family: Theme.fontFamily
                    font.bold: true
                    font.pixelSize: 17 * Theme.textScale
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Repeater {
                    model: [
                        qsTr("Abra o Trivalo no celular."),
                        qsTr("Em Configurações, abra Dispositivos conectados."),
                        qsTr("Toque em Ler QR para conectar."),
                        qsTr("Escaneie o QR e toque em Autorizar acesso.")
                    ]
                    delegate: RowLayout {
                        id: step
                        required property string modelData
                        required property int index
                        Layout.fillWidth: true
                        spacing: 10
                        Rectangle {
                            Layout.preferredWidth: 24
                            Layout.preferredHeight: 24
                            Layout.alignment: Qt.AlignTop
                            radius: 8
                            color: Theme.colors.primaryContainer
                            Label {
                                anchors.centerIn: parent
                                text: step.index + 1
                                color: Theme.colors.onPrimaryContainer
                                font.bold: true
                                font.pixelSize: 13
                            }
                        }
                        Label {
                            Layout.fillWidth: true
                            wrapMode: Text.WordWrap
                            text: step.modelData
                            color: Theme.colors.onSurface
                            font.family: Theme.fontFamily
                            font.pixelSize: 14 * Theme.textScale
                        }
                    }
                }
            }
        }

        // One strip per link, so its countdown starts over with every new code.
        Repeater {
            model: card.login && card.login.state.hasLink && !card.hasMessage ? [card.login.state.qrPayload] : []
            delegate: RenewalStrip {
                Layout.fillWidth: true
                shownUntil: card.login.state.shownUntil // qmllint disable unqualified
                accent: card.accent // qmllint disable unqualified
            }
        }

        Button {
            id: helpButton
            objectName: "windows-link-help"
            flat: true
            text: "? " + qsTr("Ajuda para conectar")
            contentItem: Label {
                text: helpButton.text
                color: card.accent
                font.family: Theme.fontFamily
                font.bold: true
                font.pixelSize: 14 * Theme.textScale
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: helpDialog.open()
        }
    }

    Popup {
        id: helpDialog
        objectName: "windows-link-help-dialog"
        width: Math.max(240, Math.min(480, card.width - 24))
        x: (card.width - width) / 2
        y: 40
        modal: true
        padding: 20
        background: Rectangle {
            radius: 20
            color: Theme.colors.surfaceContainerHigh
        }
        contentItem: ColumnLayout {
            spacing: 14
            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: qsTr("Como ler o QR")
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.bold: true
                font.pixelSize: 20 * Theme.textScale
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Label {
                objectName: "windows-link-help-text"
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 14 * Theme.textScale
                text: qsTr("Entre no Trivalo pelo celular e abra Configurações → Dispositivos conectados. No cartão Trivalo para Windows, toque em Ler QR para conectar e permita o acesso à câmera. Enquadre o quadrado inteiro, confira o computador e toque em Autorizar acesso. Se o código expirar, aponte a câmera para o novo QR.")
            }
            Button {
                objectName: "windows-link-help-close"
                Layout.alignment: Qt.AlignRight
                flat: true
                text: qsTr("Entendi")
                onClicked: helpDialog.close()
            }
        }
    }
}
