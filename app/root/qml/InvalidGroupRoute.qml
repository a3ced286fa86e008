import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Localization
import Trivalo.Theme

// A group location without a usable conversation id.
Item {
    objectName: "invalid-group-route"

    Label {
        anchors.centerIn: parent
        text: UiText.ptEn("Grupo inválido ou indisponível.", "Group unavailable.")
        color: Theme.colors.onSurface
        font.family: Theme.fontFamily
        font.pixelSize: 16 * Theme.textScale
    }
}
