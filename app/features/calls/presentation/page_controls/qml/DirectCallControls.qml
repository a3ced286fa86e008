import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Calls

// The call page's row of controls: the model's controls in the call action dock, each a call
// action, the audio-output control in its own slot, and the more control with its menu. Nothing
// at all while the page shows the end of the call.
Item {
    id: root
    objectName: "direct-call-controls"

    required property DirectCallControlsModel controlsModel
    // Where the row sits in the window, for the audio-output menu; used while `callControlsItem`
    // is null, empty while not laid out.
    property rect callControlsBounds: Qt.rect(0, 0, 0, 0)
    property Item callControlsItem: null
    // Makes the audio-output control's controller; null makes the real one.
    property WindowsAudioOutputControllerFactory audioOutputControllerFactory: null
    // The width the actions wrap in outside the Windows toolbar.
    property real availableWidth: 100000
    // The shown call's screen-share runtime, for the shared screen's toolbar action.
    property CallScreenPanelRuntime screenRuntime: null
    // Where that action tells its failures.
    property Messenger messenger: null

    visible: !root.controlsModel.none
    implicitWidth: root.controlsModel.none ? 0 : dock.implicitWidth
    implicitHeight: root.controlsModel.none ? 0 : dock.implicitHeight

    CallActionDock {
        id: dock
        width: root.width
        height: root.height
        video: root.controlsModel.video
        separateEndRow: root.controlsModel.separateEndRow
        availableWidth: root.availableWidth

        Repeater {
            model: root.controlsModel.controls
            delegate: Item {
                id: entry
                required property string kind
                required property string key
                required property string label
                required property string tooltip
                required property int glyph
                required property int iconKind
                required property string glyphKey
                required property bool busy
                required property bool destructive
                required property bool prominent
                required property bool overVideo
                required property bool hasActive
                required property bool active
                required property bool actionEnabled
                required property string menuKey

                readonly property bool audioOutput: entry.kind === "audioOutput"
                // The shared screen's action is the screen-share panel in its toolbar slot.
                readonly property bool screenAction: entry.kind === "screenAction"
                readonly property bool more: entry.kind === "moreMenu"
                readonly property bool menuOpen: entry.more && root.controlsModel.moreMenuOpen // qmllint disable unqualified

                implicitWidth: entry.screenAction ? screen.implicitWidth
                               : entry.audioOutput ? output.implicitWidth : action.implicitWidth
                implicitHeight: entry.screenAction ? screen.implicitHeight
                                : entry.audioOutput ? output.implicitHeight : action.implicitHeight

                ProductionCallAction {
                    id: action
                    visible: !entry.audioOutput && !entry.screenAction
                    width: entry.width
                    height: entry.height
                    actionKey: entry.key
                    label: entry.label
                    semanticLabel: entry.tooltip
                    glyph: entry.glyph
                    iconKind: entry.iconKind
                    glyphKey: entry.glyphKey
                    busy: entry.busy
                    destructive: entry.destructive
                    prominent: entry.prominent
                    overVideo: entry.overVideo
                    hasActive: entry.hasActive
                    active: entry.active
                    available: entry.actionEnabled
                    expandable: entry.more
                    expanded: entry.menuOpen
                    onTriggered: root.controlsModel.trigger(entry.key) // qmllint disable unqualified
                }

                Loader {
                    id: output
                    active: entry.audioOutput
                    visible: entry.audioOutput
                    width: entry.width
                    height: entry.height
                    sourceComponent: WindowsAudioOutputControl {
                        callId: root.controlsModel.callId // qmllint disable unqualified
                        videoStyle: entry.overVideo // qmllint disable unqualified
                        callControlsItem: root.callControlsItem // qmllint disable unqualified
                        callControlsBounds: root.callControlsBounds // qmllint disable unqualified
                        controllerFactory: root.audioOutputControllerFactory // qmllint disable unqualified
                    }
                }

                Loader {
                    id: screen
                    active: entry.screenAction
                    visible: entry.screenAction
                    width: entry.width
                    height: entry.height
                    sourceComponent: CallScreenPanel {
                        objectName: entry.key // qmllint disable unqualified
                        runtime: root.screenRuntime // qmllint disable unqualified
                        slot: CallScreenPanelSlot.Toolbar
                        showThumbnail: false
                        messenger: root.messenger // qmllint disable unqualified
                        onVideoStage: entry.overVideo // qmllint disable unqualified
                    }
                }

                Menu {
                    id: menu
                    objectName: entry.menuKey
                    y: -menu.height - 8
                    // A press on the more control itself is its own toggle: closing the menu on
                    // that press would let the click that follows open it again.
                    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
                    visible: entry.menuOpen
                    onClosed: root.controlsModel.closeMoreMenu() // qmllint disable unqualified

                    MenuItem {
                        id: voice
                        objectName: "request-call-audio"
                        text: root.controlsModel.moreMenuEntryLabel // qmllint disable unqualified
                        enabled: root.controlsModel.moreMenuEntryEnabled // qmllint disable unqualified
                        onTriggered: root.controlsModel.triggerMenuEntry("request-call-audio") // qmllint disable unqualified
                        contentItem: Row {
                            spacing: 12
                            CallControlGlyph {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 22
                                height: 22
                                size: 22
                                kind: CallGlyphKind.Handset
                                color: voice.enabled ? Theme.colors.onSurface : Theme.colors.outline
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: voice.text
                                font.family: Theme.fontFamily
                                color: voice.enabled ? Theme.colors.onSurface : Theme.colors.outline
                            }
                        }
                    }
                }
            }
        }
    }
}
