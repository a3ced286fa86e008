import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Trivalo.Core
import Trivalo.Conversations

// "Microphone options": a voice message (with the press pad) or dictation into the draft. Open
// while the action asks; every way of closing it answers the action once.
Dialog {
    id: dialog
    required property VoiceComposeAction action

    objectName: "voice-compose-options"
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: parent ? Math.min(400, parent.width - 32) : 400
    padding: 8
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: dialog.action.dismissOptions()
    function follow() {
        if (dialog.action.dialog === VoiceComposeAction.Options)
            dialog.open()
        else
            dialog.close()
    }
    Component.onCompleted: dialog.follow()
    Connections {
        target: dialog.action
        function onDialogChanged() { dialog.follow() }
    }

    background: Rectangle {
        radius: 16
        color: Theme.colors.surfaceContainerHigh
    }
    header: Label {
        text: qsTr("Opções do microfone")
        padding: 16
        bottomPadding: 4
        color: Theme.colors.onSurface
        font.family: Theme.fontFamily
        font.pixelSize: 18 * Theme.textScale
        font.weight: Font.DemiBold
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    contentItem: ColumnLayout {
        spacing: 0
        VoiceOptionsEntry {
            objectName: "voice-compose-option-record"
            Layout.fillWidth: true
            glyph: ChatComposerGlyph.Microphone
            title: qsTr("Enviar áudio")
            subtitle: qsTr("Grave com as mãos livres ou segurando o microfone.")
            onClicked: dialog.action.chooseRecord()
        }
        VoiceOptionsEntry {
            objectName: "voice-compose-option-dictate"
            Layout.fillWidth: true
            glyph: ChatComposerGlyph.VoiceKeyboard
            title: qsTr("Transcrever para texto")
            onClicked: dialog.action.chooseDictate()
        }
    }
}
