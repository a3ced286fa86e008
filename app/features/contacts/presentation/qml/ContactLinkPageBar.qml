import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core

// The bar of the pages a link opens: back and a title that wraps as far as it needs.
Rectangle {
    id: bar
    required property string title
    signal back()

    implicitHeight: Math.max(56, Math.ceil(label.implicitHeight) + 12)
    color: Theme.colors.surface

    ToolButton {
        objectName: "contact-link-back"
        x: 4
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: 48
        implicitHeight: 48
        Accessible.name: qsTr("Voltar")
        onClicked: bar.back()
        contentItem: TrivaloIcon {
            kind: TrivaloIcon.ArrowBack
            size: 24
            color: Theme.colors.onSurface
        }
        background: Item {}
    }
    Label {
        id: label
        x: 72
        width: Math.max(1, bar.width - 88)
        anchors.verticalCenter: parent.verticalCenter
        text: bar.title
        wrapMode: Text.Wrap
        color: Theme.colors.onSurface
        font.family: Theme.fontFamily
        font.pixelSize: 20 * Theme.textScale
        font.weight: Font.DemiBold
        Accessible.role: Accessible.Heading
    }
}
