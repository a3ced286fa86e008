import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Calls

// The back button the Windows call layout shows where a call cannot be minimized.
ToolButton {
    id: button
    objectName: "windows-call-back"

    property color glyphColor: Theme.colors.onSurfaceVariant
    readonly property string tip: qsTr("Voltar")

    implicitWidth: 40
    implicitHeight: 40
    padding: 0
    display: AbstractButton.IconOnly
    Accessible.name: button.tip
    ToolTip.visible: button.hovered
    ToolTip.text: button.tip

    contentItem: Item {
        TrivaloIcon {
            anchors.centerIn: parent
            kind: TrivaloIcon.ArrowBack
            size: 22
            color: button.glyphColor
        }
    }
    background: Rectangle {
        radius: 20
        color: button.hovered ? Qt.rgba(0.5, 0.5, 0.5, 0.16) : "transparent"
    }
}
