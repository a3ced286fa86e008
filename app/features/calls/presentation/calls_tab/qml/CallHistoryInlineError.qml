import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core

// A band in the error container colour: the message and its retry.
Rectangle {
    id: band
    property string message: ""
    property string retryLabel: ""
    signal retry()

    implicitHeight: row.implicitHeight + 16
    radius: 8
    color: Theme.colors.errorContainer

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 4
        spacing: 8
        TrivaloIcon {
            kind: TrivaloIcon.ErrorOutline
            size: 20
            color: Theme.colors.onErrorContainer
        }
        Text {
            Layout.fillWidth: true
            text: band.message
            color: Theme.colors.onErrorContainer
            font.family: Theme.fontFamily
            font.pixelSize: 14 * Theme.textScale
            wrapMode: Text.Wrap
        }
        Button {
            id: retry
            objectName: band.objectName + "-retry"
            flat: true
            text: band.retryLabel
            font.family: Theme.fontFamily
            font.weight: Font.DemiBold
            onClicked: band.retry()
            contentItem: Text {
                text: retry.text
                font: retry.font
                color: Theme.colors.onErrorContainer
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                radius: 16
                color: retry.down || retry.hovered ? Qt.alpha(Theme.colors.onErrorContainer, 0.12) : "transparent"
            }
        }
    }
}
