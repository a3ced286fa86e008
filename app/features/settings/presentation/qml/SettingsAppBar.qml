import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core

// The bar at the top of a settings page: a back button, then the brand mark and a title, or a
// title alone. Colours come from the page's scheme.
Rectangle {
    id: bar
    property string title: ""
    property bool brand: false
    property color background: Theme.colors.surface
    property color foreground: Theme.colors.onSurface
    property color primary: Theme.colors.primary
    property bool neonLayout: Theme.layoutId === "neon"
    signal back()

    implicitHeight: 56
    color: bar.background

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 16
        spacing: 8

        ToolButton {
            objectName: "settings-back-button"
            implicitWidth: 48
            implicitHeight: 48
            Accessible.name: qsTr("Voltar")
            onClicked: bar.back()
            contentItem: TrivaloIcon {
                kind: TrivaloIcon.ArrowBack
                size: 24
                color: bar.foreground
            }
            background: Item {}
        }
        TrivaloBrandMark {
            id: mark
            visible: bar.brand
            size: 28
            implicitWidth: 28
            implicitHeight: 28
            neonLayout: bar.neonLayout
            primaryColor: bar.primary
        }
        // Set through a Binding: as a plain assignment its name reads as a handler.
        Binding {
            target: mark
            property: "onSurfaceColor"
            value: bar.foreground
        }
        Label {
            Layout.fillWidth: true
            text: bar.title
            elide: Text.ElideRight
            maximumLineCount: 1
            color: bar.foreground
            font.family: Theme.fontFamily
            font.pixelSize: 18 * Theme.textScale
            font.weight: Font.DemiBold
            font.letterSpacing: -0.2
        }
    }
}
