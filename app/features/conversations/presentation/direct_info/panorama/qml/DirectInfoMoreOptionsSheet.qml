import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// The conversation's list-state actions along the bottom of the item it is declared in. Open
// while the model says so; a row tells the model, and every other way of closing it too.
// Lines marked "qmllint disable unqualified" read this file's ids inside a delegate: the linter
// of Qt 6.4 cannot tell that it is made in this file's context.
Popup {
    id: sheet
    objectName: "direct-info-more-sheet"
    required property DirectInfoPanoramaModel panorama

    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: parent ? Math.min(640, parent.width) : 640
    height: parent ? Math.min(entries.contentHeight + sheet.topPadding + sheet.bottomPadding, parent.height) : 320
    x: parent ? (parent.width - sheet.width) / 2 : 0
    y: parent ? parent.height - sheet.height : 0
    padding: 0
    topPadding: 16
    bottomPadding: 16
    onClosed: sheet.panorama.dismissMore()
    // Followed rather than bound: closing the popup itself would break a binding of `visible`.
    function follow() {
        if (sheet.panorama.moreOpen)
            sheet.open()
        else
            sheet.close()
    }
    Component.onCompleted: sheet.follow()

    Connections {
        target: sheet.panorama
        function onMoreOpenChanged() { sheet.follow() }
    }

    background: Item {
        clip: true
        // Rounded at the top only: the lower corners reach past the bottom edge and are cut off.
        Rectangle {
            width: parent.width
            height: parent.height + 24
            radius: 24
            color: Theme.colors.surfaceContainerLow
        }
    }

    ListView {
        id: entries
        objectName: "direct-info-more-entries"
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: sheet.panorama.moreEntries
        delegate: ItemDelegate {
            id: row
            required property string entryId
            required property string caption
            required property bool entryEnabled
            required property int glyph
            required property bool destructive
            objectName: "direct-info-more-" + row.entryId
            width: ListView.view.width
            enabled: row.entryEnabled
            leftPadding: 24
            rightPadding: 24
            topPadding: 14
            bottomPadding: 14
            font.family: Theme.fontFamily
            font.pixelSize: 15 * Theme.textScale
            Accessible.role: Accessible.Button
            Accessible.name: row.caption
            onClicked: sheet.panorama.chooseMore(row.entryId) // qmllint disable unqualified
            background: Rectangle {
                color: row.down ? Theme.colors.surfaceContainerHighest
                                : row.hovered ? Theme.colors.surfaceContainer : "transparent"
            }
            contentItem: RowLayout {
                spacing: 16
                InfoGlyph {
                    implicitWidth: 22
                    implicitHeight: 22
                    kind: row.glyph
                    color: !row.enabled ? Theme.colors.outlineVariant
                                        : row.destructive ? Theme.colors.error : Theme.colors.onSurfaceVariant
                }
                Text {
                    Layout.fillWidth: true
                    text: row.caption
                    font: row.font
                    color: row.enabled ? Theme.colors.onSurface : Theme.colors.outline
                    elide: Text.ElideRight
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }
}
