import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core

// A location the router does not know.
Item {
    objectName: "route-not-found"

    Label {
        anchors.centerIn: parent
        text: qsTr("Página não encontrada.")
        color: Theme.colors.onSurface
        font.family: Theme.fontFamily
        font.pixelSize: 16 * Theme.textScale
    }
}
