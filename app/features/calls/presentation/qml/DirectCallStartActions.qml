import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core

// The chat header's pair of call buttons, video first and then voice. While `callsEnabled` is
// false both stay where they are, drawn as disabled, and ask for nothing: the header keeps its
// shape whether or not a call can start now.
RowLayout {
    id: actions
    objectName: "direct-call-start-actions"

    property bool callsEnabled: true
    signal videoCallRequested()
    signal voiceCallRequested()

    spacing: 2

    component StartButton: ToolButton {
        id: button
        property int iconKind: TrivaloIcon.Phone
        property string tip: ""
        implicitWidth: 40
        implicitHeight: 40
        display: AbstractButton.IconOnly
        Accessible.name: button.tip
        ToolTip.visible: button.hovered && button.tip !== ""
        ToolTip.text: button.tip
        contentItem: Item {
            TrivaloIcon {
                anchors.centerIn: parent
                kind: button.iconKind
                size: 24
                color: button.enabled ? Theme.colors.onSurface : Theme.colors.outlineVariant
            }
        }
        background: Rectangle {
            radius: 20
            color: button.hovered && button.enabled ? Theme.colors.surfaceContainerHigh : "transparent"
        }
    }

    StartButton {
        objectName: "start-video-call"
        enabled: actions.callsEnabled
        iconKind: TrivaloIcon.Video
        tip: qsTr("Iniciar chamada de vídeo")
        onClicked: actions.videoCallRequested()
    }
    StartButton {
        objectName: "start-voice-call"
        enabled: actions.callsEnabled
        iconKind: TrivaloIcon.Phone
        tip: qsTr("Iniciar chamada de voz")
        onClicked: actions.voiceCallRequested()
    }
}
