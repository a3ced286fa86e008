import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Conversations

// The composer's microphone: a round button whose pointer and keys go to the action, which
// tells a tap from a one-second press and opens the options and dictation dialogs it owns.
Item {
    id: mic
    required property VoiceComposeAction action
    // A press hides the tooltip until the pointer leaves and comes back.
    property bool pressedSinceEntered: false

    objectName: "voice-compose-microphone"
    implicitWidth: 48
    implicitHeight: 48
    activeFocusOnTab: true
    onActiveFocusChanged: mic.action.setFocusHighlight(mic.activeFocus)
    Keys.onPressed: (event) => { event.accepted = mic.action.keyPressed(event.key, event.modifiers) }

    Accessible.role: Accessible.Button
    Accessible.name: qsTr("Gravar mensagem de voz")
    Accessible.description: qsTr("Mantenha pressionado por um segundo para mais opções. No teclado, use Shift e F10.")
    Accessible.focusable: true
    Accessible.onPressAction: mic.action.activate()
    Accessible.onToggleAction: mic.action.showOptions()

    ToolTip.visible: pointer.containsMouse && !mic.pressedSinceEntered
    ToolTip.text: qsTr("Gravar mensagem de voz")
    ToolTip.delay: 600

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Theme.colors.primary
        border.width: mic.action.focusHighlight ? 2 : 0
        border.color: Theme.colors.onSurface
    }
    ChatComposerGlyph {
        anchors.centerIn: parent
        width: 24
        height: 24
        kind: ChatComposerGlyph.Microphone
        color: Theme.colors.onPrimary
    }
    MouseArea {
        id: pointer
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: Qt.PointingHandCursor
        hoverEnabled: true
        onContainsMouseChanged: if (!pointer.containsMouse) mic.pressedSinceEntered = false
        onPressed: (mouse) => {
            mic.pressedSinceEntered = true
            if (mouse.button === Qt.LeftButton)
                mic.action.pressed()
        }
        onReleased: (mouse) => {
            if (mouse.button === Qt.LeftButton)
                mic.action.released()
        }
        onClicked: (mouse) => {
            if (mouse.button === Qt.RightButton)
                mic.action.secondaryClicked()
        }
        onCanceled: mic.action.pressCancelled()
    }

    VoiceOptionsDialog {
        action: mic.action
    }
    Loader {
        active: mic.action.dictation !== null
        sourceComponent: VoiceDictationDialog {
            model: mic.action.dictation // qmllint disable unqualified
        }
    }
}
