import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Auth

// The saved conversation list (or the connecting state) while the session restores.
Item {
    id: page
    objectName: "local-list-startup-page"

    property LocalListStartupPageModel model: null
    readonly property bool hasList: model !== null && model.hasList

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Label {
            objectName: "local-list-startup-title"
            Layout.fillWidth: true
            Layout.margins: 16
            text: qsTr("Conversas")
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 22 * Theme.textScale
            font.weight: Font.DemiBold
        }

        RowLayout {
            objectName: "local-list-startup-status"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 8
            spacing: 12

            TrivaloIcon {
                kind: TrivaloIcon.Sync
                size: 24
                color: Theme.colors.onSurfaceVariant
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    objectName: "local-list-startup-status-title"
                    Layout.fillWidth: true
                    text: page.model ? page.model.statusTitle : ""
                    color: Theme.colors.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 15 * Theme.textScale
                }
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: page.model ? page.model.statusSubtitle : ""
                    color: Theme.colors.onSurfaceVariant
                    font.family: Theme.fontFamily
                    font.pixelSize: 13 * Theme.textScale
                }
            }
            ToolButton {
                objectName: "local-list-startup-retry"
                text: "\u21bb"
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Tentar novamente")
                onClicked: if (page.model) page.model.retry()
            }
        }

        Item {
            visible: !page.hasList
            Layout.fillWidth: true
            Layout.fillHeight: true
            TrivaloIcon {
                anchors.centerIn: parent
                kind: TrivaloIcon.Conversations
                size: 48
                color: Theme.colors.onSurfaceVariant
            }
        }

        TextField {
            objectName: "local-list-startup-search"
            visible: page.hasList
            Layout.fillWidth: true
            Layout.margins: 16
            placeholderText: qsTr("Buscar na lista salva")
            onTextChanged: if (page.model) page.model.searchText = text
        }

        Label {
            objectName: "local-list-startup-truncated"
            visible: page.hasList && page.model !== null && page.model.truncated
            Layout.leftMargin: 16
            text: qsTr("Mostrando até 100 conversas salvas.")
            color: Theme.colors.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 12 * Theme.textScale
        }

        ListView {
            objectName: "local-list-startup-rows"
            visible: page.hasList
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: page.model ? page.model.rows : null
            delegate: LocalListPreviewTile {
                width: ListView.view.width
            }
        }
    }
}
