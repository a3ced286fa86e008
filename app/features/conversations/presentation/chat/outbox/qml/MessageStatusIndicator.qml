import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Conversations

// The delivery mark after the time of an own message. A failed message gets a small retry
// button, enabled only when the page can retry it; while the retry runs (the page's
// MessageStatusRetries decides, one at a time per message) a spinner replaces the mark, whatever
// the message's status says.
Item {
    id: indicator
    objectName: "message-status-indicator"
    // The message's local status: "pending", "sent", "delivered", "read" or "failed".
    required property string status
    property bool retryEnabled: false
    property bool retrying: false
    // The ambient icon colour of the line the mark sits on; only the read mark has its own.
    property color iconColor: Theme.colors.onSurfaceVariant
    // The read mark's colour is the chat palette's eleventh, the read receipt's.
    property color readColor: Theme.chatColors.readReceipt

    signal retryRequested()

    readonly property bool failed: !indicator.retrying && indicator.status === "failed"
    readonly property string labelKey: indicator.retrying ? LocalOutboxTexts.retryingKey
                                                          : LocalOutboxTexts.messageStatusKey(indicator.status)

    implicitWidth: indicator.failed ? 24 : (!indicator.retrying && indicator.status === "read" ? 15 : 14)
    implicitHeight: indicator.implicitWidth

    // What a screen reader says for the mark.
    readonly property string label: qsTr(indicator.labelKey)

    Accessible.role: Accessible.StaticText
    Accessible.name: indicator.label

    // A 14 × 14 spinner with a 2 px stroke: a faint ring and, turning over it, half of a full one.
    Item {
        id: spinner
        objectName: "message-status-retrying"
        anchors.centerIn: parent
        width: 14
        height: 14
        visible: indicator.retrying
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: "transparent"
            border.width: 2
            border.color: indicator.iconColor
            opacity: 0.3
        }
        Item {
            width: parent.width / 2
            height: parent.height
            clip: true
            Rectangle {
                width: spinner.width
                height: spinner.height
                radius: width / 2
                color: "transparent"
                border.width: 2
                border.color: indicator.iconColor
            }
        }
        RotationAnimator on rotation {
            running: spinner.visible
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
        }
    }

    TrivaloIcon {
        id: mark
        objectName: "message-status-mark"
        anchors.centerIn: parent
        visible: !indicator.retrying && !indicator.failed
        kind: indicator.status === "pending" ? TrivaloIcon.Clock
              : indicator.status === "sent" ? TrivaloIcon.Check : TrivaloIcon.DoneAll
        size: indicator.status === "read" ? 15 : 14
        color: indicator.status === "read" ? indicator.readColor : indicator.iconColor
    }

    ToolButton {
        id: retry
        objectName: "retry-message"
        anchors.fill: parent
        visible: indicator.failed
        enabled: indicator.retryEnabled
        padding: 0
        ToolTip.visible: retry.hovered
        ToolTip.text: qsTr(LocalOutboxTexts.retryTooltipKey)
        Accessible.name: qsTr(LocalOutboxTexts.retryTooltipKey)
        contentItem: Item {
            TrivaloIcon {
                anchors.centerIn: parent
                kind: TrivaloIcon.ErrorOutline
                size: 16
                color: Theme.colors.error
            }
        }
        background: Rectangle {
            radius: 12
            color: retry.down || retry.hovered ? Theme.colors.surfaceContainerHighest : "transparent"
        }
        onClicked: {
            if (indicator.retryEnabled && !indicator.retrying)
                indicator.retryRequested()
        }
    }
}
