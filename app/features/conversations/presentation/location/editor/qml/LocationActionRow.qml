import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core

// One row of the location editor's lists: a round mark, a title and a subtitle; the whole row is
// the button.
Button {
    id: row

    property string title: ""
    property string subtitle: ""
    // "point", "live" or "place": which mark the row carries.
    property string kind: "point"

    readonly property color markColor: row.enabled ? Theme.colors.primary : Theme.colors.onSurfaceVariant

    padding: 8
    Accessible.name: row.subtitle !== "" ? row.title + ", " + row.subtitle : row.title
    Accessible.role: Accessible.Button

    background: Rectangle {
        implicitHeight: 60
        radius: 12
        color: row.hovered && row.enabled ? Theme.colors.surfaceContainerHighest : "transparent"
    }

    contentItem: Item {
        implicitHeight: Math.max(44, texts.implicitHeight)

        Rectangle {
            id: mark
            width: 40
            height: 40
            radius: 20
            anchors.verticalCenter: parent.verticalCenter
            color: Theme.colors.surfaceContainerHighest

            // A pin for a point or a place; two rings for a live share.
            Rectangle {
                anchors.centerIn: parent
                visible: row.kind !== "live"
                width: row.kind === "place" ? 14 : 18
                height: width
                radius: width / 2
                color: "transparent"
                border.width: 2
                border.color: row.markColor
            }
            Rectangle {
                anchors.centerIn: parent
                width: 6
                height: 6
                radius: 3
                color: row.markColor
            }
            Rectangle {
                anchors.centerIn: parent
                visible: row.kind === "live"
                width: 24
                height: 24
                radius: 12
                color: "transparent"
                border.width: 2
                border.color: row.markColor
                opacity: 0.55
            }
            Rectangle {
                anchors.centerIn: parent
                visible: row.kind === "live"
                width: 14
                height: 14
                radius: 7
                color: "transparent"
                border.width: 2
                border.color: row.markColor
            }
        }

        Column {
            id: texts
            anchors.left: mark.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            Label {
                width: texts.width
                text: row.title
                elide: Text.ElideRight
                color: row.enabled ? Theme.colors.onSurface : Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 15 * Theme.textScale
                font.weight: Font.Medium
            }
            Label {
                width: texts.width
                visible: row.subtitle !== ""
                text: row.subtitle
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 13 * Theme.textScale
            }
        }
    }
}
