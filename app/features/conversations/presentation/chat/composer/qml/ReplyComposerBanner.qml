import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// The strip above the composer while a reply is being written: who is answered and what they
// wrote, with the control that drops the reply (the text stays).
Rectangle {
    id: banner
    property string senderName: ""
    property string preview: ""
    signal cancelRequested()

    objectName: "reply-composer-preview"
    implicitHeight: content.implicitHeight + 12
    color: Theme.colors.surfaceContainerHigh

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 4
        spacing: 10

        ChatComposerGlyph {
            kind: ChatComposerGlyph.Reply
            color: Theme.colors.primary
            Layout.preferredWidth: 22
            Layout.preferredHeight: 22
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Label {
                text: qsTr("Respondendo a")
                color: Theme.colors.primary
                font.family: Theme.fontFamily
                font.pixelSize: 13 * Theme.textScale
                font.weight: Font.DemiBold
                Layout.fillWidth: true
                elide: Text.ElideRight
            }
            Label {
                text: banner.senderName
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 12 * Theme.textScale
                Layout.fillWidth: true
                elide: Text.ElideRight
            }
            Label {
                text: banner.preview
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 14 * Theme.textScale
                Layout.fillWidth: true
                maximumLineCount: 1
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
        }
        ChatComposerButton {
            objectName: "cancel-reply"
            tooltip: qsTr("Cancelar resposta")
            glyphSize: 20
            contentItem: TrivaloIcon { kind: TrivaloIcon.Close; size: 20; color: Theme.colors.onSurfaceVariant }
            onClicked: banner.cancelRequested()
        }
    }
}
