import QtQuick
import Trivalo.Calls

// Wraps part of the view tree in the call presentation: the wrapped content fills the frame and,
// while the coordinator shows a minimized call, the floating call window lies over it. Without a
// coordinator (or with one that cannot minimize) the frame only shows its content: the frames of
// the sign-in gate and the retained-history home are of that kind, since the root's coordinator
// acts above them.
Item {
    id: frame
    objectName: "call-presentation-coordinator"

    property DirectCallPresentationCoordinator coordinator: null
    default property alias content: contentHolder.data

    readonly property bool floatingShown: frame.coordinator !== null && frame.coordinator.canMinimize
                                          && frame.coordinator.floatingShown

    Item {
        id: contentHolder
        objectName: "call-presentation-content"
        anchors.fill: parent
    }

    // One delegate per minimized call: a new key builds a new window, so a new call starts again
    // where a new window starts.
    Repeater {
        model: frame.floatingShown ? [frame.coordinator.floatingKey] : []

        Item {
            id: floatingLayer
            objectName: "call-floating-layer"
            width: frame.width
            height: frame.height

            Loader {
                id: floatingPage
                objectName: "call-floating-page"
                width: 240
                height: 154
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 12
                Component.onCompleted: {
                    const coordinator = frame.coordinator
                    if (coordinator !== null && coordinator.floatingPageComponent.toString() !== "")
                        setSource(coordinator.floatingPageComponent, coordinator.floatingPageArguments)
                }
            }
        }
    }
}
