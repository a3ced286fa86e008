import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Calls

// The audio-output control among an accepted call's controls: a trigger (a tile in the Windows
// call toolbar, a round button with its caption elsewhere) that opens a movable panel of the
// computer's audio outputs beside the call controls, never over them. Every rule is in the
// view-model; this file measures the window for it and lays out what it says.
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
    // Makes the owned controller; null makes the real one over the engine.
    property WindowsAudioOutputControllerFactory controllerFactory: null

    readonly property bool menuOpen: viewModel.menuOpen
    readonly property bool inToolbar: control.WindowsCallToolbar.inside
    readonly property WindowsAudioOutputControlModel model: viewModel
    // The border of the panel, which the round button shares while closed.
    readonly property color panelBorder: control.videoStyle ? Qt.rgba(1, 1, 1, 0.21)
        : Qt.rgba(Theme.colors.outlineVariant.r, Theme.colors.outlineVariant.g, Theme.colors.outlineVariant.b, 0.65)

    implicitWidth: control.inToolbar ? tile.implicitWidth : column.implicitWidth
    implicitHeight: control.inToolbar ? tile.implicitHeight : column.implicitHeight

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
        if (!anchorBox.visible || anchorBox.width <= 0 || anchorBox.height <= 0 || control.Window.window === null)
            return Qt.rect(0, 0, 0, 0)
        const origin = anchorBox.mapToItem(null, 0, 0)
        return Qt.rect(origin.x, origin.y, anchorBox.width, anchorBox.height)
    }
    function viewport(): rect {
        const window = control.Window.window
        return window === null ? Qt.rect(0, 0, 0, 0) : viewModel.viewportFor(window.width, window.height)
    }
    function panelRect(): rect {
        if (!panel.visible)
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
    Connections {
        target: control.callControlsItem
        ignoreUnknownSignals: true
        function onXChanged() { viewModel.requestReconcile() }
        function onYChanged() { viewModel.requestReconcile() }
        function onWidthChanged() { viewModel.requestReconcile() }
        function onHeightChanged() { viewModel.requestReconcile() }
        function onVisibleChanged() { viewModel.requestReconcile() }
    }
    onCallControlsBoundsChanged: viewModel.requestReconcile()

    // The trigger's box: the panel is placed relative to it.
    Item {
        id: anchorBox
        objectName: "windows-audio-output-control"
        anchors.fill: parent

        WindowsCallActionTile {
            id: tile
            objectName: control.inToolbar ? "windows-audio-output-expand" : ""
            visible: control.inToolbar
            anchors.fill: parent
            label: viewModel.texts.outputCaption
            semanticLabel: viewModel.status.tileAccessibleName
            tooltip: viewModel.status.tileTooltip
            glyph: CallGlyphKind.Speaker
            expandable: true
            expanded: viewModel.menuOpen
            onTriggered: control.toggleMenu()
        }

        Column {
            id: column
            visible: !control.inToolbar
            width: 148
            topPadding: 4
            spacing: 4

            Button {
                id: roundButton
                objectName: control.inToolbar ? "" : "windows-audio-output-expand"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 56
                height: 56
                padding: 0
                focusPolicy: Qt.StrongFocus
                onClicked: control.toggleMenu()

                ToolTip.visible: roundButton.hovered
                ToolTip.text: viewModel.texts.outputCaption
                Accessible.role: Accessible.Button
                Accessible.name: viewModel.status.buttonAccessibleName

                readonly property color fill: control.videoStyle ? "#2b2b2b" : Theme.colors.secondaryContainer
                readonly property color glyphColor: control.videoStyle ? "white" : Theme.colors.onSecondaryContainer

                background: Rectangle {
                    radius: 28
                    color: roundButton.fill
                    border.width: roundButton.visualFocus ? 2 : 1
                    border.color: roundButton.visualFocus || viewModel.menuOpen ? Theme.colors.primary : control.panelBorder
                }
                contentItem: Item {
                    CallControlGlyph {
                        anchors.centerIn: parent
                        width: 24
                        height: 24
                        size: 24
                        kind: CallGlyphKind.Speaker
                        color: roundButton.glyphColor
                    }
                }
            }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 4
                Text {
                    text: viewModel.texts.outputCaption
                    font.family: Theme.fontFamily
                    font.pixelSize: 12 * Theme.textScale
                    font.weight: Font.DemiBold
                    color: control.videoStyle ? "white" : Theme.colors.onSurface
                    Accessible.ignored: true
                }
                // The chevron: up while the panel is open, down while closed.
                Item {
                    width: 12
                    height: 12
                    anchors.verticalCenter: parent.verticalCenter
                    rotation: viewModel.menuOpen ? 180 : 0
                    Rectangle {
                        x: 1.5; y: 4.5; width: 6; height: 1.6; radius: 0.8
                        rotation: 45
                        color: control.videoStyle ? "white" : Theme.colors.onSurface
                    }
                    Rectangle {
                        x: 4.5; y: 4.5; width: 6; height: 1.6; radius: 0.8
                        rotation: -45
                        color: control.videoStyle ? "white" : Theme.colors.onSurface
                    }
                }
            }
            Text {
                objectName: "windows-audio-output-current"
                width: parent.width
                text: viewModel.status.currentOutputText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: 12 * Theme.textScale
                color: control.videoStyle ? Qt.rgba(1, 1, 1, 0.85) : Theme.colors.onSurfaceVariant
            }
            Text {
                objectName: "windows-audio-output-space-notice"
                visible: viewModel.spaceUnavailable
                width: parent.width
                text: viewModel.texts.enlargeHint
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.family: Theme.fontFamily
                font.pixelSize: 11 * Theme.textScale
                color: Theme.colors.error
            }
        }
    }

    WindowsAudioOutputPanel {
        id: panel
        parent: anchorBox
        viewModel: viewModel
        videoStyle: control.videoStyle
        onMoveRequested: (dx, dy) => viewModel.moveMenuBy(dx, dy, control.panelRect(), control.triggerRect(),
                                                         control.controlsRect(), control.viewport())
        onKeyMoveRequested: (key) => viewModel.handleDragKey(key, control.panelRect(), control.triggerRect(),
                                                             control.controlsRect(), control.viewport())
        onDragStarted: (point) => viewModel.startDrag(point, control.panelRect())
        onDragMoved: (point) => viewModel.updateDrag(point, control.panelRect(), control.triggerRect(),
                                                     control.controlsRect(), control.viewport())
        onDragEnded: viewModel.endDrag()
    }
}
