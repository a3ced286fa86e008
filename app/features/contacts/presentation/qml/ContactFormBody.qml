import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Contacts

// The scrolling body of the contact forms: roomier margins on wide windows, and a column that
// stops growing where lines would get too long to read.
Flickable {
    id: body
    default property alias content: column.data
    // The window's width decides the margins, not the body's own.
    property real windowWidth: width
    readonly property bool wide: ContactFormLayout.wideBody(windowWidth)
    readonly property real sideMargin: wide ? 28 : 16
    readonly property real headMargin: wide ? 24 : 12

    clip: true
    contentWidth: width
    contentHeight: column.implicitHeight + headMargin + 24
    boundsBehavior: Flickable.StopAtBounds
    // Scrolling takes the focus out of a field, as a dismissed keyboard would.
    onMovementStarted: body.forceActiveFocus()
    ScrollBar.vertical: ScrollBar {}

    ColumnLayout {
        id: column
        objectName: "contact-form-column"
        y: body.headMargin
        width: Math.min(ContactFormLayout.maxContentWidth, body.width - 2 * body.sideMargin)
        x: (body.width - width) / 2
        spacing: 0
    }
}
