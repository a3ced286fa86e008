import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Trivalo.Core

// A bottom sheet of the chat's attachment flows: rounded top corners and a drag handle, along the
// bottom of the window. `shown` says whether it is open; every way out calls `dismissed` once.
Popup {
    id: sheet
    property bool shown: false
    property real sheetWidth: 480
    // The tallest the sheet may be: the window less a strip at the top, so it never runs past the
    // window's edges. A sheet whose content is taller scrolls it.
    readonly property real maxHeight: parent ? Math.max(0, parent.height - 48) : 0
    signal dismissed()

    parent: T.Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(sheet.sheetWidth, parent ? parent.width : sheet.sheetWidth)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    padding: 0
    topPadding: 20
    bottomPadding: 8

    // Followed rather than bound: closing the popup itself would break a binding of `visible`.
    onShownChanged: sheet.shown ? sheet.open() : sheet.close()
    Component.onCompleted: if (sheet.shown) sheet.open()
    onClosed: if (sheet.shown) sheet.dismissed()

    background: Rectangle {
        radius: 16
        color: Theme.colors.surfaceContainerLow
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 8
            width: 32
            height: 4
            radius: 2
            color: Theme.colors.onSurfaceVariant
            opacity: 0.4
        }
    }
}
