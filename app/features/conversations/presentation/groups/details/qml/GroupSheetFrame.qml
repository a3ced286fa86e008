import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Trivalo.Core

// A modal bottom sheet of the group details page, shown over the window (so it also shows above
// the members page when that page opened it). Its owner opens and closes it from its model;
// every other way of closing it calls `dismissed`.
Popup {
    id: sheet

    // The share of the window's height the sheet may take.
    property real maxHeightShare: 0.9

    signal dismissed()

    parent: T.Overlay.overlay
    modal: true
    dim: true
    width: parent ? Math.min(640, parent.width) : 640
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    height: Math.min(implicitHeight, parent ? parent.height * sheet.maxHeightShare : implicitHeight)
    padding: 16
    topPadding: 20
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: sheet.dismissed()
    palette.windowText: Theme.colors.onSurface
    palette.buttonText: Theme.colors.primary

    background: Rectangle {
        radius: Theme.usesRoundedStyle ? 28 : 12
        color: Theme.colors.surfaceContainerLow
        // Square bottom corners: the sheet stands on the window's edge.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }
    }
}
