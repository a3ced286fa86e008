import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Conversations

// A setting or action of the info page with a busy state. Reacts only when enabled and not busy.
ItemDelegate {
    id: tile

    property int glyph: InfoGlyph.Info
    property string title: ""
    property string subtitle: ""
    property bool busy: false
    property bool selected: false
    property bool destructive: false

    signal activated()

    text: tile.title
    Accessible.role: Accessible.Button
    Accessible.name: tile.title
    Accessible.description: tile.subtitle
    onClicked: if (tile.enabled && !tile.busy) tile.activated()
}
