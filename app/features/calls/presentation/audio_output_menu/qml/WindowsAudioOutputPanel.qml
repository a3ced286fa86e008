import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Calls

// The audio-output panel: a title bar to drag it by (or move it with the arrow keys) and the
// list of outputs. Where it stands is the view-model's placement, relative to the trigger.
Popup {
    id: panel
    objectName: "windows-audio-output-panel"

    required property WindowsAudioOutputControlModel viewModel
    property bool videoStyle: false

    signal moveRequested(real dx, real dy)
    signal keyMoveRequested(int key, KeyEvent event)
    signal dragStarted(point scenePoint)
    signal dragMoved(point scenePoint)
    signal dragEnded()

    x: panel.viewModel.placement.alignmentOffset.x
    y: panel.viewModel.placement.alignmentOffset.y
    width: panel.viewModel.placement.width
    height: Math.min(panel.implicitHeight, panel.viewModel.placement.maxHeight)
    padding: 0
    visible: panel.viewModel.menuOpen
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside | Popup.CloseOnPressOutsideParent
    onClosed: panel.viewModel.closeMenu()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        Item {
            id: handle
            objectName: "windows-audio-output-drag-handle"
            Layout.fillWidth: true
            Layout.minimumHeight: 40
            implicitHeight: 40
            focus: true
            Keys.onPressed: (event) => panel.keyMoveRequested(event.key, event)
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: panel.viewModel.texts.panelTitle
            }
        }
    }
}
