import QtQuick
import Trivalo.Core
import Trivalo.Conversations

// The tile map of one point, or of the whole world. Disabled, it is only this box: no tile source,
// no request. The map itself exists while it is enabled, and a new one comes with fresh flags each
// time it is enabled again.
Rectangle {
    id: pointMap

    // The point's message text ("geo:…"), or "" for the whole world.
    property string pointContent: ""
    // Raised by the caller for a fresh close-up of the point.
    property int revision: 0
    // False draws only this box: no tile source, no request.
    property bool mapEnabled: false
    // No gestures, the small pin and the short attribution.
    property bool preview: false
    // A tap picks a point (signal picked).
    property bool pickable: false

    signal picked(string pointContent)

    color: Theme.colors.surfaceContainerHighest
    clip: true

    Loader {
        anchors.fill: parent
        active: pointMap.mapEnabled
        sourceComponent: ChatPointMapView {
            pointContent: pointMap.pointContent // qmllint disable unqualified
            revision: pointMap.revision // qmllint disable unqualified
            preview: pointMap.preview // qmllint disable unqualified
            pickable: pointMap.pickable // qmllint disable unqualified
            onPicked: (content) => pointMap.picked(content) // qmllint disable unqualified
        }
    }
}
