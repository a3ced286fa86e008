import QtQuick
import Trivalo.Core

// The chat's background: the account's wallpaper filling the whole area, the content above it
// and sizing it. With nobody signed in the page passes the theme style.
Item {
    id: backdrop

    // The wallpaper's stored style name ("theme", "plain", … or "image" with `wallpaperImageFile`).
    property string wallpaperStyle: "theme"
    property string wallpaperImageFile: ""
    default property alias content: holder.data

    objectName: "chat-backdrop"
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    ChatWallpaperLayer {
        objectName: "chat-backdrop-wallpaper"
        anchors.fill: parent
        style: backdrop.wallpaperStyle
        imageFile: backdrop.wallpaperImageFile
    }
    Item {
        id: holder
        anchors.fill: parent
    }
}
