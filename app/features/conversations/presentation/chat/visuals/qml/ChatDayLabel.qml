import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core

// The day separator above the first message of a local day ("Hoje", "Ontem" or the date, already
// written for the interface language).
Item {
    id: day

    required property string text

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight + 12 + 6

    Label {
        id: label
        objectName: "chat-day-label"
        y: 12
        anchors.horizontalCenter: parent.horizontalCenter
        text: day.text
        color: Theme.colors.onSurfaceVariant
        font.family: Theme.fontFamily
        font.pixelSize: 11 * Theme.textScale
        font.weight: Font.Medium
    }
}
