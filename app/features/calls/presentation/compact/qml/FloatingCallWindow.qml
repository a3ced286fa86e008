import QtQuick
import Trivalo.Core
import Trivalo.Calls

// The minimized call: a small card over the whole app, holding the call page in its floating
// form (`content`). Lay it over the app's full area; outside the card every click goes to the
// app beneath. The card starts in the top-right corner, can be dragged anywhere inside the
// margins and keeps its relative place when the window is resized. A new `callId` starts it
// again in the corner.
//
// The window never takes the keyboard: neither it nor the card is a focus target, so a text
// field that has focus keeps it when the window shows and when the card is clicked. The buttons
// inside can still be reached with the keyboard's focus traversal.
//
// The content runs `restoreRequested` of the window it sits in when the user asks for the full
// call page again.
Item {
    id: floating
    objectName: "floating-call-window"

    property string callId: ""
    property Component content: null
    // Space to keep clear along the edges (system bars, a notch).
    property real leftInset: 0
    property real topInset: 0
    property real rightInset: 0
    property real bottomInset: 0

    signal restoreRequested()

    activeFocusOnTab: false

    onCallIdChanged: placement.reset()

    FloatingCallPlacement {
        id: placement
        layerWidth: floating.width
        layerHeight: floating.height
        leftInset: floating.leftInset
        topInset: floating.topInset
        rightInset: floating.rightInset
        bottomInset: floating.bottomInset
        textScale: Theme.textScale
        mobilePlatform: Theme.mobilePlatform
    }

    Item {
        id: card
        objectName: "floating-call-card"
        x: placement.cardX
        y: placement.cardY
        width: placement.cardWidth
        height: placement.cardHeight
        activeFocusOnTab: false

        // A soft shadow below the card: rings that fade outwards, a little lower than the card.
        Repeater {
            model: 8
            Rectangle {
                required property int index
                x: -(index + 1)
                y: 5 - (index + 1)
                width: parent.width + 2 * (index + 1)
                height: parent.height + 2 * (index + 1)
                radius: 18 + index + 1
                color: Qt.alpha(Theme.colors.shadow, 0.27 / 8)
            }
        }

        Rectangle {
            objectName: "floating-call-face"
            anchors.fill: parent
            radius: 18
            color: Theme.colors.surface
            clip: true
            Loader {
                objectName: "floating-call-page"
                anchors.fill: parent
                sourceComponent: floating.content
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 18
            color: "transparent"
            border.width: 1
            border.color: Theme.colors.outlineVariant
        }

        DragHandler {
            id: drag
            target: null
            cursorShape: Qt.ClosedHandCursor
            onActiveChanged: {
                if (drag.active)
                    placement.beginDrag(drag.centroid.pressPosition.x, drag.centroid.pressPosition.y);
                else
                    placement.endDrag();
            }
            onCentroidChanged: {
                if (!drag.active)
                    return;
                const inLayer = floating.mapFromItem(null, drag.centroid.scenePosition);
                placement.dragTo(inLayer.x, inLayer.y);
            }
        }
        HoverHandler {
            cursorShape: placement.dragging ? Qt.ClosedHandCursor : Qt.OpenHandCursor
        }
    }
}
