import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Trivalo.Core
import Trivalo.Conversations

// One file of a received message, drawn from its tile's roles: an image or sticker box, or a
// file row. Every decision is the tiles model's; taps go to `owner`.
// The two forms read this file's ids from inside their components: Qt 6.4's qmllint cannot tell
// that they are made in this file's context.
// qmllint disable unqualified
Item {
    id: tile

    required property string attachmentId
    required property int tileKind
    required property int status
    required property string tileKey
    required property string tileLabel
    required property bool tappable
    required property string imageUrl
    required property string buttonKey
    required property int buttonIcon
    required property string buttonText
    required property string buttonTooltip
    required property string buttonLabel
    required property string title
    required property string subtitle
    required property bool voiceNote
    required property bool documentKind
    required property int icon
    required property bool broken

    property RemoteMessageAttachments owner: null
    property color ink: Theme.colors.onSurface
    property color muted: Theme.colors.onSurfaceVariant
    property real maximumWidth: 260

    // The tiles model's kinds and statuses.
    readonly property bool sticker: tileKind === 1
    readonly property bool document: tileKind === 2
    readonly property bool downloading: status === 1
    readonly property bool available: status === 2
    readonly property real windowWidth: Window.width > 0 ? Window.width : 1024
    // A document on a narrow window with ordinary text sizes takes the tighter row.
    readonly property bool compact: documentKind && windowWidth < 600 && 14 * Theme.textScale < 21
    // A voice note on a very narrow window or with large text puts its buttons on a line of their own.
    readonly property bool stacked: voiceNote && (windowWidth <= 360 || 14 * Theme.textScale >= 20)

    implicitWidth: body.implicitWidth
    implicitHeight: body.implicitHeight

    function press() {
        if (tile.owner !== null)
            tile.owner.press(tile.attachmentId)
    }

    Loader {
        id: body
        sourceComponent: tile.document ? documentTile : imageTile
    }

    Component {
        id: imageTile

        Rectangle {
            id: box
            objectName: tile.tileKey
            width: tile.sticker ? 132 : Math.min(180, 220, tile.maximumWidth)
            height: tile.sticker ? 132 : 128
            radius: 10
            color: tile.sticker ? "transparent" : Theme.colors.surfaceContainerHighest
            clip: true
            Accessible.role: tile.tappable ? Accessible.Button : Accessible.Graphic
            Accessible.name: tile.tileLabel
            Accessible.onPressAction: if (tile.tappable) tile.press()
            // A keyboard user opens the preview as with a button.
            activeFocusOnTab: tile.tappable
            Keys.onSpacePressed: if (tile.tappable) tile.press()
            Keys.onReturnPressed: if (tile.tappable) tile.press()
            border.width: activeFocus ? 2 : 0
            border.color: Theme.colors.primary

            Image {
                id: picture
                objectName: "attachment-image-file-" + tile.attachmentId
                anchors.fill: parent
                visible: tile.available && !tile.broken
                source: tile.available ? tile.imageUrl : ""
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                sourceSize.width: 440
                sourceSize.height: 320
            }
            AttachmentTileGlyph {
                anchors.centerIn: parent
                width: 44
                height: 44
                visible: tile.status === 0 || (tile.available && tile.broken)
                kind: tile.available ? AttachmentTileGlyph.BrokenImage : AttachmentTileGlyph.Image
                color: tile.muted
            }
            BusyIndicator {
                anchors.centerIn: parent
                width: 36
                height: 36
                visible: tile.downloading
                running: visible
            }
            AttachmentTileButton {
                anchors.centerIn: parent
                key: tile.buttonKey
                glyph: tile.buttonIcon
                caption: tile.buttonText
                tooltip: tile.buttonTooltip
                label: tile.buttonLabel
                onClicked: tile.press()
            }
            TapHandler {
                enabled: tile.tappable
                onTapped: tile.press()
            }
        }
    }

    Component {
        id: documentTile

        Item {
            id: row
            objectName: tile.tileKey
            readonly property real widest: Math.min(tile.compact ? 218 : 260, tile.maximumWidth)
            readonly property real gap: tile.compact ? 6 : 8
            readonly property real controlSide: 36
            // What the texts may take beside the icon and the button.
            readonly property real buttonsWidth: controlSide + (saver.visible ? saver.implicitWidth : 0)
            readonly property real textRoom: widest - lead.width - (tile.stacked ? 2 : 3) * gap - (tile.stacked ? 0 : buttonsWidth)
            implicitWidth: Math.max(texts.width + lead.width + (tile.stacked ? 2 : 3) * gap + (tile.stacked ? 0 : buttonsWidth),
                                    tile.stacked ? buttonsWidth + 2 * gap : 0)
            implicitHeight: (tile.stacked ? texts.implicitHeight + controlSide : Math.max(texts.implicitHeight, controlSide))
                            + 2 * (tile.compact ? 3 : 8)
            Accessible.role: Accessible.Grouping
            Accessible.name: tile.tileLabel

            AttachmentTileGlyph {
                id: lead
                x: row.gap
                y: tile.compact ? 3 : 8
                width: 28
                height: 28
                kind: tile.icon
                color: tile.ink
            }
            Column {
                id: texts
                x: lead.x + lead.width + row.gap
                y: lead.y
                width: Math.min(Math.max(titleText.implicitWidth, subtitleText.implicitWidth), row.textRoom)
                spacing: 2
                Label {
                    id: titleText
                    width: parent.width
                    text: tile.title
                    color: tile.ink
                    wrapMode: Text.Wrap
                    maximumLineCount: tile.voiceNote ? 1000 : 2
                    elide: Text.ElideRight
                    font.family: Theme.fontFamily
                    font.pixelSize: 14 * Theme.textScale
                }
                Label {
                    id: subtitleText
                    width: parent.width
                    text: tile.subtitle
                    color: tile.muted
                    elide: Text.ElideRight
                    font.family: Theme.fontFamily
                    font.pixelSize: (tile.compact ? 11 : 12) * Theme.textScale
                }
            }
            // A downloaded video saves into the user's pictures from here.
            AttachmentSaveButton {
                id: saver
                x: control.x - width
                y: control.y + (control.height - height) / 2
                button: tile.available && tile.owner !== null ? tile.owner.saveButton(tile.attachmentId) : null
            }
            Item {
                id: control
                width: row.controlSide
                height: row.controlSide
                x: row.width - width - row.gap
                y: tile.stacked ? texts.y + texts.implicitHeight : (row.height - height) / 2

                BusyIndicator {
                    anchors.centerIn: parent
                    width: 20
                    height: 20
                    padding: 0
                    visible: tile.downloading
                    running: visible
                }
                AttachmentTileButton {
                    anchors.centerIn: parent
                    small: true
                    key: tile.buttonKey
                    glyph: tile.buttonIcon
                    tooltip: tile.buttonTooltip
                    label: tile.buttonLabel
                    onClicked: tile.press()
                }
            }
        }
    }
}
