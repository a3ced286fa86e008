import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core

// Why the connection with this person is not available: paused by the user, or unavailable.
Label {
    id: status
    objectName: "direct-info-connection-status"

    property bool pausedByCurrentUser: false

    color: Theme.colors.onSurface
    Accessible.name: text
}
