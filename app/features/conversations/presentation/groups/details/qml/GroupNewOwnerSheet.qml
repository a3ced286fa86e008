import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// "Escolher novo proprietário": the members who can take the group over, with their loading
// state. The model closes it by itself when the session, the role or the group changes.
GroupSheetFrame {
    id: sheet
    objectName: "group-new-owner-sheet"

    required property GroupNewOwnerSheetModel picker

    function follow() {
        if (sheet.picker.open)
            sheet.open()
        else
            sheet.close()
    }
    Component.onCompleted: sheet.follow()
    onDismissed: if (sheet.picker.open) sheet.picker.dismiss()

    Connections {
        target: sheet.picker
        function onChanged() { sheet.follow() }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 4
        Label {
            Layout.fillWidth: true
            text: qsTr("Escolher novo proprietário")
            wrapMode: Text.Wrap
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 18 * Theme.textScale
            font.weight: Font.Medium
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Label {
            Layout.fillWidth: true
            Layout.bottomMargin: 8
            text: "Você passará a ser administrador do grupo."
            wrapMode: Text.Wrap
            color: Theme.colors.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 14 * Theme.textScale
            Accessible.name: text
        }
        ListView {
            objectName: "group-new-owner-rows"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 320)
            clip: true
            interactive: contentHeight > height
            model: sheet.picker.rows
            delegate: GroupSheetRow {
                id: candidate
                required property string userId
                required property string displayName
                objectName: "group-new-owner-" + candidate.userId
                width: ListView.view.width
                glyph: InfoGlyph.Person
                title: candidate.displayName
                chevron: true
                enabled: !sheet.picker.busy // qmllint disable unqualified
                onActivated: sheet.picker.choose(candidate.userId) // qmllint disable unqualified
            }
        }
        Label {
            objectName: "group-new-owner-error"
            Layout.fillWidth: true
            visible: sheet.picker.errorText !== ""
            text: sheet.picker.errorText
            wrapMode: Text.Wrap
            color: Theme.colors.error
            font.family: Theme.fontFamily
            font.pixelSize: 14 * Theme.textScale
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        BusyIndicator {
            objectName: "group-new-owner-loading"
            Layout.alignment: Qt.AlignHCenter
            visible: sheet.picker.footer === "loading"
            running: visible
            Accessible.name: qsTr("Carregando participantes")
        }
        Button {
            objectName: "group-ownership-load"
            Layout.alignment: Qt.AlignHCenter
            visible: sheet.picker.footer === "load"
            flat: true
            text: sheet.picker.loadText
            font.family: Theme.fontFamily
            Accessible.name: text
            onClicked: sheet.picker.loadMore()
        }
        Label {
            objectName: "group-new-owner-empty"
            Layout.fillWidth: true
            visible: sheet.picker.footer === "empty"
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("Nenhum outro participante disponível.")
            wrapMode: Text.Wrap
            color: Theme.colors.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 14 * Theme.textScale
            Accessible.name: text
        }
    }
}
