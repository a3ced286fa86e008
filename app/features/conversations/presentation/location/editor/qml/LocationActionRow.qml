import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core

// One row of the location editor's lists: a round mark, a title and a subtitle; the whole row is
// the button.
Button {
    id: row

    property string title: ""
    property string subtitle: ""
    // "point", "live" or "place": which mark the row carries.
    property string kind: "point"

    readonly property color markColor: row.enabled ? Theme.colors.primary : Theme.colors.onSurfaceVariant

    padding: 8
    Accessible.name: row.subtitle !== "" ? row.title + ", " + row.subtitle : row.title
    Accessible.role: Accessible.Button

    background: Rectangle {
        implicitHeight: 60
        radius: 12
        color: row.hovered && row.enabled ? Theme.colors.surfaceContainerHighest : "transparent"
    }

    contentItem: LocationActionRowContent {
        title: row.title
        subtitle: row.subtitle
        kind: row.kind
        markColor: row.markColor
        textColor: row.enabled ? Theme.colors.onSurface : Theme.colors.onSurfaceVariant
    }
}
