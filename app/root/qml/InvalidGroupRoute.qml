import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core

// A group location without a usable conversation id.
Item {
    objectName: "invalid-group-route"

    Label {
        anchors.centerIn: parent
        text: qsTr("Grupo inválido ou indisponível.")
        color: Theme.colors.onSurface
        font.family: Theme.fontFamily
        font.pixelSize: 16 * Theme.textScale
    }
}
