import QtQuick
import Trivalo.Core

// A stand-in for the home under the call route: the navigation rail and, in a wide window, the
// conversation list pane beside the empty content area (the list fills the window otherwise).
Rectangle {
    id: home
    objectName: "home-like-page"
    color: Theme.colors.scaffoldBackground

    // Clicks the conversation pane took: the pane stays usable beside the call.
    property int paneClicks: 0
    readonly property bool wide: home.width >= 840
    readonly property real paneWidth: home.wide ? Math.min(420, Math.max(270, (home.width - 65) * 0.34))
                                                : home.width - 65

    Rectangle {
        objectName: "home-like-rail"
        width: 65
        height: home.height
        color: Theme.colors.surfaceContainer
    }

    Rectangle {
        objectName: "home-like-conversation-pane"
        x: 65
        width: home.paneWidth
        height: home.height
        color: Theme.colors.surface

        ListView {
            anchors.fill: parent
            model: 12
            delegate: Item {
                required property int index
                width: ListView.view.width
                height: 64
                Rectangle {
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    width: 40
                    height: 40
                    radius: 20
                    color: Theme.colors.primaryContainer
                }
                Text {
                    x: 64
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Conversa " + (parent.index + 1)
                    color: Theme.colors.onSurface
                    font.pixelSize: 15
                }
            }
        }

        MouseArea {
            anchors.fill: parent
            onClicked: home.paneClicks += 1
        }
    }
}
