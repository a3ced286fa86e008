import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core

// A button of the contact screens: "filled", "tonal" or "text", with an optional glyph.
Button {
    id: action
    property string tone: "filled"
    property int iconKind: -1
    property color fillColor: Theme.colors.primary
    property color textColor: tone === "filled" ? Theme.colors.onPrimary
                              : tone === "tonal" ? Theme.colors.onSecondaryContainer : Theme.colors.primary
    readonly property color shownColor: enabled ? textColor : Theme.colors.onSurfaceVariant

    implicitHeight: 48
    leftPadding: 20
    rightPadding: 20
    Accessible.name: text
    contentItem: Item {
        implicitWidth: children[0].implicitWidth
        implicitHeight: children[0].implicitHeight
        Row {
            anchors.centerIn: parent
            spacing: 8
            TrivaloIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: action.iconKind >= 0
                kind: action.iconKind >= 0 ? action.iconKind : TrivaloIcon.Search
                size: 18
                color: action.shownColor
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: action.text
                color: action.shownColor
                font.family: Theme.fontFamily
                font.pixelSize: 14 * Theme.textScale
                font.weight: Font.DemiBold
            }
        }
    }
    background: Rectangle {
        radius: 24
        color: !action.enabled && action.tone !== "text" ? Theme.colors.surfaceContainerHighest
               : action.tone === "filled" ? action.fillColor
               : action.tone === "tonal" ? Theme.colors.secondaryContainer
               : action.down ? Theme.colors.surfaceContainerHighest : "transparent"
    }
}
