import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// The disappearing-messages choices, all still to come: a sheet along the bottom of the item it
// is declared in, 70 % of its height, whose six durations cannot be chosen.
Popup {
    id: sheet
    objectName: "direct-info-temporary-sheet"

    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: parent ? Math.min(640, parent.width) : 640
    height: parent ? parent.height * 0.7 : 480
    x: parent ? (parent.width - sheet.width) / 2 : 0
    y: parent ? parent.height - sheet.height : 0
    padding: 0

    background: Item {
        clip: true
        // Rounded at the top only: the lower corners reach past the bottom edge and are cut off.
        Rectangle {
            width: parent.width
            height: parent.height + 24
            radius: 24
            color: Theme.colors.surfaceContainerLow
        }
    }

    component DurationRow: ItemDelegate {
        id: row
        Layout.fillWidth: true
        enabled: false
        leftPadding: 24
        rightPadding: 24
        topPadding: 12
        bottomPadding: 12
        font.family: Theme.fontFamily
        font.pixelSize: 15 * Theme.textScale
        Accessible.role: Accessible.Button
        Accessible.name: row.text
        background: Item {}
        contentItem: RowLayout {
            spacing: 16
            InfoGlyph {
                implicitWidth: 22
                implicitHeight: 22
                kind: InfoGlyph.Timer
                color: Theme.colors.outlineVariant
            }
            Text {
                Layout.fillWidth: true
                text: row.text
                font: row.font
                color: Theme.colors.onSurfaceVariant
                elide: Text.ElideRight
            }
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: body.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: body
            width: parent.width
            spacing: 0

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 10
                width: 32
                height: 4
                radius: 2
                color: Theme.colors.onSurfaceVariant
                opacity: 0.4
            }
            Label {
                objectName: "direct-info-temporary-title"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.topMargin: 16
                text: qsTr("Mensagens temporárias")
                wrapMode: Text.Wrap
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 20 * Theme.textScale
                font.weight: Font.DemiBold
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Label {
                objectName: "direct-info-temporary-text"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.topMargin: 8
                Layout.bottomMargin: 8
                text: qsTr("Em breve. As mensagens não serão apagadas automaticamente nesta versão.")
                wrapMode: Text.Wrap
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 14 * Theme.textScale
                Accessible.name: text
            }
            DurationRow { objectName: "direct-info-temporary-24h"; text: qsTr("24 horas") }
            DurationRow { objectName: "direct-info-temporary-7d"; text: qsTr("7 dias") }
            DurationRow { objectName: "direct-info-temporary-15d"; text: qsTr("15 dias") }
            DurationRow { objectName: "direct-info-temporary-30d"; text: qsTr("30 dias") }
            DurationRow { objectName: "direct-info-temporary-60d"; text: qsTr("60 dias") }
            DurationRow { objectName: "direct-info-temporary-90d"; text: qsTr("90 dias") }
            Item { implicitHeight: 16 }
        }
    }
}
