import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Settings

// The account's chat wallpaper: the compact strip of the appearance page or the full gallery of
// the wallpaper page, as `gallery.compact` says. Empty (no height, nothing to tap) unless the
// account owns the local history. Layout and bindings only: the gallery decides what is shown,
// what is selected and what a tap does.
// Lines marked "qmllint disable unqualified" read this file's ids inside a delegate or an inline
// component: the linter of Qt 6.4 cannot tell that it is made in this file's context.
Item {
    id: root
    property ChatWallpaperGalleryModel gallery: null
    readonly property bool shown: gallery !== null && gallery.ownsPreference

    objectName: "chat-wallpaper-gallery"
    visible: shown
    implicitHeight: shown ? form.implicitHeight : 0

    Binding {
        target: root.gallery
        when: root.gallery !== null
        property: "availableWidth"
        value: root.width
    }
    Binding {
        target: root.gallery
        when: root.gallery !== null
        property: "textScale"
        value: Theme.textScale
    }

    Loader {
        id: form
        width: root.width
        active: root.shown
        sourceComponent: root.gallery && root.gallery.compact ? compactForm : fullForm
    }

    // The text buttons of the compact form.
    component GalleryButton: Button {
        id: button
        flat: true
        font.family: Theme.fontFamily
        font.pixelSize: 14 * Theme.textScale
        contentItem: Label {
            text: button.text
            font: button.font
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            color: button.enabled ? Theme.colors.primary : Theme.colors.outlineVariant
        }
    }

    component BusyBar: ProgressBar {
        objectName: "chat-wallpaper-busy"
        indeterminate: true
        implicitHeight: 2
        background: Rectangle { implicitHeight: 2; color: Theme.colors.surfaceContainerHighest }
        contentItem: Rectangle { implicitHeight: 2; color: Theme.colors.primary }
    }

    Component {
        id: compactForm

        ColumnLayout {
            spacing: 0

            Row {
                objectName: "chat-wallpaper-strip"
                Layout.fillWidth: true
                spacing: 8
                Repeater {
                    model: root.gallery.stripTiles // qmllint disable unqualified
                    delegate: WallpaperTile {
                        width: root.gallery.stripTileWidth // qmllint disable unqualified
                        enabled: !root.gallery.busy // qmllint disable unqualified
                        onClicked: root.gallery.choose(name) // qmllint disable unqualified
                    }
                }
            }
            Item { implicitHeight: 6 }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                GalleryButton {
                    objectName: "appearance-wallpaper-gallery"
                    Layout.fillWidth: true
                    text: qsTr("Ver galeria")
                    enabled: !root.gallery.busy // qmllint disable unqualified
                    onClicked: root.gallery.openGallery() // qmllint disable unqualified
                }
                GalleryButton {
                    objectName: "chat-wallpaper-image-picker"
                    Layout.fillWidth: true
                    text: qsTr(root.gallery.imageButtonText) // qmllint disable unqualified
                    enabled: !root.gallery.busy // qmllint disable unqualified
                    onClicked: root.gallery.choose("image") // qmllint disable unqualified
                }
            }
            BusyBar {
                Layout.fillWidth: true
                visible: root.gallery.busy // qmllint disable unqualified
            }
        }
    }

    Component {
        id: fullForm

        ColumnLayout {
            spacing: 0

            Label {
                Layout.fillWidth: true
                text: qsTr("Vale para todas as suas conversas neste aparelho.")
                wrapMode: Text.WordWrap
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 14 * Theme.textScale
            }
            Item { implicitHeight: 14 }
            Pane {
                objectName: "chat-wallpaper-preview-card"
                Layout.fillWidth: true
                padding: 1
                background: Rectangle {
                    radius: 18
                    color: Theme.colors.surfaceContainerLow
                    border.width: 1
                    border.color: Theme.colors.outlineVariant
                }
                contentItem: ColumnLayout {
                    spacing: 0
                    WallpaperPreview {
                        objectName: "chat-wallpaper-preview"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 126
                        style: root.gallery.currentStyle // qmllint disable unqualified
                        imageFile: root.gallery.currentImageFile // qmllint disable unqualified
                        clip: true
                    }
                    BusyBar {
                        Layout.fillWidth: true
                        visible: root.gallery.busy // qmllint disable unqualified
                    }
                    ItemDelegate {
                        objectName: "chat-wallpaper-image"
                        Layout.fillWidth: true
                        enabled: !root.gallery.busy // qmllint disable unqualified
                        onClicked: root.gallery.choose("image") // qmllint disable unqualified
                        Accessible.name: qsTr(root.gallery.imageButtonText) // qmllint disable unqualified
                        background: Rectangle { color: "transparent" }
                        contentItem: RowLayout {
                            spacing: 12
                            TrivaloIcon {
                                kind: TrivaloIcon.Camera
                                size: 22
                                color: Theme.colors.primary
                            }
                            Label {
                                Layout.fillWidth: true
                                text: qsTr(root.gallery.imageButtonText) // qmllint disable unqualified
                                elide: Text.ElideRight
                                color: Theme.colors.onSurface
                                font.family: Theme.fontFamily
                                font.pixelSize: 15 * Theme.textScale
                            }
                            Label {
                                text: "›"
                                color: Theme.colors.onSurfaceVariant
                                font.pixelSize: 20 * Theme.textScale
                            }
                        }
                    }
                }
            }
            Item { implicitHeight: 16 }
            Grid {
                objectName: "chat-wallpaper-grid"
                Layout.fillWidth: true
                columns: root.gallery.gridColumns // qmllint disable unqualified
                spacing: 10
                Repeater {
                    model: root.gallery.gridTiles // qmllint disable unqualified
                    delegate: WallpaperTile {
                        width: root.gallery.gridTileWidth // qmllint disable unqualified
                        enabled: !root.gallery.busy // qmllint disable unqualified
                        onClicked: root.gallery.choose(name) // qmllint disable unqualified
                    }
                }
            }
        }
    }
}
