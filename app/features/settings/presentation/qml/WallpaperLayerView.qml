import QtQuick
import Trivalo.Core

// A chat wallpaper drawn in the current theme: `style` is the stored name ("image" with
// `imageFile`, a path).
ChatWallpaperLayer {
}
