import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// The app bar of selection mode: leave the selection, how many are selected, delete them, and the
// batch menu the model lists.
Rectangle {
    id: bar
    objectName: "conversation-selection-bar"
    required property ConversationListPageModel model

    color: Theme.colors.surface

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 8
        spacing: 4

        ConversationListToolButton {
            objectName: "cancel-selection"
            tooltip: qsTr("Cancelar selecao")
            contentItem: TrivaloIcon {
                kind: TrivaloIcon.Close
                size: 24
                color: Theme.colors.onSurface
            }
            onClicked: bar.model.clearSelection()
        }
        Label {
            objectName: "selection-title"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            text: bar.model.selectionTitle
            maximumLineCount: 1
            elide: Text.ElideRight
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 20 * Theme.textScale
            font.weight: Font.Medium
            Accessible.role: Accessible.Heading
        }
        ConversationListToolButton {
            objectName: "delete-selected-conversations"
            enabled: bar.model.canDeleteSelection
            tooltip: qsTr("Apagar conversas")
            contentItem: TrivaloIcon {
                kind: TrivaloIcon.Trash
                size: 24
                color: Theme.colors.onSurface
            }
            onClicked: bar.model.deleteSelection()
        }
        ConversationListToolButton {
            id: bulk
            objectName: "bulk-actions"
            enabled: !bar.model.readOnly
            tooltip: qsTr("Acoes em lote")
            contentItem: TrivaloIcon {
                kind: TrivaloIcon.More
                size: 24
                color: Theme.colors.onSurface
            }
            onClicked: bulkMenu.popup(bulk, bulk.width - bulkMenu.width, bulk.height)

            ConversationListMenu {
                id: bulkMenu
                // The items follow the model (one pair per folder), so they are made as it changes.
                Instantiator {
                    model: bar.model.batchMenu
                    delegate: ConversationListMenuItem {
                        objectName: model.key // qmllint disable unqualified
                        text: model.label // qmllint disable unqualified
                        enabled: model.enabled // qmllint disable unqualified
                        onTriggered: bar.model.batchAction(model.value) // qmllint disable unqualified
                    }
                    onObjectAdded: (index, object) => bulkMenu.insertItem(index, object)
                    onObjectRemoved: (index, object) => bulkMenu.removeItem(object)
                }
            }
        }
    }
}
