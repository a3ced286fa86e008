import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Localization
import Trivalo.Theme

// A location the router does not know.
Item {
    objectName: "route-not-found"

    Label {
        anchors.centerIn: parent
        text: UiText.ptEn("Página não encontrada.", "Page not found.")
        color: Theme.colors.onSurface
        font.family: Theme.fontFamily
        font.pixelSize: 16 * Theme.textScale
    }
}
