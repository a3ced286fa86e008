import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core

// Stands where the signed-in home will be.
Item {
    objectName: "home-pending"

    Label {
        objectName: "home-pending-text"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 480)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: qsTr("Você entrou. A tela inicial chega em breve.")
        color: Theme.colors.onSurface
        font.family: Theme.fontFamily
        font.pixelSize: 16 * Theme.textScale
    }
}
