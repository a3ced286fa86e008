import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// "Mensagens temporárias": announced only; none of its durations can be chosen yet.
GroupSheetFrame {
    id: sheet
    objectName: "group-temporary-messages-sheet"

    required property GroupInformationModel information

    maxHeightShare: 0.7
    function follow() {
        if (sheet.information.temporaryMessagesOpen)
            sheet.open()
        else
            sheet.close()
    }
    Component.onCompleted: sheet.follow()
    onDismissed: if (sheet.information.temporaryMessagesOpen) sheet.information.close()

    Connections {
        target: sheet.information
        function onChanged() { sheet.follow() }
    }

    Flickable {
        anchors.fill: parent
        implicitHeight: column.implicitHeight
        contentHeight: column.implicitHeight
        clip: true
        ColumnLayout {
            id: column
            width: parent.width
            spacing: 8
            Label {
                Layout.fillWidth: true
                text: qsTr("Mensagens temporárias")
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 18 * Theme.textScale
                font.weight: Font.Medium
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("Em breve. As mensagens não serão apagadas automaticamente nesta versão.")
                wrapMode: Text.Wrap
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 14 * Theme.textScale
                Accessible.name: text
            }
            Repeater {
                model: [qsTr("24 horas"), qsTr("7 dias"), qsTr("15 dias"), qsTr("30 dias"), qsTr("60 dias"), qsTr("90 dias")]
                delegate: GroupSheetRow {
                    required property string modelData
                    Layout.fillWidth: true
                    enabled: false
                    glyph: InfoGlyph.Timer
                    title: modelData
                }
            }
        }
    }
}
