import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core

// The bar on top of a contact page: the back button and the title, which wraps as far as it
// needs while the bar grows with it.
Rectangle {
    id: bar
    required property string title
    signal back()

    implicitHeight: Math.max(56, Math.ceil(heading.implicitHeight) + 12)
    color: Theme.colors.surface

    ToolButton {
        objectName: "contact-page-back"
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
        id: heading
        objectName: "contact-page-title"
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
        Accessible.name: text
    }
}
