import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Calls

// The row of call controls. Its children are the actions, in order (the end-call action last
// when there is one). Inside a WindowsCallToolbar they stand in one row of tiles that scrolls
// sideways when it does not fit, also with the mouse wheel; elsewhere they wrap, centred, within
// `availableWidth`, with a rounded surface of their own only on the desktops other than Windows.
// Without actions the dock takes no space.
Item {
    id: dock

    property bool video: false
    // Phones put the end action on a row of its own; nothing else reads it.
    property bool separateEndRow: false
    // The width the actions wrap in, outside the toolbar.
    property real availableWidth: 100000

    default property alias actions: flow.data
    readonly property int actionCount: flow.count
    readonly property bool stripForm: dock.WindowsCallToolbar.inside
    readonly property bool plain: Theme.windowsPlatform || Theme.mobilePlatform
    readonly property size tileSize: CallControlMetrics.tileSize(Theme.textScale)
    readonly property real stripNeeded: CallControlMetrics.stripNeededWidth(dock.actionCount, Theme.textScale)
    readonly property bool overflows: dock.stripForm && dock.stripNeeded > dock.width
    readonly property real padX: dock.stripForm ? 0 : 14
    readonly property real padY: dock.stripForm ? 0 : 12

    implicitWidth: dock.actionCount === 0 ? 0 : dock.stripForm ? dock.stripNeeded : flow.implicitWidth + 2 * dock.padX
    implicitHeight: dock.actionCount === 0 ? 0
        : dock.stripForm ? dock.tileSize.height + (dock.overflows ? 10 : 0)
        : flow.implicitHeight + 2 * dock.padY

    Rectangle {
        id: surface
        objectName: "production-call-action-dock"
        anchors.fill: parent
        visible: dock.actionCount > 0
        radius: 32
        color: dock.stripForm || dock.plain ? "transparent" : dock.video ? Qt.rgba(0.12, 0.12, 0.12, 0.95) : Theme.colors.surfaceContainerHigh
        border.width: dock.stripForm || dock.plain ? 0 : 1
        border.color: dock.video ? Qt.rgba(1, 1, 1, 0.2)
            : Qt.rgba(Theme.colors.outlineVariant.r, Theme.colors.outlineVariant.g, Theme.colors.outlineVariant.b, 0.65)

        Accessible.role: Accessible.Grouping
        Accessible.name: dock.stripForm ? CallControlTexts.stripLabel : qsTr("Controlos da chamada")

        Flickable {
            id: strip
            objectName: dock.stripForm ? "windows-call-action-strip" : ""
            x: dock.padX
            y: dock.padY
            width: parent.width - 2 * dock.padX
            height: dock.stripForm ? dock.tileSize.height + (dock.overflows ? 10 : 0) : flow.implicitHeight
            clip: dock.stripForm
            interactive: false
            flickableDirection: Flickable.HorizontalFlick
            contentWidth: flow.width
            contentHeight: flow.height
            boundsBehavior: Flickable.StopAtBounds

            ScrollBar.horizontal: ScrollBar {
                objectName: "windows-call-action-strip-scroll-bar"
                policy: dock.overflows ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                visible: dock.overflows
            }

            CallActionFlow {
                id: flow
                width: flow.implicitWidth
                height: flow.implicitHeight
                singleRow: dock.stripForm
                spacing: dock.stripForm ? 5 : 12
                lineSpacing: 12
                maxWidth: dock.stripForm ? strip.width : dock.availableWidth - 2 * dock.padX
            }

            WheelHandler {
                enabled: dock.overflows
                orientation: Qt.Vertical
                acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
                target: null
                onWheel: (event) => {
                    const delta = event.pixelDelta.y !== 0 ? -event.pixelDelta.y : -event.angleDelta.y
                    if (delta === 0) {
                        event.accepted = false
                        return
                    }
                    strip.contentX = CallControlMetrics.stripWheelTarget(strip.contentX, delta,
                                                                        Math.max(0, strip.contentWidth - strip.width))
                    event.accepted = true
                }
            }
        }
    }
}
