import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core

// The strip above the composer while a message is being edited, with the control that drops the
// edit (and empties the composer).
Rectangle {
    id: banner
    property string preview: ""
    signal cancelRequested()

    objectName: "edit-composer-preview"
    implicitHeight: content.implicitHeight + 12
    color: Theme.colors.surfaceContainerHigh
    Accessible.role: Accessible.Grouping
    Accessible.name: qsTr("Editar mensagem")

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 4
        spacing: 10

        TrivaloIcon {
            kind: TrivaloIcon.Edit
            size: 22
            color: Theme.colors.primary
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Label {
                text: qsTr("Editando mensagem")
                color: Theme.colors.primary
                font.family: Theme.fontFamily
                font.pixelSize: 13 * Theme.textScale
                font.weight: Font.DemiBold
                Layout.fillWidth: true
                elide: Text.ElideRight
            }
            Label {
                text: banner.preview
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 12 * Theme.textScale
                Layout.fillWidth: true
                maximumLineCount: 1
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
        }
        ChatComposerButton {
            objectName: "cancel-edit"
            tooltip: qsTr("Cancelar edição")
            glyphSize: 20
            contentItem: TrivaloIcon { kind: TrivaloIcon.Close; size: 20; color: Theme.colors.onSurfaceVariant }
            onClicked: banner.cancelRequested()
        }
    }
}
