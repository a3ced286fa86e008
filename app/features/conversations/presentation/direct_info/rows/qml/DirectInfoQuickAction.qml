import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core

// A rounded shortcut with an app icon above its label; drawn disabled without an action.
AbstractButton {
    id: quick

    property int iconKind: TrivaloIcon.Conversations
    property string label: ""
    property string secondLine: ""
    property bool actionable: false

    signal activated()

    enabled: quick.actionable
    text: quick.label
    Accessible.role: Accessible.Button
    Accessible.name: quick.label
    onClicked: quick.activated()
}
