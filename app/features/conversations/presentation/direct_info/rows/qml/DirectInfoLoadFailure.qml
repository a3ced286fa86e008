import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core

// The info page when its conversation could not be read, with a retry.
Item {
    id: failure

    signal retry()

    Button {
        objectName: "direct-info-lookup-retry"
        anchors.centerIn: parent
        text: qsTr("Tentar novamente")
        Accessible.name: text
        onClicked: failure.retry()
    }
}
