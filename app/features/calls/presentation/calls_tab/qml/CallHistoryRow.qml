import QtQuick
import QtQuick.Layouts
import Trivalo.Core

// One finished call as a card, outside the panorama layouts: no tap action, no name.
Rectangle {
    id: row
    required property string callId
    required property string title
    required property string statusText
    required property string directionText
    required property string directionIcon
    required property string kindText
    required property string kindIcon
    required property string plainTone
    required property string plainTime
    property string avatarLabel: ""

    objectName: "call-history-row-" + callId
    implicitHeight: content.implicitHeight + 24
    radius: 12
    color: Theme.colors.surfaceContainerLow
    border.color: Theme.colors.outlineVariant

    readonly property color toneColor: plainTone === "error" ? Theme.colors.error : Theme.colors.onSurface

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12

        Rectangle {
            objectName: "call-history-avatar-placeholder"
            Layout.alignment: Qt.AlignTop
            implicitWidth: 44
            implicitHeight: 44
            radius: 22
            color: Theme.colors.surfaceContainerHighest
            Accessible.role: Accessible.Graphic
            Accessible.name: row.avatarLabel
            TrivaloIcon {
                anchors.centerIn: parent
                kind: TrivaloIcon.Person
                size: 24
                color: Theme.colors.onSurfaceVariant
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Text {
                Layout.fillWidth: true
                text: row.title
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 16 * Theme.textScale
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            RowLayout {
                spacing: 6
                CallHistoryGlyph {
                    kind: row.directionIcon
                    size: 18
                    color: row.toneColor
                    Accessible.name: row.directionText
                }
                Text {
                    Layout.fillWidth: true
                    text: row.statusText
                    color: row.toneColor
                    font.family: Theme.fontFamily
                    font.pixelSize: 14 * Theme.textScale
                    elide: Text.ElideRight
                }
            }
            RowLayout {
                spacing: 6
                TrivaloIcon {
                    kind: row.kindIcon === "video" ? TrivaloIcon.Video : TrivaloIcon.Phone
                    size: 18
                    color: Theme.colors.onSurfaceVariant
                    Accessible.name: row.kindText
                }
                Text {
                    Layout.fillWidth: true
                    text: row.kindText + " • " + row.plainTime
                    color: Theme.colors.onSurfaceVariant
                    font.family: Theme.fontFamily
                    font.pixelSize: 13 * Theme.textScale
                    elide: Text.ElideRight
                }
            }
        }
    }
}
