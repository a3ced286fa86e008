import QtQuick
import Trivalo.Notifications

// Wraps the root's pages: the banner of foreground notices over them. Nothing feeds the notices
// on this host, so it draws only the page.
Item {
    id: host
    default property alias page: surface.data

    WindowsNoticeSurface {
        id: surface
        anchors.fill: parent
        notices: NotificationPages.banner
    }
}
