import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Avatars

// One finished call in the panorama layouts: the contact, how the call went and a call back.
Item {
    id: row
    required property string callId
    required property string name
    required property string avatarUrl
    required property string statusText
    required property string kindText
    required property string kindIcon
    required property string statusIcon
    required property string statusTone
    required property string panoramaTime
    required property string recallIcon
    required property string recallTone
    required property string recallTooltip
    required property bool recallEnabled
    signal callBack()

    objectName: "call-history-row-" + callId
    implicitHeight: Math.max(64, content.implicitHeight + 16)

    readonly property color successColor: Theme.dark ? "#66bb6a" : "#2e7d32"
    readonly property color statusColor: statusTone === "error" ? Theme.colors.error
                                       : statusTone === "success" ? successColor
                                       : Theme.colors.onSurfaceVariant

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        spacing: 12

        AuthenticatedAvatar {
            implicitWidth: 52
            implicitHeight: 52
            avatarUrl: row.avatarUrl
            radius: 26
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                Layout.fillWidth: true
                text: row.name
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 16 * Theme.textScale
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            RowLayout {
                spacing: 4
                CallHistoryGlyph {
                    kind: row.statusIcon
                    size: 15
                    color: row.statusColor
                    Accessible.name: row.statusText
                }
                Text {
                    Layout.fillWidth: true
                    text: row.kindText
                    color: Theme.colors.onSurfaceVariant
                    font.family: Theme.fontFamily
                    font.pixelSize: 13 * Theme.textScale
                    elide: Text.ElideRight
                }
            }
            Text {
                Layout.fillWidth: true
                text: row.panoramaTime
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 12 * Theme.textScale
                elide: Text.ElideRight
            }
        }

        ToolButton {
            id: recall
            objectName: "call-history-recall-" + row.callId
            enabled: row.recallEnabled
            implicitWidth: 44
            implicitHeight: 44
            Accessible.name: row.recallTooltip
            ToolTip.visible: hovered
            ToolTip.text: row.recallTooltip
            onClicked: row.callBack()
            background: Rectangle {
                radius: width / 2
                color: recall.down || recall.hovered ? Qt.alpha(Theme.colors.onSurface, 0.08) : "transparent"
            }
            contentItem: TrivaloIcon {
                kind: row.recallIcon === "video" ? TrivaloIcon.Video : TrivaloIcon.Phone
                size: 24
                color: !recall.enabled ? Theme.colors.outlineVariant
                     : row.recallTone === "error" ? Theme.colors.error : Theme.colors.primary
            }
        }
    }
}
