import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Settings

// One layout previewed in its own theme, app bar included, with the button that applies it or
// returns to the app default. Every colour comes from `model`, never from the app's theme.
Control {
    id: page
    objectName: "interface-preview-page"
    required property InterfacePreviewModel model
    readonly property themeColors scheme: page.model.colors

    palette.button: page.scheme.primary
    palette.buttonText: page.scheme.onPrimary
    palette.window: page.scheme.surface
    palette.windowText: page.scheme.onSurface

    background: Rectangle { color: page.scheme.scaffoldBackground }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        SettingsAppBar {
            Layout.fillWidth: true
            title: page.model.title
            background: page.model.colors.surface
            foreground: page.model.colors.onSurface
            primary: page.model.colors.primary
            neonLayout: page.model.layoutId === "neon"
            onBack: SettingsPages.close(page.model)
        }

        Flickable {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: width
            contentHeight: column.implicitHeight + 32
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            ColumnLayout {
                id: column
                width: Math.min(560, scroller.width - 32)
                x: (scroller.width - width) / 2
                y: 16
                spacing: 16

                Pane {
                    objectName: "interface-preview-card"
                    Layout.fillWidth: true
                    padding: 16
                    background: Rectangle {
                        radius: 16
                        color: page.scheme.surfaceContainerLow
                        border.width: 1
                        border.color: page.scheme.outlineVariant
                    }

                    ColumnLayout {
                        width: parent.width
                        spacing: 14

                        RowLayout {
                            spacing: 10
                            TrivaloBrandMark {
                                id: previewMark
                                size: 34
                                implicitWidth: 34
                                implicitHeight: 34
                                neonLayout: page.model.layoutId === "neon"
                                primaryColor: page.scheme.primary
                            }
                            // Set through a Binding: as a plain assignment its name reads as a handler.
                            Binding {
                                target: previewMark
                                property: "onSurfaceColor"
                                value: page.scheme.onSurface
                            }
                            Label {
                                text: "Trivalo"
                                color: page.scheme.onSurface
                                font.pixelSize: 18 * Theme.textScale
                                font.weight: Font.DemiBold
                            }
                        }

                        Rectangle {
                            objectName: "interface-preview-chat"
                            Layout.fillWidth: true
                            implicitHeight: bubbles.implicitHeight + 40
                            radius: 12
                            color: page.model.chatBackground
                            clip: true

                            Image {
                                objectName: "interface-preview-picture"
                                anchors.fill: parent
                                visible: String(page.model.picture) !== ""
                                source: page.model.picture
                                fillMode: Image.PreserveAspectCrop
                                asynchronous: false
                            }

                            ColumnLayout {
                                id: bubbles
                                anchors.fill: parent
                                anchors.margins: 20
                                spacing: 12

                                Rectangle {
                                    Layout.alignment: Qt.AlignLeft
                                    Layout.maximumWidth: parent.width * 0.8
                                    implicitWidth: incoming.implicitWidth + 28
                                    implicitHeight: incoming.implicitHeight + 18
                                    radius: 16
                                    color: page.model.incomingBubble
                                    border.width: 1
                                    border.color: page.model.incomingBorder
                                    Label {
                                        id: incoming
                                        anchors.centerIn: parent
                                        text: qsTr("Vamos conversar por aqui?")
                                        color: page.model.incomingText
                                        font.pixelSize: 15 * Theme.textScale
                                    }
                                }
                                Rectangle {
                                    Layout.alignment: Qt.AlignRight
                                    implicitWidth: own.implicitWidth + 28
                                    implicitHeight: own.implicitHeight + 18
                                    radius: 16
                                    color: page.model.ownBubble
                                    border.width: 1
                                    border.color: page.model.ownBorder
                                    Label {
                                        id: own
                                        anchors.centerIn: parent
                                        text: qsTr("Combinado!")
                                        color: page.model.ownText
                                        font.pixelSize: 15 * Theme.textScale
                                    }
                                }
                            }
                        }
                    }
                }

                Button {
                    id: previewButton
                    objectName: "interface-preview-button"
                    Layout.fillWidth: true
                    visible: page.model.button !== "none"
                    text: page.model.buttonText
                    onClicked: page.model.press()
                    contentItem: Label {
                        text: previewButton.text
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: page.scheme.onPrimary
                        font.pixelSize: 15 * Theme.textScale
                        font.weight: Font.DemiBold
                    }
                    background: Rectangle {
                        implicitHeight: 48
                        radius: 24
                        color: page.scheme.primary
                    }
                }
            }
        }
    }
}
