import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Trivalo.Core
import Trivalo.Notifications

// "Silenciar mensagens e ligações": four choices of how long from now; dismissing it chooses
// nothing.
Popup {
    id: sheet
    objectName: "notification-quiet-sheet"

    required property NotificationPreferencesPageModel model

    parent: T.Overlay.overlay
    width: parent ? Math.min(560, parent.width) : 560
    height: Math.min(implicitHeight, parent ? parent.height * 0.75 : implicitHeight)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    modal: true
    padding: 0
    visible: sheet.model.quietSheetOpen
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: {
        if (sheet.model.quietSheetOpen)
            sheet.model.chooseQuiet(-1)
    }
    background: Rectangle {
        radius: 16
        color: Theme.colors.surfaceContainerHigh
    }

    contentItem: ColumnLayout { // qmllint disable deferred-property-id
        spacing: 0
        Label {
            Layout.fillWidth: true
            Layout.margins: 16
            text: qsTr("Silenciar mensagens e ligações")
            wrapMode: Text.WordWrap
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 18 * Theme.textScale
            font.weight: Font.DemiBold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Repeater {
            model: sheet.model.view.quietChoices
            ItemDelegate {
                id: choice
                required property int index
                required property string modelData
                readonly property int hours: [0, 1, 8, 24][choice.index]
                Layout.fillWidth: true
                implicitHeight: 52
                objectName: "notification-quiet-" + choice.hours
                text: choice.modelData
                font.family: Theme.fontFamily
                font.pixelSize: 15 * Theme.textScale
                Accessible.role: Accessible.Button
                Accessible.name: choice.text
                Accessible.onPressAction: choice.clicked()
                contentItem: Label {
                    text: choice.text
                    font: choice.font
                    leftPadding: 8
                    verticalAlignment: Text.AlignVCenter
                    color: Theme.colors.onSurface
                }
                onClicked: sheet.model.chooseQuiet(choice.hours) // qmllint disable unqualified
            }
        }
        Item { implicitHeight: 8 }
    }
}
