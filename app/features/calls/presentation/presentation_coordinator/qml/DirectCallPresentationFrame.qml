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

    // One window per minimized call: a new key builds a new window, which starts again in its
    // corner. The window lies over the whole frame; outside its card the content stays usable.
    Repeater {
        model: frame.floatingShown ? [frame.coordinator.floatingKey] : []

        FloatingCallWindow {
            required property string modelData
            objectName: "call-floating-window"
            width: frame.width // qmllint disable unqualified
            height: frame.height // qmllint disable unqualified
            callId: modelData
            content: floatingPage // qmllint disable unqualified
            onRestoreRequested: {
                if (frame.coordinator !== null) // qmllint disable unqualified
                    frame.coordinator.restore() // qmllint disable unqualified
            }
        }
    }

    // The call page in its floating form, as the coordinator prepared it.
    Component {
        id: floatingPage

        Loader {
            objectName: "call-floating-page-content"
            Component.onCompleted: {
                const coordinator = frame.coordinator // qmllint disable unqualified
                if (coordinator !== null && coordinator.floatingPageComponent.toString() !== "")
                    setSource(coordinator.floatingPageComponent, coordinator.floatingPageArguments)
            }
        }
    }
}
