import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Avatars

// A person the page offers: avatar, name on one line and an optional subtitle.
ItemDelegate {
    id: row
    required property string name
    required property string subtitle
    required property string avatarUrl
    property real avatarRadius: 25
    property real minimumHeight: 70
    property bool showsSubtitle: true

    topPadding: 6
    bottomPadding: 6
    implicitHeight: Math.max(row.minimumHeight, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 16
    rightPadding: 16
    Accessible.name: row.name
    background: Rectangle {
        color: row.down ? Theme.colors.surfaceContainerHighest : "transparent"
    }
    contentItem: RowLayout {
        spacing: 16
        // A size of its own from the start: the avatar's inner texts must not follow the row's
        // layout passes.
        Item {
            implicitWidth: row.avatarRadius * 2
            implicitHeight: row.avatarRadius * 2
            AuthenticatedAvatar {
                width: row.avatarRadius * 2
                height: row.avatarRadius * 2
                radius: row.avatarRadius
                avatarUrl: row.avatarUrl
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: row.name
                maximumLineCount: 1
                elide: Text.ElideRight
                color: row.enabled ? Theme.colors.onSurface : Theme.colors.outline
                font.family: Theme.fontFamily
                font.pixelSize: 16 * Theme.textScale
            }
            Label {
                Layout.fillWidth: true
                visible: row.showsSubtitle && row.subtitle.length > 0
                text: row.subtitle
                elide: Text.ElideRight
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 13 * Theme.textScale
            }
        }
    }
}
