import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Contacts

// Where the assistant's link leads until the assistant's own screen exists: a page with its name.
Control {
    id: page
    objectName: "assistant-page"
    required property ContactLinkHost host
    required property string title

    background: Rectangle { color: Theme.colors.surface }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        ContactAppBar {
            objectName: "assistant-bar"
            Layout.fillWidth: true
            title: page.title
            onBack: page.host.back()
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }
}
