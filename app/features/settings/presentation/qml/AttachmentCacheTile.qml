import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Trivalo.Core
import Trivalo.Settings

// The storage row of the downloaded attachments: their size, "Recalcular" after a failed
// measurement, and the clear behind a confirmation. The model holds every state; the row measures
// again whenever it comes into view, so the size shown is current.
Item {
    id: tile
    required property AttachmentCacheTileModel model

    objectName: "attachment-cache-tile"
    visible: tile.model.shown
    implicitHeight: tile.model.shown ? row.implicitHeight + 16 : 0
    onVisibleChanged: if (tile.visible) tile.model.refresh()
    Component.onCompleted: if (tile.visible) tile.model.refresh()

    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 16

        Item {
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            TrivaloIcon {
                anchors.centerIn: parent
                visible: !tile.model.busy
                kind: TrivaloIcon.Attachment
                size: 24
                color: Theme.colors.onSurfaceVariant
            }
            BusyIndicator {
                anchors.centerIn: parent
                visible: tile.model.busy
                running: tile.model.busy
                width: 22
                height: 22
                padding: 0
                Accessible.ignored: true
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: tile.model.title
                elide: Text.ElideRight
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 16 * Theme.textScale
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Label {
                objectName: "attachment-cache-size"
                Layout.fillWidth: true
                text: tile.model.usage
                wrapMode: Text.WordWrap
                color: tile.model.canRetry ? Theme.colors.error : Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 13 * Theme.textScale
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Label {
                objectName: "attachment-cache-notice"
                Layout.fillWidth: true
                visible: text !== ""
                text: tile.model.notice
                wrapMode: Text.WordWrap
                color: Theme.colors.error
                font.family: Theme.fontFamily
                font.pixelSize: 13 * Theme.textScale
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Flow {
                Layout.fillWidth: true
                Layout.topMargin: 4
                spacing: 8
                Button {
                    id: retryButton
                    objectName: "retry-attachment-cache-usage"
                    visible: tile.model.canRetry
                    flat: true
                    text: qsTr("Recalcular")
                    font.family: Theme.fontFamily
                    font.pixelSize: 14 * Theme.textScale
                    Accessible.name: text
                    Accessible.onPressAction: clicked()
                    contentItem: Text {
                        text: retryButton.text
                        font: retryButton.font
                        color: Theme.colors.primary
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    onClicked: tile.model.refresh()
                }
                Button {
                    id: clearButton
                    objectName: "clear-attachment-cache"
                    enabled: tile.model.canClear
                    flat: true
                    text: qsTr("Limpar cache de anexos")
                    leftPadding: 16
                    rightPadding: 16
                    font.family: Theme.fontFamily
                    font.pixelSize: 14 * Theme.textScale
                    Accessible.name: text
                    Accessible.onPressAction: clicked()
                    contentItem: Text {
                        text: clearButton.text
                        font: clearButton.font
                        color: clearButton.enabled ? Theme.colors.primary : Theme.colors.onSurfaceVariant
                        opacity: clearButton.enabled ? 1 : 0.6
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle {
                        radius: height / 2
                        color: clearButton.hovered && clearButton.enabled ? Theme.colors.surfaceContainerHigh : "transparent"
                        border.width: 1
                        border.color: Theme.colors.outlineVariant
                    }
                    onClicked: tile.model.askToClear()
                }
            }
        }
    }

    // Open while the model asks; every way of closing it answers the model.
    Dialog {
        id: confirmation
        objectName: "attachment-cache-clear-dialog"
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        width: parent ? Math.min(420, parent.width - 32) : 420
        padding: 16
        topPadding: 0
        modal: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onClosed: tile.model.dismissClear()
        function follow() {
            if (tile.model.confirming)
                confirmation.open()
            else
                confirmation.close()
        }
        Component.onCompleted: confirmation.follow()
        Connections {
            target: tile.model
            function onChanged() { confirmation.follow() }
        }

        background: Rectangle {
            radius: 16
            color: Theme.colors.surfaceContainerHigh
        }
        header: Label {
            text: qsTr("Limpar cache de anexos?")
            padding: 16
            bottomPadding: 8
            wrapMode: Text.WordWrap
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 18 * Theme.textScale
            font.weight: Font.DemiBold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        contentItem: Label {
            text: qsTr("Os ficheiros armazenados serão removidos e poderão ser baixados novamente quando necessário.")
            wrapMode: Text.WordWrap
            color: Theme.colors.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 14 * Theme.textScale
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        component DialogAction: Button {
            id: action
            property bool filled: false
            font.family: Theme.fontFamily
            font.pixelSize: 14 * Theme.textScale
            Accessible.name: action.text
            Accessible.onPressAction: action.clicked()
            contentItem: Text {
                text: action.text
                font: action.font
                color: action.filled ? Theme.colors.onPrimary : Theme.colors.primary
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                radius: height / 2
                color: action.filled ? Theme.colors.primary : "transparent"
            }
        }

        footer: Flow {
            layoutDirection: Qt.RightToLeft
            padding: 12
            spacing: 8
            // Laid out from the end: the last action of the row comes first here.
            DialogAction {
                objectName: "confirm-clear-attachment-cache"
                filled: true
                text: qsTr("Limpar")
                onClicked: tile.model.confirmClear()
            }
            DialogAction {
                objectName: "cancel-clear-attachment-cache"
                text: qsTr("Cancelar")
                onClicked: tile.model.dismissClear()
            }
        }
    }
}
