import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Trivalo.Core
import Trivalo.Conversations

// Adds the contact to one of the user's groups, or starts a new group with the contact chosen.
Popup {
    id: sheet
    objectName: "direct-info-group-sheet"

    required property DirectConversationInfoPageModel model

    parent: T.Overlay.overlay
    width: parent ? Math.min(560, parent.width) : 560
    height: Math.min(implicitHeight, parent ? parent.height * 0.75 : implicitHeight)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    modal: true
    padding: 0
    visible: sheet.model.groupSheetOpen
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: {
        if (sheet.model.groupSheetOpen)
            sheet.model.chooseGroup("")
    }
    background: Rectangle {
        radius: 16
        color: Theme.colors.surfaceContainerHigh
    }

    component SheetRow: ItemDelegate {
        id: row
        property int glyph: InfoGlyph.Group
        Layout.fillWidth: true
        implicitHeight: 52
        font.family: Theme.fontFamily
        font.pixelSize: 15 * Theme.textScale
        Accessible.role: Accessible.Button
        Accessible.name: row.text
        contentItem: RowLayout {
            spacing: 12
            InfoGlyph {
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                kind: row.glyph
                color: Theme.colors.onSurfaceVariant
            }
            Label {
                Layout.fillWidth: true
                text: row.text
                font: row.font
                elide: Text.ElideRight
                color: Theme.colors.onSurface
            }
        }
    }

    contentItem: ColumnLayout {
        spacing: 0
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            implicitWidth: 32
            implicitHeight: 4
            radius: 2
            color: Theme.colors.outlineVariant
        }
        BusyIndicator {
            objectName: "direct-info-groups-loading"
            Layout.alignment: Qt.AlignHCenter
            Layout.margins: 24
            visible: sheet.model.groupSheetPhase === "loading"
            running: visible
            Accessible.name: qsTr("Carregando")
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            visible: sheet.model.groupSheetPhase === "error"
            Label {
                objectName: "direct-info-groups-error"
                Layout.fillWidth: true
                text: qsTr("Não foi possível carregar seus grupos.")
                wrapMode: Text.WordWrap
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 15 * Theme.textScale
                Accessible.name: text
            }
            ToolButton {
                objectName: "direct-info-groups-retry"
                text: "\u21bb"
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Tentar novamente")
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Tentar novamente")
                onClicked: sheet.model.reloadGroups()
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            visible: sheet.model.groupSheetPhase === "data"
            Label {
                objectName: "direct-info-groups-heading"
                Layout.fillWidth: true
                Layout.margins: 16
                text: sheet.model.groupSheetHeading
                wrapMode: Text.WordWrap
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 17 * Theme.textScale
                font.weight: Font.DemiBold
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Repeater {
                model: sheet.model.groups
                // qmllint disable unqualified
                delegate: SheetRow {
                    required property string groupId
                    required property string title
                    objectName: "direct-info-group-" + groupId
                    text: title
                    onClicked: sheet.model.chooseGroup(groupId)
                }
                // qmllint enable unqualified
            }
            Label {
                objectName: "direct-info-groups-none"
                Layout.fillWidth: true
                Layout.margins: 16
                visible: sheet.model.groups.count === 0
                text: qsTr("Nenhum grupo disponível para adicionar este contato.")
                wrapMode: Text.WordWrap
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 14 * Theme.textScale
                Accessible.name: text
            }
            SheetRow {
                objectName: "direct-info-create-group"
                glyph: InfoGlyph.GroupAdd
                text: qsTr("Criar grupo")
                onClicked: sheet.model.createGroup()
            }
        }
        Item { implicitHeight: 8 }
    }
}
