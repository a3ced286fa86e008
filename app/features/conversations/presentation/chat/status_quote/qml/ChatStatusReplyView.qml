import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Conversations

// The body of a message that answers a status story: the line saying who replied to whose story,
// then the tile standing for the story and the message's text, stacked or side by side as the
// quote's layout rules decide for the width the bubble offers.
Item {
    id: view

    property chatStatusQuote quote
    property string bodyText: ""
    property color textColor: Theme.colors.onSurface
    // The width the bubble offers its content.
    property real availableWidth: 260
    property real bodyPixelSize: 15 * Theme.textScale
    // The tile's key suffix (the message identity).
    property string identity: ""

    signal activated()

    readonly property chatStatusQuoteLayout layout: ChatStatusQuoteRules.layout(
        view.availableWidth, view.Window.window ? view.Window.window.width : 0, Theme.textScale)

    implicitWidth: Math.min(view.availableWidth,
                            Math.max(header.implicitWidth,
                                     view.layout.compact ? Math.max(tile.width, body.implicitWidth)
                                                         : tile.width + view.layout.gap + body.implicitWidth))
    implicitHeight: header.height + 7 + (view.layout.compact ? tile.height + view.layout.gap + body.height
                                                              : Math.max(tile.height, body.height))

    Row {
        id: header
        objectName: "status-reply-header-" + view.identity
        spacing: 6
        ChatVoiceGlyph {
            id: replyIcon
            kind: ChatVoiceGlyph.Reply
            width: 17
            height: 17
            color: Theme.colors.primary
        }
        Label {
            id: headerText
            // Measured on one line: a wrapping text's own implicit width moves with its width.
            width: Math.min(Math.ceil(headerNatural.implicitWidth),
                            Math.max(0, view.availableWidth - replyIcon.width - header.spacing))
            text: view.quote.headerText
            color: view.textColor
            font.family: Theme.fontFamily
            font.pixelSize: 13 * Theme.textScale
            font.weight: Font.DemiBold
            maximumLineCount: 3
            wrapMode: Text.Wrap
            elide: Text.ElideRight

            Text {
                id: headerNatural
                visible: false
                text: headerText.text
                font: headerText.font
            }
        }
    }

    Item {
        id: tile
        objectName: "status-reply-tile-" + view.identity
        y: header.height + 7
        width: view.layout.tileWidth
        height: view.layout.tileHeight

        readonly property color neutral: Qt.tint("#202527", Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g,
                                                                    Theme.colors.primary.b, 0.14))

        ChatStatusTileSurface {
            id: surface
            anchors.fill: parent
            fromColor: view.quote.neutralBackground ? tile.neutral : view.quote.backgroundFrom
            toColor: view.quote.neutralBackground ? tile.neutral : view.quote.backgroundTo
            thumbnailSource: view.quote.thumbnailSource
            outlineColor: Qt.rgba(1, 1, 1, 0.16)
        }

        Column {
            x: 8
            y: 6
            width: parent.width - 16
            height: parent.height - 12
            spacing: 2

            Row {
                id: topLine
                width: parent.width
                spacing: 4
                ChatVoiceGlyph {
                    id: topIcon
                    width: 14
                    height: 14
                    anchors.verticalCenter: parent.verticalCenter
                    color: "white"
                    kind: view.quote.kind === "photo" ? ChatVoiceGlyph.Photo
                          : view.quote.kind === "video" ? ChatVoiceGlyph.VideoCamera
                          : view.quote.kind === "voice" ? ChatVoiceGlyph.Microphone : ChatVoiceGlyph.LetterT
                }
                Label {
                    objectName: "status-reply-badge-" + view.identity
                    width: topLine.width - topIcon.width - topLine.spacing
                    text: view.quote.badge
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: 11 * Theme.textScale
                    font.weight: Font.DemiBold
                    maximumLineCount: 1
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 7
                    elide: Text.ElideRight
                    Accessible.name: view.quote.badgeAccessibleName
                }
            }

            Item {
                width: parent.width
                height: parent.height - topLine.height - parent.spacing
                Label {
                    objectName: "status-reply-centre-" + view.identity
                    anchors.centerIn: parent
                    width: parent.width
                    visible: view.quote.centreText !== ""
                    text: view.quote.centreText
                    horizontalAlignment: Text.AlignHCenter
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: 12 * Theme.textScale
                    font.weight: Font.DemiBold
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                }
                ChatVoiceGlyph {
                    anchors.centerIn: parent
                    // A thumbnail that does not decode shows the photo icon in its place.
                    visible: (view.quote.showsCentreIcon && view.quote.centreText === "") || surface.thumbnailFailed
                    width: 25
                    height: 25
                    color: Qt.rgba(1, 1, 1, 0.7)
                    kind: surface.thumbnailFailed || view.quote.kind === "photo" ? ChatVoiceGlyph.Photo
                          : view.quote.kind === "video" ? ChatVoiceGlyph.VideoCamera
                          : view.quote.kind === "voice" ? ChatVoiceGlyph.Microphone : ChatVoiceGlyph.LetterT
                }
            }
        }

        // The tap layer, only where the tile may open its story.
        MouseArea {
            objectName: "status-reply-open-" + view.identity
            anchors.fill: parent
            visible: view.quote.tappable
            enabled: view.quote.tappable
            cursorShape: Qt.PointingHandCursor
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("Abrir status citado")
            Accessible.onPressAction: view.activated()
            onClicked: view.activated()
        }
    }

    Label {
        id: body
        objectName: "status-reply-body-" + view.identity
        x: view.layout.compact ? 0 : tile.width + view.layout.gap
        y: view.layout.compact ? tile.y + tile.height + view.layout.gap : tile.y
        width: Math.min(Math.ceil(bodyNatural.implicitWidth),
                        view.layout.compact ? view.availableWidth
                                            : Math.max(0, view.availableWidth - tile.width - view.layout.gap))
        text: view.bodyText
        textFormat: Text.PlainText
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        color: view.textColor
        font.family: Theme.fontFamily
        font.pixelSize: view.bodyPixelSize

        // The body on one line per paragraph, for the same reason as the header's.
        Text {
            id: bodyNatural
            visible: false
            text: body.text
            textFormat: Text.PlainText
            font: body.font
        }
    }
}
