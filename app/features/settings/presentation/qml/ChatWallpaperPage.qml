import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Settings

// The full chat wallpaper gallery on a page of its own, at most 800 wide in the middle.
Page {
    id: page
    objectName: "chat-wallpaper-page"
    required property ChatWallpaperGalleryModel gallery
    property Navigator navigator: null

    // The gallery goes with this page, after every binding that reads it.
    Component.onCompleted: gallery.belongTo(page)

    // Sized by the navigator; fixed so that the scrolling content does not size the page.
    implicitWidth: 360
    implicitHeight: 640
    background: Rectangle { color: Theme.colors.surface }

    header: ToolBar {
        background: Rectangle { color: Theme.colors.surfaceContainer }
        RowLayout {
            anchors.fill: parent
            spacing: 4
            ToolButton {
                id: back
                objectName: "chat-wallpaper-back"
                text: "←"
                font.pixelSize: 20
                contentItem: Label {
                    text: back.text
                    font: back.font
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: Theme.colors.onSurface
                }
                background: Rectangle {
                    implicitWidth: 40
                    implicitHeight: 40
                    radius: 20
                    color: back.down ? Theme.colors.surfaceContainerHighest : "transparent"
                }
                Accessible.name: qsTr("Voltar")
                onClicked: if (page.navigator) page.navigator.maybePop()
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("Papel de parede")
                elide: Text.ElideRight
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 20 * Theme.textScale
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth

        Item {
            width: scroller.availableWidth
            implicitHeight: galleryView.implicitHeight + 32

            ChatWallpaperGallery {
                id: galleryView
                gallery: page.gallery
                width: Math.min(800, parent.width - 32)
                x: (parent.width - width) / 2
                y: 16
            }
        }
    }
}
