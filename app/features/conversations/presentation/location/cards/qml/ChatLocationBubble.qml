import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Conversations

// The card of a shared point or live share: the preview area on top (the drawn cover with its
// pin and chip, the tile map, or the server's static image) and the texts below. What the area
// may show and load is the model's; this file lays it out and reports taps.
Item {
    id: bubble

    property string title: ""
    property string subtitle: ""
    // The live share's status line; "" for none.
    property string status: ""
    property string openLabel: ""
    // The point's message text ("geo:…"), or "" for none.
    property string pointContent: ""
    property bool ended: false
    // The map may be shown without a tap here.
    property bool revealed: false
    property bool retained: false
    property bool mine: false
    // Whether the card opens a page (openRequested) and asks to reveal (revealRequested).
    property bool openable: false
    property bool revealable: false

    signal openRequested()
    signal revealRequested()

    implicitWidth: 330
    implicitHeight: preview.height + header.height

    ChatLocationBubbleModel {
        id: card
        pointContent: bubble.pointContent
        ended: bubble.ended
        retained: bubble.retained
        mine: bubble.mine
        revealed: bubble.revealed
        openable: bubble.openable
        revealable: bubble.revealable
        dark: Theme.dark
        onOpenRequested: bubble.openRequested()
        onRevealRequested: bubble.revealRequested()
    }

    Item {
        id: preview
        objectName: "location-preview"
        width: bubble.width
        height: Math.round(width / 2.5)

        readonly property bool showsCover: !card.showTileMap && !card.showImage

        Loader {
            id: tileMap
            anchors.fill: parent
            active: card.showTileMap
            sourceComponent: ChatPointMap {
                objectName: "location-tile-map"
                pointContent: bubble.pointContent // qmllint disable unqualified
                revision: 0
                mapEnabled: true
                preview: true
                pickable: false
            }
        }

        LocationCardArt {
            objectName: card.showImage ? "location-preview-image" : "location-cover"
            anchors.fill: parent
            visible: !card.showTileMap
            radius: 13
            image: card.image
        }

        LocationPreviewPin {
            anchors.centerIn: parent
            visible: !card.showTileMap
            off: bubble.ended && preview.showsCover
            pinColor: bubble.ended && preview.showsCover ? Theme.colors.onSurfaceVariant : Theme.colors.primary
        }

        // The cover's tap: reveal, retry, load the image, or the details page.
        MouseArea {
            objectName: "location-cover-tap"
            anchors.fill: parent
            visible: preview.showsCover
            enabled: card.coverTappable
            cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
            Accessible.role: Accessible.Button
            Accessible.name: card.mayLoad ? card.coverLabel : bubble.title
            Accessible.onPressAction: card.tapCover()
            // A keyboard user presses it as a button.
            activeFocusOnTab: enabled
            Keys.onSpacePressed: card.tapCover()
            Keys.onReturnPressed: card.tapCover()
            onClicked: card.tapCover()
        }

        Rectangle {
            objectName: "location-cover-label"
            visible: preview.showsCover && card.mayLoad
            x: 8
            y: parent.height - height - 8
            width: Math.min(chip.implicitWidth + 16, parent.width - 16 - (openButton.visible ? 42 : 0))
            height: chip.implicitHeight + 8
            radius: 8
            color: "#EF132026"

            Label {
                id: chip
                anchors.centerIn: parent
                width: parent.width - 16
                text: card.coverLabel
                elide: Text.ElideRight
                maximumLineCount: 1
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 11 * Theme.textScale
            }
        }

        // Over the map or the image, the whole area opens the page but its bottom strip, which
        // keeps the map's attribution link within reach.
        MouseArea {
            objectName: "location-preview-open"
            x: 0
            y: 0
            width: parent.width
            height: Math.max(0, parent.height - 23)
            visible: !preview.showsCover && bubble.openable
            cursorShape: Qt.PointingHandCursor
            Accessible.role: Accessible.Button
            Accessible.name: bubble.openLabel
            Accessible.onPressAction: bubble.openRequested()
            activeFocusOnTab: enabled && visible
            Keys.onSpacePressed: bubble.openRequested()
            Keys.onReturnPressed: bubble.openRequested()
            onClicked: bubble.openRequested()
        }

        AbstractButton {
            id: openButton
            objectName: "location-open"
            visible: bubble.openable
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 3
            implicitWidth: 36
            implicitHeight: 36
            hoverEnabled: true
            Accessible.role: Accessible.Button
            Accessible.name: bubble.openLabel
            ToolTip.visible: hovered && bubble.openLabel !== ""
            ToolTip.text: bubble.openLabel
            Keys.onSpacePressed: bubble.openRequested()
            Keys.onReturnPressed: bubble.openRequested()
            background: Rectangle {
                radius: 9
                color: "#E3162024"
            }
            contentItem: Item {
                LocationCardGlyph {
                    anchors.centerIn: parent
                    width: 17
                    height: 17
                    kind: LocationCardGlyph.OpenInFull
                    color: "white"
                }
            }
            onClicked: bubble.openRequested()
        }
    }

    // The header: the pin, the title and subtitle, and for a live share its status, beside the
    // title when the header is wide enough for the text size, else below it.
    Item {
        id: header
        objectName: "location-header"
        y: preview.height
        width: bubble.width
        height: body.implicitHeight + 20

        readonly property bool hasStatus: bubble.status !== ""
        readonly property bool beside: card.statusBesideTitle(width, Theme.textScale)
        readonly property color statusColor: bubble.ended ? Theme.colors.onSurfaceVariant : Theme.colors.primary

        Item {
            id: body
            x: 12
            y: 10
            width: parent.width - 24
            implicitHeight: header.hasStatus && !header.beside ? titleBlock.implicitHeight + 6 + statusBlock.implicitHeight
                                                               : Math.max(titleBlock.implicitHeight,
                                                                          header.hasStatus ? statusBlock.implicitHeight : 0)

            Row {
                id: titleBlock
                spacing: 6
                width: header.hasStatus && header.beside ? body.width - statusBlock.width - 17 : body.width

                LocationCardGlyph {
                    width: 19
                    height: 19
                    kind: LocationCardGlyph.Place
                    color: Theme.colors.primary
                }
                Column {
                    width: parent.width - 25
                    spacing: 2
                    Label {
                        objectName: "location-title"
                        width: parent.width
                        text: bubble.title
                        elide: Text.ElideRight
                        color: Theme.colors.onSurface
                        font.family: Theme.fontFamily
                        font.pixelSize: 14 * Theme.textScale
                        font.weight: Font.Bold
                    }
                    Label {
                        objectName: "location-subtitle"
                        width: parent.width
                        visible: bubble.subtitle !== ""
                        text: bubble.subtitle
                        elide: Text.ElideRight
                        color: Theme.colors.onSurfaceVariant
                        font.family: Theme.fontFamily
                        font.pixelSize: 12 * Theme.textScale
                    }
                }
            }

            Rectangle {
                visible: header.hasStatus && header.beside
                x: statusBlock.x - 9
                anchors.verticalCenter: titleBlock.verticalCenter
                width: 1
                height: 26
                color: Theme.colors.outlineVariant
            }

            Column {
                id: statusBlock
                objectName: "location-status"
                visible: header.hasStatus
                x: header.beside ? body.width - width : 25
                y: header.beside ? 0 : titleBlock.implicitHeight + 6
                width: header.beside ? Math.min(150, body.width * 0.45) : body.width - 25
                spacing: 2
                Row {
                    spacing: 4
                    LocationCardGlyph {
                        width: 16
                        height: 16
                        kind: bubble.ended ? LocationCardGlyph.TimerOff : LocationCardGlyph.Signal
                        color: header.statusColor
                    }
                    Label {
                        // "Tempo real" has no English form.
                        text: bubble.ended ? qsTr("Encerrada") : "Tempo real"
                        color: header.statusColor
                        font.family: Theme.fontFamily
                        font.pixelSize: 12 * Theme.textScale
                        font.weight: Font.Bold
                    }
                }
                Label {
                    width: parent.width
                    text: bubble.status
                    elide: Text.ElideRight
                    color: Theme.colors.onSurfaceVariant
                    font.family: Theme.fontFamily
                    font.pixelSize: 12 * Theme.textScale
                }
            }
        }

        MouseArea {
            anchors.fill: parent
            enabled: bubble.openable
            z: -1
            Accessible.role: Accessible.Button
            Accessible.name: bubble.title + ", " + bubble.subtitle
            Accessible.onPressAction: bubble.openRequested()
            activeFocusOnTab: enabled && visible
            Keys.onSpacePressed: bubble.openRequested()
            Keys.onReturnPressed: bubble.openRequested()
            onClicked: bubble.openRequested()
        }
    }
}
