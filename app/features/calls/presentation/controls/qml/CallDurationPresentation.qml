import QtQuick
import Trivalo.Core
import Trivalo.Calls

// How long the accepted call has lasted, advancing once a second. The page keys the view per
// call; the digits themselves carry "direct-call-duration". Assistive technology hears the
// sentence, not the digits.
Item {
    id: duration

    required property string callId
    required property date startedAt
    property bool overDarkSurface: false

    readonly property string text: ticker.text

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight

    Accessible.role: Accessible.StaticText
    Accessible.name: ticker.semanticLabel

    CallDurationTicker {
        id: ticker
        callId: duration.callId
        startedAt: duration.startedAt
    }

    Text {
        id: label
        objectName: "direct-call-duration"
        anchors.fill: parent
        text: ticker.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.family: Theme.fontFamily
        font.pixelSize: 16 * Theme.textScale
        font.weight: Font.Bold
        font.letterSpacing: 0.5
        color: duration.overDarkSurface ? "white" : Theme.colors.onSurface
        Accessible.ignored: true
    }
}
