import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// The sheet that asks where the selected messages go, along the bottom of the item it is declared
// in: the heading, one check row per offered conversation and the two actions. Open while the
// model asks; every way of closing it answers the model once.
Popup {
    id: sheet
    objectName: "forward-destinations-sheet"
    required property ForwardDestinationsModel model

    x: parent ? (parent.width - sheet.width) / 2 : 0
    y: parent ? parent.height - sheet.height : 0
    width: parent ? Math.min(640, parent.width) : 640
    height: parent ? Math.min(body.implicitHeight + sheet.topPadding + sheet.bottomPadding, parent.height - 48)
                   : body.implicitHeight
    padding: 0
    topPadding: 12
    bottomPadding: 12
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: sheet.model.dismiss()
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

    ColumnLayout {
        id: body
        anchors.fill: parent
        spacing: 0

        Label {
            objectName: "forward-destinations-title"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            text: qsTr("Encaminhar para")
            wrapMode: Text.WordWrap
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 16 * Theme.textScale
            font.weight: Font.DemiBold
            Accessible.role: Accessible.Heading
            Accessible.name: qsTr("Selecionar conversa para encaminhamento")
        }

        ListView {
            id: list
            objectName: "forward-destinations-list"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: contentHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: sheet.model.destinations
            delegate: CheckDelegate {
                id: row
                required property string conversationId
                required property string title
                required property bool chosen

                objectName: "forward-destination-" + row.conversationId
                width: ListView.view.width
                leftPadding: 24
                rightPadding: 24
                text: row.title
                checkState: row.chosen ? Qt.Checked : Qt.Unchecked
                font.family: Theme.fontFamily
                font.pixelSize: 15 * Theme.textScale
                Accessible.name: row.title
                background: Rectangle {
                    color: row.down ? Theme.colors.surfaceContainerHighest
                                    : row.hovered ? Theme.colors.surfaceContainer : "transparent"
                }
                contentItem: Text {
                    text: row.text
                    font: row.font
                    color: Theme.colors.onSurface
                    elide: Text.ElideRight
                    verticalAlignment: Text.AlignVCenter
                    rightPadding: row.indicator.width + row.spacing
                }
                // The model decides: a press asks it, the row follows what it says.
                nextCheckState: function() { return row.checkState }
                onClicked: sheet.model.toggle(row.conversationId) // qmllint disable unqualified
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 8
            spacing: 8
            Item { Layout.fillWidth: true }
            Button {
                id: cancelButton
                objectName: "cancel-forward"
                flat: true
                text: qsTr("Cancelar")
                font.family: Theme.fontFamily
                contentItem: Text {
                    text: cancelButton.text
                    font: cancelButton.font
                    color: Theme.colors.primary
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: sheet.model.dismiss()
            }
            Button {
                id: confirmButton
                objectName: "confirm-forward"
                enabled: sheet.model.confirmEnabled
                text: qsTr("Encaminhar")
                font.family: Theme.fontFamily
                background: Rectangle {
                    radius: 20
                    color: confirmButton.enabled ? Theme.colors.primary : Theme.colors.surfaceContainerHighest
                }
                contentItem: Text {
                    text: confirmButton.text
                    font: confirmButton.font
                    color: confirmButton.enabled ? Theme.colors.onPrimary : Theme.colors.outline
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: sheet.model.confirm()
            }
        }
    }
}
