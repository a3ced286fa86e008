import QtQuick
import Trivalo.Calls

// Wraps part of the view tree in the call presentation: the wrapped content fills the frame and,
// while the coordinator shows a minimized call, the floating call window lies over it. Without a
// coordinator (or with one that cannot minimize) the frame only shows its content: the frames of
// the sign-in gate and the retained-history home are of that kind, since the root's coordinator
// acts above them.
// Lines marked "qmllint disable unqualified" read this file's ids inside a delegate: the linter
// of Qt 6.4 cannot tell that it is made in this file's context.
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
            width: frame.width // qmllint disable unqualified
            height: frame.height // qmllint disable unqualified

            Loader {
                id: floatingPage
                objectName: "call-floating-page"
                width: 240
                height: 154
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 12
                Component.onCompleted: {
                    const coordinator = frame.coordinator // qmllint disable unqualified
                    if (coordinator !== null && coordinator.floatingPageComponent.toString() !== "")
                        setSource(coordinator.floatingPageComponent, coordinator.floatingPageArguments)
                }
            }
        }
    }
}
