import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Home

// One tab of the navigation, in the panorama look or the classic look of the active layout.
AbstractButton {
    id: item
    required property HomePageModel home
    property string tabKey: ""
    property string tabLabel: ""
    property bool tabSelected: false
    property bool rail: false
    property bool compact: false
    property bool inlineCaption: false

    readonly property bool panorama: home.panorama
    readonly property bool assistant: tabKey === "assistant"
    readonly property color selectedColor: panorama
        ? (Theme.layoutId === "solar_yellow" ? Theme.colors.onPrimaryContainer : Theme.colors.primary)
        : Theme.colors.onPrimaryContainer
    readonly property color shownColor: tabSelected ? selectedColor : Theme.colors.onSurfaceVariant
    readonly property real iconSize: panorama ? (rail ? 27 : home.panoramaIconSize) : 22

    objectName: "home-tab-" + tabKey
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    ToolTip.visible: hovered
    ToolTip.text: tabLabel
    Accessible.role: Accessible.Button
    Accessible.name: tabLabel
    Accessible.checkable: true
    Accessible.checked: tabSelected
    onClicked: home.selectTab(tabKey)

    implicitHeight: panorama ? (rail ? 56 : (inlineCaption ? Math.max(48, iconSize + 20) : home.barItemHeight))
                             : (rail ? 48 : 73)
    padding: 0

    function kindFor(key) {
        switch (key) {
        case "calls": return TrivaloIcon.Phone
        case "updates": return TrivaloIcon.Status
        case "communities": return TrivaloIcon.Communities
        case "settings": return TrivaloIcon.Settings
        default: return TrivaloIcon.Conversations
        }
    }

    background: Item {
        // The panorama look: a gradient and a line under the selected item.
        Rectangle {
            anchors.fill: parent
            anchors.leftMargin: item.compact ? 1 : 3
            anchors.rightMargin: item.compact ? 1 : 3
            visible: item.panorama && item.tabSelected
            radius: 12
            gradient: Gradient {
                GradientStop {
                    position: 0
                    color: Qt.rgba(Theme.colors.primaryContainer.r, Theme.colors.primaryContainer.g,
                                   Theme.colors.primaryContainer.b, 0.65)
                }
                GradientStop { position: 1; color: Theme.colors.surface }
            }
        }
        Rectangle {
            objectName: "home-tab-indicator-" + item.tabKey
            visible: item.panorama && item.tabSelected
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            anchors.bottomMargin: 1
            height: 2
            radius: 2
            color: Theme.colors.primary
        }
    }

    contentItem: Item {
        // Panorama, icon above the caption.
        Column {
            visible: item.panorama && !item.inlineCaption
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.topMargin: item.rail ? (item.height - item.iconSize) / 2 : 8
            width: parent.width - (item.compact ? 2 : 6)
            spacing: 7

            Item {
                width: item.iconSize
                height: item.iconSize
                anchors.horizontalCenter: parent.horizontalCenter
                Rectangle {
                    objectName: "neon-selected-chat-frame"
                    visible: Theme.layoutId === "neon" && item.tabSelected && item.tabKey === "conversations"
                    anchors.centerIn: parent
                    width: item.iconSize * Math.sqrt(1.24)
                    height: width
                    radius: 8
                    color: Theme.colors.primaryContainer
                    border.color: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.82)
                }
                TrivaloIcon {
                    visible: !item.assistant
                    anchors.centerIn: parent
                    kind: item.kindFor(item.tabKey)
                    size: item.iconSize
                    selected: item.tabSelected
                    color: item.shownColor
                }
                HomeAssistantPortrait {
                    visible: item.assistant
                    anchors.centerIn: parent
                    size: item.iconSize
                    name: item.home.assistantName
                }
            }
            Text {
                visible: !item.rail
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: item.tabLabel
                color: item.shownColor
                elide: Text.ElideNone
                wrapMode: item.compact ? Text.NoWrap : Text.WordWrap
                fontSizeMode: item.compact ? Text.HorizontalFit : Text.FixedSize
                minimumPixelSize: 6
                lineHeight: 1.2
                font.family: Theme.fontFamily
                font.pixelSize: item.home.labelFontSize * Theme.textScale
                font.weight: item.tabSelected ? Font.Bold : Font.Medium
            }
        }

        // Panorama, one column of a signed-out grid: icon beside the caption.
        Row {
            visible: item.panorama && item.inlineCaption
            anchors.centerIn: parent
            spacing: 16
            TrivaloIcon {
                anchors.verticalCenter: parent.verticalCenter
                kind: item.kindFor(item.tabKey)
                size: item.iconSize
                selected: item.tabSelected
                color: item.shownColor
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: item.tabLabel
                color: item.shownColor
                font.family: Theme.fontFamily
                font.pixelSize: item.home.labelFontSize * Theme.textScale
                font.weight: item.tabSelected ? Font.Bold : Font.Medium
            }
        }

        // Classic: a rounded box around the icon, the caption under it in the bar.
        Column {
            visible: !item.panorama
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.topMargin: item.rail ? 3 : 6
            width: parent.width
            spacing: 4

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 46
                height: item.rail ? 42 : 30
                radius: 12
                color: item.tabSelected ? Theme.colors.primaryContainer : "transparent"
                TrivaloIcon {
                    visible: !item.assistant
                    anchors.centerIn: parent
                    kind: item.kindFor(item.tabKey)
                    size: 22
                    selected: item.tabSelected
                    color: item.tabSelected ? Theme.colors.onPrimaryContainer : Theme.colors.onSurfaceVariant
                }
                HomeAssistantPortrait {
                    visible: item.assistant
                    anchors.centerIn: parent
                    size: 26
                    name: item.home.assistantName
                }
            }
            Text {
                visible: !item.rail
                width: parent.width - 4
                anchors.horizontalCenter: parent.horizontalCenter
                horizontalAlignment: Text.AlignHCenter
                text: item.tabLabel
                maximumLineCount: 2
                // A word longer than the item breaks inside itself rather than vanishing.
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                color: item.tabSelected ? Theme.colors.onPrimaryContainer : Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 12 * Theme.textScale
                font.weight: item.tabSelected ? Font.DemiBold : Font.Normal
            }
        }
    }
}
