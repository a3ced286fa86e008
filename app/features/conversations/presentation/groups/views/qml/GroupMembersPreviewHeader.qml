import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// The heading over the details page's first members and the button to the whole list: on one
// line, or the button under the heading when the space is narrow or the text large.
Item {
    id: previewHeader

    signal seeAllRequested()

    implicitWidth: 360
    implicitHeight: grid.implicitHeight

    GroupMembersPreviewHeaderModel {
        id: texts
        availableWidth: previewHeader.width
        textScale: Theme.textScale
    }

    GridLayout {
        id: grid
        width: previewHeader.width
        columns: texts.stacked ? 1 : 2
        rowSpacing: 0
        columnSpacing: 8

        Label {
            objectName: "group-members-heading"
            Layout.fillWidth: true
            Layout.minimumHeight: texts.stacked ? 0 : 56
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
            text: texts.heading
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 16 * Theme.textScale
            font.weight: Font.Medium
            Accessible.role: Accessible.Heading
            Accessible.name: texts.heading
        }
        Button {
            id: seeAll
            objectName: "group-see-all-members"
            Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
            Layout.minimumWidth: 48
            Layout.minimumHeight: 48
            flat: true
            text: texts.seeAllText
            Accessible.name: texts.seeAllText
            onClicked: previewHeader.seeAllRequested()
            contentItem: Label {
                text: seeAll.text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: Theme.colors.onPrimaryContainer
                font.family: Theme.fontFamily
                font.pixelSize: 14 * Theme.textScale
                font.weight: Font.Medium
            }
            background: Rectangle {
                radius: Theme.usesRoundedStyle ? 20 : 4
                color: seeAll.hovered ? Theme.colors.surfaceContainerHigh : "transparent"
            }
        }
    }
}
