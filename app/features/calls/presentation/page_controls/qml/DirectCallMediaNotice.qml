import QtQuick
import Trivalo.Core
import Trivalo.Calls

// The one line that explains a running voice/video change; nothing while there is none.
Rectangle {
    id: notice
    objectName: "call-media-transition-status"

    required property DirectCallControlsModel controlsModel

    visible: notice.controlsModel.mediaNoticeText !== ""
    radius: 18
    color: notice.controlsModel.mediaNoticeOverVideo ? Qt.rgba(0, 0, 0, 0.45) : Theme.colors.surfaceContainerHigh
    implicitWidth: label.implicitWidth + 32
    implicitHeight: label.implicitHeight + 20

    Accessible.role: Accessible.StaticText
    Accessible.name: label.text

    Text {
        id: label
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        text: notice.controlsModel.mediaNoticeText
        color: notice.controlsModel.mediaNoticeOverVideo ? "white" : Theme.colors.onSurface
        font.family: Theme.fontFamily
    }
}
