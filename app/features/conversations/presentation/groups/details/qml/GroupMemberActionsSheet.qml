import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// What an owner or admin can do to one member, from the offers the model took when it opened.
GroupSheetFrame {
    id: sheet
    objectName: "group-member-actions-sheet"

    required property GroupMemberActionsSheetModel actions

    function follow() {
        if (sheet.actions.open)
            sheet.open()
        else
            sheet.close()
    }
    Component.onCompleted: sheet.follow()
    onDismissed: sheet.actions.close()

    Connections {
        target: sheet.actions
        function onChanged() { sheet.follow() }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 4
        RowLayout {
            Layout.fillWidth: true
            Layout.bottomMargin: 8
            spacing: 12
            Label {
                objectName: "group-member-actions-name"
                Layout.fillWidth: true
                text: sheet.actions.displayName
                elide: Text.ElideRight
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 18 * Theme.textScale
                font.weight: Font.Medium
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            GroupRoleChip {
                role: sheet.actions.role
            }
        }
        GroupSheetRow {
            objectName: "promote-group-member"
            Layout.fillWidth: true
            visible: sheet.actions.offersPromote
            glyph: InfoGlyph.Shield
            title: "Promover a administrador"
            onActivated: sheet.actions.promote()
        }
        GroupSheetRow {
            objectName: "demote-group-member"
            Layout.fillWidth: true
            visible: sheet.actions.offersDemote
            glyph: InfoGlyph.Person
            title: "Rebaixar a membro"
            onActivated: sheet.actions.demote()
        }
        GroupSheetRow {
            objectName: "transfer-to-group-member"
            Layout.fillWidth: true
            visible: sheet.actions.offersTransfer
            glyph: InfoGlyph.Badge
            title: "Transferir propriedade"
            onActivated: sheet.actions.transfer()
        }
        GroupSheetRow {
            objectName: "remove-group-member"
            Layout.fillWidth: true
            glyph: InfoGlyph.PersonRemove
            destructive: true
            title: "Remover do grupo"
            onActivated: sheet.actions.remove()
        }
    }
}
