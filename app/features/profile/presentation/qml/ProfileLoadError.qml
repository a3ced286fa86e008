import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core

// The load failure's message with a way to try again.
Item {
    id: body
    property string message: ""
    signal retry()

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(body.width - 48, 480)
        spacing: 12
        Label {
            objectName: "profile-load-error"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: body.message
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 16 * Theme.textScale
        }
        Button {
            objectName: "retry-profile"
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Tentar novamente")
            onClicked: body.retry()
        }
    }
}
