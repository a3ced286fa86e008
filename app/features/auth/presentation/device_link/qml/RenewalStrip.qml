import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Auth

Rectangle {
    id: strip
    objectName: "windows-link-renewal"
    property alias shownUntil: countdown.shownUntil
    property color accent: Theme.colors.primary

    radius: 16
    color: Theme.colors.surfaceContainer
    implicitHeight: row.implicitHeight + 20

    RenewalCountdown { id: countdown }

    Flow {
        id: row
        x: 14
        y: 10
        width: parent.width - 28
        spacing: 12
        Label {
            text: "\u21BB " + qsTr("O QR é renovado a cada minuto.")
            color: Theme.colors.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 14 * Theme.textScale
        }
        Label {
            objectName: "windows-link-countdown"
            text: "\u25F7 " + countdown.text
            color: strip.accent
            font.bold: true
            font.pixelSize: 14 * Theme.textScale
            Accessible.name: qsTr("Validade do QR")
            Accessible.description: countdown.seconds + qsTr(" segundos")
        }
    }
}
