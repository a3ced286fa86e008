import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// The bar under the header while the search has a query: the failure line of the older scan,
// then the older-pages button, the result counter and the arrows to the older and newer result.
Rectangle {
    id: searchBar
    objectName: "in-chat-search-bar"

    required property ChatSearchModel model

    visible: searchBar.model.controlsVisible
    color: Theme.colors.surfaceContainerHighest
    implicitHeight: column.implicitHeight + 8

    component StepButton: ToolButton {
        id: step
        property string glyph
        property string tip
        implicitWidth: 36
        implicitHeight: 36
        Accessible.name: step.tip
        ToolTip.visible: step.hovered
        ToolTip.text: step.tip
        contentItem: Item {
            ChatHeaderGlyph {
                anchors.centerIn: parent
                kind: step.glyph
                size: 20
                color: step.enabled ? Theme.colors.onSurface : Theme.colors.outlineVariant
            }
        }
        background: Rectangle {
            radius: 18
            color: step.hovered && step.enabled ? Theme.colors.surfaceContainerHigh : "transparent"
        }
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: 4
        anchors.leftMargin: 12
        anchors.rightMargin: 4
        spacing: 0

        Label {
            objectName: "search-older-error"
            Layout.fillWidth: true
            Layout.rightMargin: 8
            visible: searchBar.model.olderFailed
            text: searchBar.model.errorText
            wrapMode: Text.Wrap
            color: Theme.colors.error
            font.family: Theme.fontFamily
            font.pixelSize: 12 * Theme.textScale
            Accessible.role: Accessible.AlertMessage
            Accessible.name: searchBar.model.errorText
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 4

            Button {
                id: olderButton
                objectName: "search-older"
                visible: searchBar.model.olderOffered
                enabled: searchBar.model.olderEnabled
                flat: true
                text: searchBar.model.olderText
                font.family: Theme.fontFamily
                font.pixelSize: 13 * Theme.textScale
                onClicked: searchBar.model.searchOlder()
                contentItem: Label {
                    text: olderButton.text
                    font: olderButton.font
                    color: olderButton.enabled ? Theme.colors.primary : Theme.colors.outlineVariant
                }
                background: Rectangle {
                    radius: 16
                    color: olderButton.hovered && olderButton.enabled ? Theme.colors.surfaceContainerHigh : "transparent"
                }
            }
            Item { Layout.fillWidth: true }
            Label {
                objectName: "search-count"
                text: searchBar.model.counterText
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 13 * Theme.textScale
                Accessible.role: Accessible.StaticText
                Accessible.name: searchBar.model.counterText
            }
            StepButton {
                objectName: "search-previous"
                glyph: "up"
                tip: qsTr("Resultado anterior")
                enabled: searchBar.model.stepsEnabled
                onClicked: searchBar.model.previous()
            }
            StepButton {
                objectName: "search-next"
                glyph: "down"
                tip: qsTr("Próximo resultado")
                enabled: searchBar.model.stepsEnabled
                onClicked: searchBar.model.next()
            }
        }
    }
}
