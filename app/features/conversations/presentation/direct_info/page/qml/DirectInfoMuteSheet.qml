import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Trivalo.Core
import Trivalo.Conversations

// "Silenciar notificações": one row per mute choice; dismissing it chooses nothing.
Popup {
    id: sheet
    objectName: "direct-info-mute-sheet"

    required property DirectConversationInfoPageModel model

    parent: T.Overlay.overlay
    width: parent ? Math.min(560, parent.width) : 560
    height: Math.min(implicitHeight, parent ? parent.height * 0.75 : implicitHeight)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    modal: true
    padding: 0
    visible: sheet.model.muteSheetOpen
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: {
        if (sheet.model.muteSheetOpen)
            sheet.model.chooseMute("")
    }
    background: Rectangle {
        radius: 16
        color: Theme.colors.surfaceContainerHigh
    }

    component Choice: ItemDelegate {
        id: choice
        required property string value
        signal chosen(string picked)
        Layout.fillWidth: true
        implicitHeight: 52
        objectName: "mute-" + choice.value
        font.family: Theme.fontFamily
        font.pixelSize: 15 * Theme.textScale
        Accessible.role: Accessible.Button
        Accessible.name: choice.text
        contentItem: Label {
            text: choice.text
            font: choice.font
            leftPadding: 8
            verticalAlignment: Text.AlignVCenter
            color: Theme.colors.onSurface
        }
        onClicked: choice.chosen(choice.value)
    }

    contentItem: ColumnLayout {
        spacing: 0
        Label {
            Layout.fillWidth: true
            Layout.margins: 16
            text: qsTr("Silenciar notificações")
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 18 * Theme.textScale
            font.weight: Font.DemiBold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Choice {
            value: "oneHour"
            text: qsTr("1 hora")
            onChosen: picked => sheet.model.chooseMute(picked)
        }
        Choice {
            value: "eightHours"
            text: qsTr("8 horas")
            onChosen: picked => sheet.model.chooseMute(picked)
        }
        Choice {
            value: "oneWeek"
            text: qsTr("1 semana")
            onChosen: picked => sheet.model.chooseMute(picked)
        }
        Choice {
            value: "forever"
            text: "Sempre"
            onChosen: picked => sheet.model.chooseMute(picked)
        }
        Item { implicitHeight: 8 }
    }
}
