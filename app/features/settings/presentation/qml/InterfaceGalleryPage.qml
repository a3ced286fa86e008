import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Settings

// The six interface layouts, each with a swatch of its chat colours; a tap opens its preview.
// Lines marked "qmllint disable unqualified" read this file's ids inside a delegate: the linter
// of Qt 6.4 cannot tell that it is made in this file's context.
Control {
    id: page
    objectName: "interface-gallery-page"
    required property InterfaceGalleryModel model

    palette.window: Theme.colors.surface
    palette.windowText: Theme.colors.onSurface
    palette.text: Theme.colors.onSurface

    background: Rectangle { color: Theme.colors.scaffoldBackground }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        SettingsAppBar {
            Layout.fillWidth: true
            title: qsTr("Temas do aplicativo")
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
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: column
                width: Math.min(680, scroller.width - 32)
                x: (scroller.width - width) / 2
                y: 16
                spacing: 8

                Label {
                    Layout.fillWidth: true
                    text: "Interfaces"
                    color: Theme.colors.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 22 * Theme.textScale
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Label {
                    Layout.fillWidth: true
                    Layout.bottomMargin: 8
                    text: qsTr("Escolha um tema para usar no aplicativo.")
                    wrapMode: Text.WordWrap
                    color: Theme.colors.onSurfaceVariant
                    font.family: Theme.fontFamily
                    font.pixelSize: 14 * Theme.textScale
                }

                Pane {
                    Layout.fillWidth: true
                    padding: 0
                    background: Rectangle {
                        radius: 16
                        color: Theme.colors.surfaceContainerLow
                        border.width: 1
                        border.color: Theme.colors.outlineVariant
                    }

                    ColumnLayout {
                        width: parent.width
                        spacing: 0

                        Repeater {
                            model: page.model.layouts
                            delegate: ColumnLayout {
                                id: entry
                                required property int index
                                required property string layoutId
                                required property string label
                                required property string subtitle
                                required property bool active
                                required property color swatchBackground
                                required property color swatchOutline
                                required property color incomingBubble
                                required property color incomingBorder
                                required property color ownBubble
                                required property color ownBorder
                                Layout.fillWidth: true
                                spacing: 0

                                // Indented so that it starts after the swatch.
                                Rectangle {
                                    visible: entry.index > 0
                                    Layout.fillWidth: true
                                    Layout.leftMargin: 78
                                    implicitHeight: 1
                                    color: Theme.colors.outlineVariant
                                }

                                ItemDelegate {
                                    id: option
                                    objectName: "interface-option-" + entry.layoutId
                                    Layout.fillWidth: true
                                    padding: 16
                                    Accessible.name: entry.label
                                    onClicked: page.model.openPreview(entry.layoutId) // qmllint disable unqualified
                                    background: Rectangle {
                                        radius: 16
                                        color: option.hovered ? Theme.colors.surfaceContainer : "transparent"
                                    }
                                    contentItem: RowLayout {
                                        spacing: 16
                                        InterfaceSwatch {
                                            background: entry.swatchBackground
                                            outline: entry.swatchOutline
                                            incomingBubble: entry.incomingBubble
                                            incomingBorder: entry.incomingBorder
                                            ownBubble: entry.ownBubble
                                            ownBorder: entry.ownBorder
                                        }
                                        ColumnLayout {
                                            Layout.fillWidth: true
                                            spacing: 2
                                            Label {
                                                Layout.fillWidth: true
                                                text: entry.label
                                                elide: Text.ElideRight
                                                color: Theme.colors.onSurface
                                                font.family: Theme.fontFamily
                                                font.pixelSize: 16 * Theme.textScale
                                            }
                                            Label {
                                                objectName: "interface-subtitle-" + entry.layoutId
                                                Layout.fillWidth: true
                                                visible: entry.subtitle !== ""
                                                text: entry.subtitle
                                                color: Theme.colors.onSurfaceVariant
                                                font.family: Theme.fontFamily
                                                font.pixelSize: 13 * Theme.textScale
                                            }
                                        }
                                        Label {
                                            objectName: entry.active ? "interface-active-mark" : ""
                                            text: entry.active ? "\u2713" : "\u203A"
                                            color: entry.active ? Theme.colors.primary : Theme.colors.onSurfaceVariant
                                            font.pixelSize: 22
                                            Accessible.ignored: true
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
