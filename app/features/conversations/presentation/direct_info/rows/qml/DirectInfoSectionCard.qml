import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core

// A titled flat card of info rows.
Column {
    id: card

    property string title: ""
    default property alias content: body.data

    Label {
        text: card.title
        color: Theme.colors.onSurface
        font.family: Theme.fontFamily
    }
    Column {
        id: body
        width: card.width
    }
}
