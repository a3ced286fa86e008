import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core

// Says that messages are not encrypted end to end in this version; "Entendi" closes it.
Dialog {
    id: dialog
    objectName: "direct-info-encryption-dialog"

    modal: true
    x: parent ? (parent.width - dialog.width) / 2 : 0
    y: parent ? (parent.height - dialog.height) / 2 : 0
    width: parent ? Math.min(400, parent.width - 48) : 400
    padding: 24
    title: qsTr("Criptografia")

    background: Rectangle {
        radius: 24
        color: Theme.colors.surfaceContainerHigh
    }

    header: Label {
        leftPadding: 24
        rightPadding: 24
        topPadding: 24
        text: dialog.title
        color: Theme.colors.onSurface
        font.family: Theme.fontFamily
        font.pixelSize: 22 * Theme.textScale
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    contentItem: Label {
        objectName: "direct-info-encryption-text"
        text: qsTr("A criptografia de ponta a ponta das mensagens ainda não está disponível nesta versão.")
        wrapMode: Text.Wrap
        color: Theme.colors.onSurfaceVariant
        font.family: Theme.fontFamily
        font.pixelSize: 14 * Theme.textScale
        Accessible.name: text
    }

    footer: RowLayout {
        Item { Layout.fillWidth: true }
        Button {
            id: gotIt
            objectName: "direct-info-encryption-ok"
            Layout.rightMargin: 16
            Layout.bottomMargin: 16
            flat: true
            text: qsTr("Entendi")
            font.family: Theme.fontFamily
            font.pixelSize: 14 * Theme.textScale
            Accessible.role: Accessible.Button
            Accessible.name: gotIt.text
            contentItem: Label {
                text: gotIt.text
                font: gotIt.font
                color: Theme.colors.primary
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                radius: 20
                color: gotIt.hovered ? Theme.colors.surfaceContainerHighest : "transparent"
            }
            onClicked: dialog.close()
        }
    }
}
