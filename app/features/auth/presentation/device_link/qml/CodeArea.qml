import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Auth

// The code square: the failure message with its retry, or the scan corners around a progress
// indicator (no link yet) or the QR code of the link's payload exactly as the server gave it.
Item {
    id: area
    property WindowsLinkLogin login: null
    property real side: 200
    property real qrSide: Math.max(1, side - 18)
    property color accent: Theme.colors.primary
    readonly property bool hasMessage: login ? login.state.hasMessage : false
    readonly property bool hasLink: login ? login.state.hasLink : false

    implicitWidth: side
    implicitHeight: hasMessage ? failure.implicitHeight : side
    Layout.preferredWidth: side
    Layout.preferredHeight: implicitHeight

    ColumnLayout {
        id: failure
        objectName: "windows-link-failure"
        visible: area.hasMessage
        width: area.side
        spacing: 12
        Accessible.role: Accessible.AlertMessage
        Accessible.name: message.text

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "\u26A0"
            color: area.accent
            font.pixelSize: 36
        }
        Label {
            id: message
            objectName: "windows-link-message"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            // The sign-in's messages are Portuguese texts of the interface table.
            text: area.login && area.hasMessage ? qsTr(area.login.state.message) : ""
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 15 * Theme.textScale
        }
        Button {
            id: retry
            objectName: "windows-link-retry"
            Layout.alignment: Qt.AlignHCenter
            flat: true
            text: qsTr("Tentar novamente")
            contentItem: Label {
                text: retry.text
                color: area.accent
                font.family: Theme.fontFamily
                font.bold: true
                font.pixelSize: 14 * Theme.textScale
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: if (area.login) area.login.renew()
        }
    }

    Item {
        anchors.fill: parent
        visible: !area.hasMessage

        ScanCorners {
            objectName: "windows-link-scan-corners"
            anchors.fill: parent
            color: Theme.colors.primary
        }
        BusyIndicator {
            objectName: "windows-link-progress"
            anchors.centerIn: parent
            visible: !area.hasLink
            running: visible
            Accessible.name: qsTr("Gerando QR de acesso")
        }
        QrCode {
            objectName: "windows-link-qr"
            anchors.centerIn: parent
            visible: area.hasLink
            width: area.qrSide
            height: area.qrSide
            cornerRadius: 10
            text: area.login && area.hasLink ? area.login.state.qrPayload : ""
            Accessible.role: Accessible.Graphic
            Accessible.name: qsTr("QR de acesso temporário a este computador")
        }
    }
}
