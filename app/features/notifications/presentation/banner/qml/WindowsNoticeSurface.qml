import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Notifications

// Draws the page filling the window and, while a foreground notice is on show, a raised card in
// the top corner at the reading end with "Fechar" and "Abrir". It names neither the sender nor
// the text, and has no timer.
Item {
    id: surface
    property NoticeBannerModel notices: null
    default property alias page: pageSlot.data

    Item {
        id: pageSlot
        anchors.fill: parent
    }

    Rectangle {
        id: card
        objectName: "windows-notice-banner"
        // Over whatever page is put in.
        z: 1
        visible: surface.notices !== null && surface.notices.showing
        width: Math.min(400, surface.width - 32)
        height: cardColumn.implicitHeight + 24
        y: 16
        x: surface.LayoutMirroring.enabled ? 16 : surface.width - width - 16
        radius: 12
        color: Theme.colors.surfaceContainerHigh
        border.width: 1
        border.color: Theme.colors.outlineVariant

        ColumnLayout {
            id: cardColumn
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 8
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                TrivaloIcon {
                    kind: TrivaloIcon.Conversations
                    size: 24
                    color: Theme.colors.primary
                    Accessible.ignored: true
                }
                Label {
                    objectName: "windows-notice-banner-title"
                    Layout.fillWidth: true
                    text: qsTr("Você recebeu uma mensagem.")
                    wrapMode: Text.WordWrap
                    color: Theme.colors.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 15 * Theme.textScale
                    // Announced as it appears.
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 8
                Button {
                    objectName: "windows-notice-banner-close"
                    flat: true
                    text: qsTr("Fechar")
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    onClicked: surface.notices.dismiss()
                }
                Button {
                    objectName: "windows-notice-banner-open"
                    highlighted: true
                    text: qsTr("Abrir")
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    onClicked: surface.notices.open()
                }
            }
        }
    }
}
