import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Calls

// The one screen of a one-to-one call. Everything it shows comes from the model's picture; the
// page only lays the pieces out. In desktop-pane form it sits beside the conversation list as a
// card; in floating form it is the floating window's compact content.
Item {
    id: page
    objectName: "direct-call-page"

    required property DirectCallPageModel model
    property bool desktopPane: false
    property bool floating: false

    readonly property directCallPicture picture: page.model.picture

    Label {
        anchors.centerIn: parent
        visible: !page.picture.empty
        text: page.picture.statusText
        color: Theme.colors.onSurface
    }
}
