import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// The card above the composer when the direct connection cannot exchange messages. A peer the
// user blocked can be unblocked from here; while that runs the button gives way to a spinner.
Rectangle {
    id: notice
    objectName: "direct-connection-availability-notice"

    required property DirectConnectionAvailabilityModel model

    visible: !notice.model.available
    radius: 16
    color: Theme.colors.surfaceContainerHigh
    implicitHeight: content.implicitHeight + 24
    Accessible.role: Accessible.Grouping
    Accessible.name: notice.model.noticeTitle

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12

        ChatHeaderGlyph {
            Layout.alignment: Qt.AlignTop
            kind: notice.model.unblockOffered ? "broken-link" : "info"
            size: 22
            color: Theme.colors.onSurfaceVariant
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Label {
                objectName: "direct-connection-availability-title"
                Layout.fillWidth: true
                text: notice.model.noticeTitle
                wrapMode: Text.Wrap
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 14 * Theme.textScale
                font.weight: Font.Medium
            }
            Label {
                objectName: "direct-connection-availability-detail"
                Layout.fillWidth: true
                visible: notice.model.noticeDetail !== ""
                text: notice.model.noticeDetail
                wrapMode: Text.Wrap
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 13 * Theme.textScale
            }
        }

        Item {
            Layout.alignment: Qt.AlignVCenter | Qt.AlignRight
            visible: notice.model.unblockOffered
            implicitWidth: Math.max(unblock.implicitWidth, 24)
            implicitHeight: Math.max(unblock.implicitHeight, 24)

            Button {
                id: unblock
                objectName: "unblock-connection"
                anchors.centerIn: parent
                visible: !notice.model.unblocking
                flat: true
                text: qsTr("Desbloquear")
                font.family: Theme.fontFamily
                font.weight: Font.Medium
                contentItem: Label {
                    text: unblock.text
                    font: unblock.font
                    color: Theme.colors.primary
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    radius: 18
                    color: unblock.hovered ? Theme.colors.surfaceContainerHighest : "transparent"
                }
                onClicked: notice.model.unblock()
            }
            BusyIndicator {
                objectName: "unblock-connection-loading"
                anchors.centerIn: parent
                width: 24
                height: 24
                visible: notice.model.unblocking
                running: visible
            }
        }
    }
}
