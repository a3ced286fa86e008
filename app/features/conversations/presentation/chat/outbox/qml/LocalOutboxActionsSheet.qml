import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// The sheet a long press opens on a message still in the outbox, along the bottom of the item it
// is declared in: the record's state, the cancel row while the record is only queued, and
// "Fechar". Open while the model asks; every way of closing it answers the model once.
Popup {
    id: sheet
    objectName: "local-outbox-actions-sheet"
    required property LocalOutboxActionsModel model

    x: parent ? (parent.width - sheet.width) / 2 : 0
    y: parent ? parent.height - sheet.height : 0
    width: parent ? Math.min(640, parent.width) : 640
    height: body.implicitHeight + sheet.topPadding + sheet.bottomPadding
    padding: 0
    topPadding: 12
    bottomPadding: 12
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: sheet.model.dismiss()
    // Followed rather than bound: closing the popup itself would break a binding of `visible`.
    function follow() {
        if (sheet.model.open)
            sheet.open()
        else
            sheet.close()
    }
    Component.onCompleted: sheet.follow()

    Connections {
        target: sheet.model
        function onOpenChanged() { sheet.follow() }
    }

    background: Rectangle {
        radius: 16
        color: Theme.colors.surfaceContainerHigh
        // Only the top corners are rounded: the sheet sits on the window's lower edge.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 16
            color: parent.color
        }
    }

    component SheetRow: ItemDelegate {
        id: row
        property int glyph: -1
        Layout.fillWidth: true
        leftPadding: 24
        rightPadding: 24
        topPadding: 12
        bottomPadding: 12
        font.family: Theme.fontFamily
        font.pixelSize: 15 * Theme.textScale
        Accessible.name: row.text
        background: Rectangle {
            color: row.down ? Theme.colors.surfaceContainerHighest
                            : row.hovered ? Theme.colors.surfaceContainer : "transparent"
        }
        contentItem: RowLayout {
            spacing: 16
            TrivaloIcon {
                visible: row.glyph >= 0
                kind: row.glyph >= 0 ? row.glyph : TrivaloIcon.Close
                size: 22
                color: Theme.colors.onSurfaceVariant
            }
            Text {
                Layout.fillWidth: true
                text: row.text
                font: row.font
                color: Theme.colors.onSurface
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
            }
        }
    }

    ColumnLayout {
        id: body
        width: sheet.width
        spacing: 0

        Label {
            objectName: "local-outbox-actions-title"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            text: sheet.model.title
            wrapMode: Text.WordWrap
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 16 * Theme.textScale
            font.weight: Font.DemiBold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        SheetRow {
            objectName: "cancel-local-outbox-" + sheet.model.clientId
            visible: sheet.model.cancelOffered
            glyph: TrivaloIcon.Close
            text: qsTr("Cancelar envio")
            onClicked: sheet.model.cancelSending()
        }
        SheetRow {
            objectName: "local-outbox-actions-close"
            text: qsTr("Fechar")
            onClicked: sheet.model.dismiss()
        }
    }
}
