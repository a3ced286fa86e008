import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core

// The top bar of every contact screen: back and the title, which wraps as far as it needs while
// the bar grows with it.
ToolBar {
    id: bar
    required property string title
    signal back()

    topPadding: 8
    bottomPadding: 8
    leftPadding: 4
    rightPadding: 16
    background: Rectangle { color: Theme.colors.surfaceContainer }
    RowLayout {
        anchors.fill: parent
        spacing: 4
        ToolButton {
            id: backButton
            objectName: "contact-back"
            Layout.alignment: Qt.AlignVCenter
            contentItem: TrivaloIcon {
                kind: TrivaloIcon.ArrowBack
                size: 22
                color: Theme.colors.onSurface
            }
            background: Rectangle {
                implicitWidth: 40
                implicitHeight: 40
                radius: 20
                color: backButton.down ? Theme.colors.surfaceContainerHighest : "transparent"
            }
            Accessible.name: qsTr("Voltar")
            onClicked: bar.back()
        }
        Label {
            objectName: "contact-page-title"
            Layout.fillWidth: true
            Layout.minimumHeight: 40
            verticalAlignment: Text.AlignVCenter
            text: bar.title
            wrapMode: Text.Wrap
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 20 * Theme.textScale
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }
}
