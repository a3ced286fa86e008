import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core

// The top block of a direct conversation's info pages: about note, photo, name, presence and the
// block mark. The presence view, when given, is the items given as children.
Column {
    id: header
    objectName: "direct-info-header"

    property string name: ""
    property string avatarUrl: ""
    property bool blockedByMe: false
    property string statusText: ""
    // Empty: no about note.
    property string aboutConversationId: ""
    property bool avatarMayDownload: true
    // Empty: no status ring.
    property string statusUserId: ""
    default property alias presence: presenceSlot.data

    Accessible.role: Accessible.Grouping
    Accessible.name: header.name

    Label {
        objectName: "direct-info-name"
        text: header.name
        color: Theme.colors.onSurface
    }
    Item {
        id: presenceSlot
        width: childrenRect.width
        height: childrenRect.height
    }
}
