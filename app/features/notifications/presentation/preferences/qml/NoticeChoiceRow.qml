import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core

// A row that opens a choice (or a page outside the app): a title, the current value below it
// and a mark at the end, a forward arrow or an open-externally arrow.
ItemDelegate {
    id: row
    property string title: ""
    property string value: ""
    property bool external: false

    Layout.fillWidth: true
    implicitHeight: Math.max(56, content.implicitHeight + 16)
    leftPadding: 16
    rightPadding: 16
    Accessible.role: Accessible.Button
    Accessible.name: row.title
    Accessible.description: row.value
    Accessible.onPressAction: row.clicked()
    background: Rectangle { color: row.hovered && row.enabled ? Theme.colors.surfaceContainerHigh : "transparent" }

    contentItem: RowLayout { // qmllint disable deferred-property-id
        id: content
        spacing: 16
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: row.title
                wrapMode: Text.WordWrap
                color: Theme.colors.onSurface
                opacity: row.enabled ? 1 : 0.6
                font.family: Theme.fontFamily
                font.pixelSize: 16 * Theme.textScale
            }
            Label {
                Layout.fillWidth: true
                visible: row.value !== ""
                text: row.value
                wrapMode: Text.WordWrap
                color: Theme.colors.onSurfaceVariant
                opacity: row.enabled ? 1 : 0.6
                font.family: Theme.fontFamily
                font.pixelSize: 13 * Theme.textScale
            }
        }
        // A chevron, or an arrow leaving a box for a page outside the app.
        Canvas {
            id: mark
            implicitWidth: 24
            implicitHeight: 24
            opacity: row.enabled ? 1 : 0.45
            Accessible.ignored: true
            property color tint: Theme.colors.onSurfaceVariant
            property bool outside: row.external
            onTintChanged: mark.requestPaint()
            onOutsideChanged: mark.requestPaint()
            onPaint: {
                const g = mark.getContext("2d")
                g.reset()
                g.strokeStyle = mark.tint
                g.lineWidth = 2
                g.lineCap = "round"
                g.lineJoin = "round"
                g.beginPath()
                if (mark.outside) {
                    g.moveTo(11, 5); g.lineTo(5, 5); g.lineTo(5, 19); g.lineTo(19, 19); g.lineTo(19, 13)
                    g.moveTo(13, 5); g.lineTo(19, 5); g.lineTo(19, 11)
                    g.moveTo(19, 5); g.lineTo(11, 13)
                } else {
                    g.moveTo(9, 6); g.lineTo(15, 12); g.lineTo(9, 18)
                }
                g.stroke()
            }
        }
    }
}
