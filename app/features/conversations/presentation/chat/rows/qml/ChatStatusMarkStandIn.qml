import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Avatars

// Stand-in for the delivery mark until MessageStatusIndicator joins the module; it has the same
// inputs and signal, and goes away when the row uses the real mark.
Item {
    id: mark

    property string status: ""
    property bool retryEnabled: false
    property bool retrying: false
    property color tint: Theme.colors.onSurfaceVariant

    signal retryRequested()

    implicitWidth: retrying ? 14 : (status === "failed" ? 24 : glyph.implicitWidth)
    implicitHeight: retrying ? 14 : (status === "failed" ? 24 : glyph.implicitHeight)

    AvatarProgressRing {
        objectName: "message-status-retrying"
        visible: mark.retrying
        anchors.fill: parent
        strokeWidth: 2
        color: mark.tint
        Accessible.role: Accessible.Indicator
        Accessible.name: qsTr("Reenviando mensagem")
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: mark.retrying
        }
    }
    Label {
        id: glyph
        objectName: "message-status-" + mark.status
        visible: !mark.retrying && mark.status !== "failed"
        anchors.centerIn: parent
        text: mark.status === "pending" ? "◷" : mark.status === "sent" ? "✓" : mark.status === "delivered"
                                                                               || mark.status === "read" ? "✓✓" : ""
        color: mark.status === "read" ? Theme.chatColors.readReceipt : mark.tint
        font.pixelSize: 12 * Theme.textScale
        Accessible.name: mark.status === "pending" ? qsTr("Mensagem pendente")
                         : mark.status === "sent" ? qsTr("Mensagem enviada")
                         : mark.status === "delivered" ? qsTr("Mensagem entregue")
                         : mark.status === "read" ? qsTr("Mensagem lida") : ""
    }
    ToolButton {
        id: retry
        objectName: "retry-message"
        visible: !mark.retrying && mark.status === "failed"
        anchors.fill: parent
        padding: 0
        enabled: mark.retryEnabled
        ToolTip.visible: hovered
        ToolTip.text: qsTr("Tentar reenviar mensagem")
        Accessible.name: qsTr("Falha no envio")
        onClicked: mark.retryRequested()
        background: Rectangle {
            radius: width / 2
            color: Theme.colors.onSurface
            opacity: retry.down ? 0.12 : retry.hovered ? 0.08 : 0
        }
        contentItem: Label {
            text: "!"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: Theme.colors.error
            font.pixelSize: 14 * Theme.textScale
            font.weight: Font.Bold
        }
    }
}
