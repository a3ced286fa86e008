import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Auth

// The full-window device-link sign-in. Every decision lives in the WindowsLinkLogin it shows
// and in DeviceLinkLayout; this file only lays out.
// Lines marked "qmllint disable unqualified" read this file's ids inside an inline component or
// delegate: Qt 6.4's qmllint cannot tell that it is made in this file's context.
Rectangle {
    id: panel
    objectName: "windows-link-screen"

    // The link, its shown-until time, the message and renew (the retry action).
    property WindowsLinkLogin login: null
    readonly property windowsLinkPanelLayout layout: DeviceLinkLayout.panel(width, Theme.textScale)
    readonly property color accent: DeviceLinkLayout.readableAccent(Theme.colors.primary, Theme.colors.onPrimaryContainer,
                                                                   Theme.colors.onPrimary, Theme.colors.surface)

    color: Theme.colors.surface

    EdgeLight {
        anchors.fill: parent
        color: Theme.colors.primary
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, content.implicitHeight + 2 * panel.layout.padding)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Item {
            width: scroller.width
            height: scroller.contentHeight

            GridLayout {
                id: content
                width: Math.min(parent.width - 2 * panel.layout.padding, panel.layout.maxContentWidth)
                anchors.horizontalCenter: parent.horizontalCenter
                y: Math.max(panel.layout.padding, (parent.height - implicitHeight) / 2)
                flow: panel.layout.wide ? GridLayout.LeftToRight : GridLayout.TopToBottom
                columns: panel.layout.wide ? 2 : 1
                columnSpacing: panel.layout.gap
                rowSpacing: panel.layout.gap

                // Brand column (wide) or compact brand row (narrow).
                ColumnLayout {
                    objectName: "windows-link-brand"
                    visible: panel.layout.wide
                    Layout.fillWidth: true
                    Layout.preferredWidth: 29
                    Layout.alignment: Qt.AlignVCenter
                    spacing: 14

                    TrivaloBrandMark { size: 66; color: panel.accent; Layout.preferredWidth: 66; Layout.preferredHeight: 66 }
                    Label {
                        text: "Trivalo"
                        color: Theme.colors.onSurface
                        font.family: Theme.fontFamily
                        font.pixelSize: 44 * Theme.textScale
                        font.weight: Font.ExtraBold
                    }
                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        text: qsTr("Suas conversas em todos os seus dispositivos.")
                        color: Theme.colors.onSurfaceVariant
                        font.family: Theme.fontFamily
                        font.pixelSize: 18 * Theme.textScale
                    }
                    Repeater {
                        model: [
                            { icon: TrivaloIcon.Conversations, title: qsTr("Conversas sincronizadas"), text: qsTr("Continue sua conversa no computador.") },
                            { icon: TrivaloIcon.Phone, title: qsTr("Acesso pelo celular"), text: qsTr("Você autoriza a conexão com o QR.") },
                            { icon: TrivaloIcon.Settings, title: qsTr("Controle dos aparelhos"), text: qsTr("Veja e encerre sessões pelo celular.") }
                        ]
                        delegate: RowLayout {
                            id: feature
                            required property var modelData
                            Layout.fillWidth: true
                            spacing: 12
                            TrivaloIcon { kind: feature.modelData.icon; size: 24; color: panel.accent; Layout.alignment: Qt.AlignTop } // qmllint disable unqualified
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Label {
                                    text: feature.modelData.title
                                    color: Theme.colors.onSurface
                                    font.family: Theme.fontFamily
                                    font.bold: true
                                    font.pixelSize: 15 * Theme.textScale
                                }
                                Label {
                                    Layout.fillWidth: true
                                    wrapMode: Text.WordWrap
                                    text: feature.modelData.text
                                    color: Theme.colors.onSurfaceVariant
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 14 * Theme.textScale
                                }
                            }
                        }
                    }
                }

                RowLayout {
                    objectName: "windows-link-compact-brand"
                    visible: !panel.layout.wide
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 10
                    TrivaloBrandMark { size: 30; color: panel.accent; Layout.preferredWidth: 30; Layout.preferredHeight: 30 }
                    Label {
                        text: "Trivalo"
                        color: Theme.colors.onSurface
                        font.family: Theme.fontFamily
                        font.bold: true
                        font.pixelSize: 22 * Theme.textScale
                    }
                }

                PairingCard {
                    login: panel.login
                    Layout.fillWidth: true
                    Layout.preferredWidth: 65
                }
            }
        }
    }
}
