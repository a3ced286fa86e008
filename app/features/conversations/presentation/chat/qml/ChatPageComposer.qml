import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// The composer's place: a field and a send button. Enter is a line break; the button sends.
Rectangle {
    id: composer
    objectName: "chat-composer"
    required property ChatPageModel model

    implicitHeight: row.implicitHeight + 16
    color: Theme.colors.surface
    enabled: composer.model.composerEnabled

    Connections {
        target: composer.model
        function onComposerFocusRequested() { field.forceActiveFocus() }
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 8
        spacing: 4

        TextArea {
            id: field
            objectName: "chat-composer-input"
            Layout.fillWidth: true
            wrapMode: TextEdit.Wrap
            placeholderText: qsTr("Mensagem")
            text: composer.model.composerText
            onTextChanged: {
                if (text !== composer.model.composerText) composer.model.setComposerText(text)
            }
        }
        Button {
            objectName: "chat-send-button"
            text: "\u27A4"
            enabled: !composer.model.sending
            onClicked: composer.model.send()
        }
    }
}
