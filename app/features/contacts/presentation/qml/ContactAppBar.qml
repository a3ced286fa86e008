import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Contacts

// The contact screens' top bar: back and the title.
ToolBar {
    id: bar
    required property string title
    background: Rectangle { color: Theme.colors.surfaceContainer }
    RowLayout {
        anchors.fill: parent
        spacing: 4
        ToolButton {
            id: back
            objectName: "contact-back"
            contentItem: TrivaloIcon {
                kind: TrivaloIcon.ArrowBack
                size: 22
                color: Theme.colors.onSurface
            }
            background: Rectangle {
                implicitWidth: 40
                implicitHeight: 40
                radius: 20
                color: back.down ? Theme.colors.surfaceContainerHighest : "transparent"
            }
            Accessible.name: qsTr("Voltar")
            onClicked: ContactPages.back()
        }
        Label {
            Layout.fillWidth: true
            text: bar.title
            elide: Text.ElideRight
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 20 * Theme.textScale
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }
}
