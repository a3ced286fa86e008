import QtQuick
import Trivalo.Core

// The tile map of one point (placeholder: the plain box of a map that is not enabled).
Rectangle {
    id: map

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
}
