import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Conversations

// The info page when its conversation could not be read, with a retry.
Item {
    id: failure

    signal retry()

    implicitWidth: 320
    implicitHeight: column.implicitHeight

    Column {
        id: column
        anchors.centerIn: parent
        width: Math.min(360, failure.width - 32)
        spacing: 12

        InfoGlyph {
            objectName: "direct-info-lookup-failure-icon"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 40
            height: 40
            kind: InfoGlyph.CloudOff
            color: Theme.colors.onSurfaceVariant
        }
        Label {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("Não foi possível carregar a conversa.")
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 17 * Theme.textScale
            font.weight: Font.DemiBold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Label {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("Verifique a ligação e tente novamente.")
            color: Theme.colors.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 14 * Theme.textScale
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Button {
            id: retryButton
            objectName: "direct-info-lookup-retry"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Tentar novamente")
            Accessible.role: Accessible.Button
            Accessible.name: text
            onClicked: failure.retry()
            contentItem: Row {
                spacing: 8
                TrivaloIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    kind: TrivaloIcon.Refresh
                    size: 18
                    color: Theme.colors.onPrimary
                }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: retryButton.text
                    color: Theme.colors.onPrimary
                    font.family: Theme.fontFamily
                    font.pixelSize: 14 * Theme.textScale
                    Accessible.ignored: true
                }
            }
            background: Rectangle {
                implicitHeight: 40
                radius: 20
                color: Theme.colors.primary
            }
        }
    }
}
