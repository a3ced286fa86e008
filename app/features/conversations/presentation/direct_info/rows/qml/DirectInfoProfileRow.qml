import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Conversations

// A list row of the info pages: glyph, title, optional subtitle and a trailing view (the items
// given as children), else a chevron when the row acts.
ItemDelegate {
    id: row

    property int glyph: InfoGlyph.Info
    property string title: ""
    property string subtitle: ""
    property bool actionable: false
    default property alias trailing: trailingSlot.data

    signal activated()

    text: row.title
    Accessible.role: Accessible.Button
    Accessible.name: row.title
    Accessible.description: row.subtitle
    onClicked: if (row.actionable) row.activated()

    Item {
        id: trailingSlot
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
}
