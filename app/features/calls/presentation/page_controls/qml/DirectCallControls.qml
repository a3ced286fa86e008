import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Calls

// The call page's row of controls, drawn from its model.
Item {
    id: root
    objectName: "direct-call-controls"

    required property DirectCallControlsModel controlsModel
    // Where the row sits in the window, for the audio-output menu; empty while not laid out.
    property rect callControlsBounds: Qt.rect(0, 0, 0, 0)

    visible: !root.controlsModel.none
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    Row {
        id: row
        spacing: 12
        Repeater {
            model: root.controlsModel.controls
            delegate: Button {
                id: button
                required property string key
                required property string label
                required property bool busy
                required property bool actionEnabled
                objectName: button.key
                text: button.label
                enabled: button.actionEnabled && !button.busy
                onClicked: root.controlsModel.trigger(button.key) // qmllint disable unqualified
            }
        }
    }
}
