import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core

// What a location action row shows: its mark, title and subtitle.
Item {
    id: content

    property string title: ""
    property string subtitle: ""
    property string kind: "point"
    property color markColor: Theme.colors.primary
    property color textColor: Theme.colors.onSurface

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
            visible: content.kind !== "live"
            width: content.kind === "place" ? 14 : 18
            height: width
            radius: width / 2
            color: "transparent"
            border.width: 2
            border.color: content.markColor
        }
        Rectangle {
            anchors.centerIn: parent
            width: 6
            height: 6
            radius: 3
            color: content.markColor
        }
        Rectangle {
            anchors.centerIn: parent
            visible: content.kind === "live"
            width: 24
            height: 24
            radius: 12
            color: "transparent"
            border.width: 2
            border.color: content.markColor
            opacity: 0.55
        }
        Rectangle {
            anchors.centerIn: parent
            visible: content.kind === "live"
            width: 14
            height: 14
            radius: 7
            color: "transparent"
            border.width: 2
            border.color: content.markColor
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
            text: content.title
            elide: Text.ElideRight
            color: content.textColor
            font.family: Theme.fontFamily
            font.pixelSize: 15 * Theme.textScale
            font.weight: Font.Medium
        }
        Label {
            width: texts.width
            visible: content.subtitle !== ""
            text: content.subtitle
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: Theme.colors.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 13 * Theme.textScale
        }
    }
}
