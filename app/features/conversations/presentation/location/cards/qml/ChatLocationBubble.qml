import QtQuick

// The card of a shared point or live share: a map cover on top, its texts below (placeholder).
Item {
    property string title: ""
    property string subtitle: ""
    // The live share's status line; "" for none.
    property string status: ""
    property string openLabel: ""
    // The point's message text ("geo:…"), or "" for none.
    property string pointContent: ""
    property bool ended: false
    // The map may be shown without a tap here.
    property bool revealed: false
    property bool retained: false
    property bool mine: false
    // Whether the card opens a page (openRequested) and asks to reveal (revealRequested).
    property bool openable: false
    property bool revealable: false

    signal openRequested()
    signal revealRequested()

    implicitWidth: 330
    implicitHeight: 200
}
