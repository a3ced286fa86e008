import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core

// Stands where a tab's own page will be: its title in a bar, and an empty page.
Rectangle {
    id: standIn
    property string title: ""
    property bool showBack: false
    signal back()

    color: Theme.colors.surface

    RowLayout {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 56
        anchors.leftMargin: standIn.showBack ? 4 : 16
        anchors.rightMargin: 16
        spacing: 8

        ToolButton {
            objectName: "home-stand-in-back"
            visible: standIn.showBack
            implicitWidth: 48
            implicitHeight: 48
            Accessible.name: qsTr("Voltar")
            onClicked: standIn.back()
            contentItem: TrivaloIcon {
                kind: TrivaloIcon.ArrowBack
                size: 24
                color: Theme.colors.onSurface
            }
            background: Item {}
        }
        Label {
            Layout.fillWidth: true
            text: standIn.title
            elide: Text.ElideRight
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 22 * Theme.textScale
        }
    }
    Rectangle {
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        height: 1
        color: Theme.colors.outlineVariant
    }
}
