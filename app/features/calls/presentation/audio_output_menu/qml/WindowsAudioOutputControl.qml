import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Calls

// The audio-output control among an accepted call's controls: a trigger (a tile in the Windows
// call toolbar, a round button elsewhere) that opens a movable panel of the computer's audio
// outputs beside the call controls, never over them. Every rule is in the view-model; this file
// measures the window for it and lays out what it says.
Item {
    id: control
    objectName: "windows-audio-output-" + control.callId

    // The call the control belongs to: another call gets a fresh controller and a closed menu.
    required property string callId
    // The call shows its video layout: dark trigger and panel.
    property bool videoStyle: false
    // The call controls the panel must not cover. When set, its window rectangle is measured at
    // each placement (absent while it is hidden or has no size); otherwise `callControlsBounds`
    // (window coordinates) is used, absent while it has no positive width and height.
    property Item callControlsItem: null
    property rect callControlsBounds: Qt.rect(0, 0, 0, 0)
    // Makes the owned controller; null makes the real one.
    property WindowsAudioOutputControllerFactory controllerFactory: null

    readonly property bool menuOpen: viewModel.menuOpen
    readonly property bool inToolbar: false

    implicitWidth: trigger.implicitWidth
    implicitHeight: trigger.implicitHeight

    WindowsAudioOutputControlModel {
        id: viewModel
        callId: control.callId
        controllerFactory: control.controllerFactory
    }

    function controlsRect(): rect {
        const item = control.callControlsItem
        if (item === null)
            return control.callControlsBounds
        if (!item.visible || item.width <= 0 || item.height <= 0)
            return Qt.rect(0, 0, 0, 0)
        const origin = item.mapToItem(null, 0, 0)
        return Qt.rect(origin.x, origin.y, item.width, item.height)
    }
    function triggerRect(): rect {
        if (!trigger.visible || trigger.width <= 0 || trigger.height <= 0 || control.Window.window === null)
            return Qt.rect(0, 0, 0, 0)
        const origin = trigger.mapToItem(null, 0, 0)
        return Qt.rect(origin.x, origin.y, trigger.width, trigger.height)
    }
    function viewport(): rect {
        const window = control.Window.window
        return window === null ? Qt.rect(0, 0, 0, 0) : viewModel.viewportFor(window.width, window.height)
    }
    function panelRect(): rect {
        if (!panel.opened && !panel.visible)
            return Qt.rect(0, 0, 0, 0)
        const t = control.triggerRect()
        return Qt.rect(t.x + panel.x, t.y + panel.y, panel.width, panel.height)
    }
    function toggleMenu() {
        viewModel.toggleMenu(control.triggerRect(), control.controlsRect(), control.viewport())
    }

    // A resized window or moved controls re-clamp the open panel into the free bands (or close it).
    Connections {
        target: control.Window.window
        ignoreUnknownSignals: true
        function onWidthChanged() { viewModel.requestReconcile() }
        function onHeightChanged() { viewModel.requestReconcile() }
    }
    Connections {
        target: viewModel
        function onReconcileDue() {
            viewModel.reconcileAfterLayout(control.panelRect(), control.triggerRect(), control.controlsRect(),
                                           control.viewport())
        }
    }
    onCallControlsBoundsChanged: viewModel.requestReconcile()

    Item {
        id: trigger
        objectName: "windows-audio-output-control"
        anchors.fill: parent
        implicitWidth: 148
        implicitHeight: button.implicitHeight

        Button {
            id: button
            objectName: "windows-audio-output-expand"
            width: 56
            height: 56
            text: viewModel.texts.outputCaption
            Accessible.name: viewModel.status.buttonAccessibleName
            onClicked: control.toggleMenu()
        }
    }

    WindowsAudioOutputPanel {
        id: panel
        parent: trigger
        viewModel: viewModel
        videoStyle: control.videoStyle
        onMoveRequested: (dx, dy) => viewModel.moveMenuBy(dx, dy, control.panelRect(), control.triggerRect(),
                                                         control.controlsRect(), control.viewport())
        onKeyMoveRequested: (key, event) => {
            event.accepted = viewModel.handleDragKey(key, control.panelRect(), control.triggerRect(),
                                                     control.controlsRect(), control.viewport())
        }
        onDragStarted: (point) => viewModel.startDrag(point, control.panelRect())
        onDragMoved: (point) => viewModel.updateDrag(point, control.panelRect(), control.triggerRect(),
                                                     control.controlsRect(), control.viewport())
        onDragEnded: viewModel.endDrag()
    }
}
