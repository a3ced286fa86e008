import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Settings

// The settings row of voice transcripts and the sheet it opens. The model decides what both show;
// the sheet is open while the model says so, and every way of closing it answers the model.
// Lines marked "qmllint disable unqualified" read this file's ids inside a delegate: the linter
// of Qt 6.4 cannot tell that it is made in this file's context.
ItemDelegate {
    id: tile
    required property VoiceTranscriptPreferenceTileModel model

    objectName: "voice-transcript-preference-tile"
    Accessible.name: tile.model.title
    Accessible.description: tile.model.subtitle
    Accessible.onPressAction: tile.clicked()
    implicitHeight: 64
    leftPadding: 16
    rightPadding: 16
    onClicked: tile.model.tap()
    Component.onCompleted: tile.model.setShown(true)
    Component.onDestruction: tile.model.setShown(false)

    contentItem: RowLayout {
        spacing: 16
        SubtitlesGlyph {
            ink: Theme.colors.onSurfaceVariant
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: tile.model.title
                elide: Text.ElideRight
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 16 * Theme.textScale
            }
            Label {
                objectName: "voice-transcript-preference-subtitle"
                Layout.fillWidth: true
                text: tile.model.subtitle
                elide: Text.ElideRight
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 13 * Theme.textScale
            }
        }
        // The chevron: this row opens more.
        Text {
            text: "\u203A"
            color: Theme.colors.onSurfaceVariant
            font.pixelSize: 24 * Theme.textScale
        }
    }
    background: Rectangle { color: tile.hovered ? Theme.colors.surfaceContainerHigh : "transparent" }

    component SubtitlesGlyph: Rectangle {
        id: glyph
        implicitWidth: 22
        implicitHeight: 16
        radius: 3
        color: "transparent"
        border.width: 2
        border.color: glyph.ink
        property color ink
        Rectangle { x: 4; y: 6; width: 5; height: 2; color: glyph.ink }
        Rectangle { x: 11; y: 6; width: 7; height: 2; color: glyph.ink }
        Rectangle { x: 4; y: 10; width: 10; height: 2; color: glyph.ink }
    }

    // The sheet, over the whole window, made only while it is open: the window's overlay is known
    // only once the tile is shown.
    Loader {
        active: tile.model.sheetOpen
        sourceComponent: sheetComponent
    }
    Component {
        id: sheetComponent
            Popup {
                id: sheet
                objectName: "voice-transcript-mode-sheet"
                parent: T.Overlay.overlay
                modal: true
                width: Math.min(480, parent ? parent.width : 480)
                height: Math.min(sheetContent.implicitHeight, parent ? parent.height : sheetContent.implicitHeight)
                x: parent ? (parent.width - width) / 2 : 0
                y: parent ? parent.height - height : 0
                padding: 0
                onClosed: tile.model.dismiss() // qmllint disable unqualified
                Component.onCompleted: open()

                background: Item {
                    clip: true
                    Rectangle {
                        width: parent.width
                        height: parent.height + 24
                        radius: 24
                        color: Theme.colors.surfaceContainerLow
                    }
                }

                // A plain column: wrapped texts in a layout would measure themselves against the sheet's
                // height, which follows them.
                Column {
                    id: sheetContent
                    width: parent.width
                    spacing: 0
                    Item {
                        width: parent.width
                        height: 22
                        Rectangle {
                            anchors.horizontalCenter: parent.horizontalCenter
                            y: 10
                            width: 32
                            height: 4
                            radius: 2
                            color: Theme.colors.onSurfaceVariant
                            opacity: 0.4
                        }
                    }
                    Label {
                        x: 20
                        width: parent.width - 40
                        topPadding: 12
                        text: tile.model.title // qmllint disable unqualified
                        wrapMode: Text.WordWrap
                        color: Theme.colors.onSurface
                        font.family: Theme.fontFamily
                        font.pixelSize: 20 * Theme.textScale
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Label {
                        x: 20
                        width: parent.width - 40
                        topPadding: 8
                        text: tile.model.privacyText // qmllint disable unqualified
                        wrapMode: Text.WordWrap
                        color: Theme.colors.onSurfaceVariant
                        font.family: Theme.fontFamily
                        font.pixelSize: 14 * Theme.textScale
                    }
                    Label {
                        objectName: "voice-transcript-unavailable"
                        visible: !tile.model.available // qmllint disable unqualified
                        x: 20
                        width: parent.width - 40
                        topPadding: 8
                        text: tile.model.unavailableText // qmllint disable unqualified
                        wrapMode: Text.WordWrap
                        color: Theme.colors.error
                        font.family: Theme.fontFamily
                        font.pixelSize: 14 * Theme.textScale
                    }
                    Item { width: 1; height: 8 }
                    Repeater {
                        model: [
                            { "mode": "automatic", "label": tile.model.automaticLabel, "subtitle": tile.model.automaticSubtitle }, // qmllint disable unqualified
                            { "mode": "manual", "label": tile.model.manualLabel, "subtitle": "" }, // qmllint disable unqualified
                            { "mode": "never", "label": tile.model.neverLabel, "subtitle": "" } // qmllint disable unqualified
                        ]
                        delegate: ItemDelegate {
                            id: choice
                            required property var modelData
                            readonly property bool current: tile.model.mode === choice.modelData.mode // qmllint disable unqualified
                            objectName: "voice-transcript-mode-" + choice.modelData.mode
                            width: parent ? parent.width : 0
                            enabled: choice.modelData.mode !== "automatic" || tile.model.available // qmllint disable unqualified
                            leftPadding: 20
                            rightPadding: 20
                            Accessible.name: choice.modelData.label
                            Accessible.checkable: true
                            Accessible.checked: choice.current
                            Accessible.onPressAction: choice.clicked()
                            onClicked: tile.model.pick(choice.modelData.mode) // qmllint disable unqualified
                            contentItem: Item {
                                implicitHeight: Math.max(children[0].implicitHeight, 24)
                                opacity: choice.enabled ? 1 : 0.45
                                Column {
                                    width: parent.width - 34
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 2
                                    Label {
                                        width: parent.width
                                        text: choice.modelData.label
                                        color: Theme.colors.onSurface
                                        font.family: Theme.fontFamily
                                        font.pixelSize: 16 * Theme.textScale
                                    }
                                    Label {
                                        visible: choice.modelData.subtitle !== ""
                                        width: parent.width
                                        text: choice.modelData.subtitle
                                        wrapMode: Text.WordWrap
                                        color: Theme.colors.onSurfaceVariant
                                        font.family: Theme.fontFamily
                                        font.pixelSize: 13 * Theme.textScale
                                    }
                                }
                                TrivaloIcon {
                                    visible: choice.current
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    kind: TrivaloIcon.Check
                                    size: 22
                                    color: Theme.colors.primary
                                }
                            }
                            background: Rectangle {
                                color: choice.hovered ? Theme.colors.surfaceContainerHigh : "transparent"
                            }
                        }
                    }
                    Item { width: 1; height: 16 }
                }
            }
    }
}
