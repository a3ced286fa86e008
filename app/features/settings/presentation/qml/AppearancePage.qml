import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Settings

// The appearance page: theme, accent colour, chat wallpaper, text size and font. Layout and
// bindings only: `model` holds what is shown and carries out every choice.
// Lines marked "qmllint disable unqualified" read this file's ids inside a delegate: the linter
// of Qt 6.4 cannot tell that it is made in this file's context.
Control {
    id: page
    objectName: "appearance-page"
    required property AppearancePageModel model

    palette.window: Theme.colors.surface
    palette.windowText: Theme.colors.onSurface
    palette.text: Theme.colors.onSurface
    palette.buttonText: Theme.colors.onSurface
    palette.base: Theme.colors.surfaceContainerLow
    palette.highlight: Theme.colors.primary
    palette.highlightedText: Theme.colors.onPrimary
    palette.toolTipBase: Theme.colors.inverseSurface
    palette.toolTipText: Theme.colors.onInverseSurface

    background: Rectangle { color: Theme.colors.scaffoldBackground }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        SettingsAppBar {
            Layout.fillWidth: true
            brand: true
            title: "Trivalo"
            onBack: SettingsPages.close(page.model)
        }

        Flickable {
            id: scroller
            objectName: "appearance-scroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: width
            contentHeight: column.implicitHeight + 32
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: column
                objectName: "appearance-column"
                width: Math.min(880, scroller.width - 32)
                x: (scroller.width - width) / 2
                y: 16
                spacing: 12

                RowLayout {
                    Layout.fillWidth: true
                    Layout.bottomMargin: 4
                    spacing: 12
                    // A brush: handle and bristles.
                    Item {
                        implicitWidth: 28
                        implicitHeight: 28
                        Accessible.ignored: true
                        Rectangle {
                            x: 14; y: 2; width: 5; height: 16; radius: 2.5
                            rotation: 35
                            color: Theme.colors.primary
                        }
                        Rectangle {
                            x: 4; y: 15; width: 11; height: 11; radius: 5.5
                            color: Theme.colors.primary
                        }
                    }
                    Label {
                        objectName: "appearance-heading"
                        Layout.fillWidth: true
                        text: qsTr("Aparência")
                        color: Theme.colors.onSurface
                        font.family: Theme.fontFamily
                        font.pixelSize: 24 * Theme.textScale
                        font.weight: Font.Bold
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                }

                AppearancePanel {
                    Layout.fillWidth: true
                    title: qsTr("Tema")

                    Flow {
                        id: cards
                        objectName: "appearance-theme-cards"
                        Layout.fillWidth: true
                        spacing: 8
                        readonly property int columns: page.model.cardColumns(width, Theme.textScale)
                        readonly property real cardWidth: (width - (columns - 1) * spacing) / columns

                        Repeater {
                            model: page.model.themeCards
                            delegate: AbstractButton {
                                id: card
                                required property string preference
                                required property string label
                                required property string accessibleName
                                required property bool selected
                                required property bool available
                                objectName: "theme-option-" + preference
                                width: cards.cardWidth // qmllint disable unqualified
                                enabled: card.available
                                padding: 8
                                Accessible.role: Accessible.Button
                                Accessible.name: card.accessibleName
                                Accessible.selectable: true
                                Accessible.selected: card.selected
                                onClicked: page.model.chooseTheme(card.preference) // qmllint disable unqualified

                                background: Rectangle {
                                    radius: 13
                                    color: card.selected ? Theme.colors.primaryContainer : Theme.colors.surface
                                    border.width: card.selected ? 2 : 1
                                    border.color: card.selected ? Theme.colors.primary : Theme.colors.outlineVariant
                                    opacity: card.enabled ? 1 : 0.6
                                }
                                contentItem: ColumnLayout {
                                    spacing: 8
                                    AppearanceSampleChat {
                                        Layout.fillWidth: true
                                        Layout.preferredHeight: width / 2.25
                                        preference: card.preference
                                        layoutId: page.model.layoutId // qmllint disable unqualified
                                        accent: page.model.accent // qmllint disable unqualified
                                        radius: 8
                                    }
                                    RowLayout {
                                        Layout.alignment: Qt.AlignHCenter
                                        spacing: 6
                                        Rectangle {
                                            objectName: "theme-selection-" + card.preference
                                            width: 18
                                            height: 18
                                            radius: 9
                                            color: card.selected ? Theme.colors.primary : "transparent"
                                            border.width: card.selected ? 0 : 2
                                            border.color: Theme.colors.onSurfaceVariant
                                            Label {
                                                anchors.centerIn: parent
                                                visible: card.selected
                                                text: "\u2713"
                                                color: Theme.colors.onPrimary
                                                font.pixelSize: 12
                                                font.bold: true
                                            }
                                        }
                                        Label {
                                            // Room for the mark beside it; a long label is cut.
                                            Layout.maximumWidth: card.availableWidth - 24
                                            text: card.label
                                            elide: Text.ElideRight
                                            color: Theme.colors.onSurface
                                            font.family: Theme.fontFamily
                                            font.pixelSize: 14 * Theme.textScale
                                            font.weight: Font.DemiBold
                                        }
                                    }
                                }
                            }
                        }
                    }

                    Label {
                        objectName: "appearance-neon-note"
                        Layout.fillWidth: true
                        visible: page.model.themeNote !== ""
                        text: page.model.themeNote
                        wrapMode: Text.WordWrap
                        color: Theme.colors.onSurfaceVariant
                        font.family: Theme.fontFamily
                        font.pixelSize: 12 * Theme.textScale
                    }
                }

                AppearancePanel {
                    Layout.fillWidth: true
                    title: qsTr("Cor principal")

                    Flow {
                        objectName: "appearance-accents"
                        Layout.fillWidth: true

                        Repeater {
                            model: page.model.accents
                            // 8 between discs, 4 between rows.
                            delegate: Item {
                                id: slot
                                required property string accent
                                required property string label
                                required property color color
                                required property color checkColor
                                required property bool selected
                                width: 58
                                height: 54

                                AbstractButton {
                                    objectName: "appearance-accent-" + slot.accent
                                    width: 50
                                    height: 50
                                    Accessible.role: Accessible.Button
                                    Accessible.name: slot.label
                                    Accessible.selectable: true
                                    Accessible.selected: slot.selected
                                    ToolTip.text: slot.label
                                    ToolTip.visible: hovered
                                    onClicked: page.model.chooseAccent(slot.accent) // qmllint disable unqualified
                                    background: Item {}
                                    contentItem: Item {
                                        Rectangle {
                                            anchors.fill: parent
                                            radius: width / 2
                                            visible: slot.selected
                                            color: "transparent"
                                            border.width: 2
                                            border.color: Theme.colors.primary
                                        }
                                        Rectangle {
                                            anchors.centerIn: parent
                                            width: 44
                                            height: 44
                                            radius: 22
                                            color: slot.color
                                            border.width: 1
                                            border.color: Qt.rgba(Theme.colors.onSurface.r, Theme.colors.onSurface.g,
                                                                  Theme.colors.onSurface.b, 0.12)
                                            Label {
                                                anchors.centerIn: parent
                                                visible: slot.selected
                                                text: "\u2713"
                                                color: slot.checkColor
                                                font.pixelSize: 20
                                                font.bold: true
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }

                AppearancePanel {
                    Layout.fillWidth: true
                    visible: page.model.showsWallpaper
                    title: qsTr("Papel de parede")

                    // The history owner's wallpaper, in its compact form: a new owner brings a
                    // new gallery.
                    Item {
                        objectName: "appearance-wallpaper-panel"
                        Layout.fillWidth: true
                        implicitHeight: wallpaper.implicitHeight

                        ChatWallpaperGallery {
                            id: wallpaper
                            width: parent.width
                            gallery: page.model.wallpaperGallery
                        }
                    }
                }

                AppearancePanel {
                    Layout.fillWidth: true
                    PickerRow {
                        objectName: "appearance-size"
                        Layout.fillWidth: true
                        glyph: "A\u2195"
                        title: qsTr("Tamanho da fonte")
                        subtitle: page.model.sizeLabel
                        onClicked: page.model.openSizeSheet()
                    }
                }

                AppearancePanel {
                    Layout.fillWidth: true
                    PickerRow {
                        objectName: "appearance-font"
                        Layout.fillWidth: true
                        glyph: "Aa"
                        title: qsTr("Selecionar fonte")
                        subtitle: page.model.fontFamily
                        subtitleFamily: page.model.fontFamily
                        onClicked: page.model.openFontSheet()
                    }
                }
            }
        }
    }

    ChoiceSheet {
        id: sizeSheet
        objectName: "appearance-size-sheet"
        title: qsTr("Tamanho da fonte")
        choices: page.model.sizes
        rowPrefix: "appearance-size-"
        maximumWidth: 540
        onChosen: (choice) => page.model.chooseSize(choice)
        onDismissed: page.model.dismissSizeSheet()
    }

    ChoiceSheet {
        id: fontSheet
        objectName: "appearance-font-sheet"
        title: qsTr("Selecionar fonte")
        choices: page.model.fonts
        rowPrefix: "appearance-font-"
        showsSample: true
        maximumWidth: 580
        heightShare: 0.78
        onChosen: (choice) => page.model.chooseFont(choice)
        onDismissed: page.model.dismissFontSheet()
    }

    Connections {
        target: page.model
        function onSizeSheetOpenChanged() {
            if (page.model.sizeSheetOpen) sizeSheet.open()
            else sizeSheet.close()
        }
        function onFontSheetOpenChanged() {
            if (page.model.fontSheetOpen) fontSheet.open()
            else fontSheet.close()
        }
    }
}
