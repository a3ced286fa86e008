import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core

// A person's last-seen line, kept current while it is on screen. Screens give it the person's
// last-seen time, their key as objectName and, where they centre it, the alignment.
Label {
    id: line

    required property date lastSeenAt

    text: lastSeen.text
    color: Theme.colors.onSurfaceVariant
    font.family: Theme.fontFamily
    font.pixelSize: 13 * Theme.textScale
    elide: Text.ElideRight

    LastSeenTextModel {
        id: lastSeen
        lastSeenAt: line.lastSeenAt
    }
}
