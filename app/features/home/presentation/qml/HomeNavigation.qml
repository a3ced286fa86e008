import QtQuick
import Trivalo.Core
import Trivalo.Home

// The home's tabs: a column 65 wide with a border on its right (rail), or a row along the
// bottom with a border on its top (bar).
Rectangle {
    id: navigation
    objectName: "home-navigation"
    required property HomePageModel model
    property bool rail: false

    color: rail ? Theme.colors.scaffoldBackground : Theme.colors.surface
    Behavior on color { ColorAnimation { duration: Theme.animationDuration } }
    implicitWidth: rail ? 65 : 0
    implicitHeight: rail ? 0 : barContent.height + 8

    Rectangle {
        visible: navigation.rail
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 1
        color: Theme.colors.outlineVariant
    }
    Rectangle {
        visible: !navigation.rail
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 1
        color: Theme.colors.outlineVariant
    }

    Flickable {
        visible: navigation.rail
        anchors.fill: parent
        anchors.rightMargin: 1
        contentHeight: railColumn.height + 22
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: railColumn
            y: 6
            width: parent.width
            Repeater {
                model: navigation.rail ? navigation.model.tabs : null
                HomeTabItem {
                    required property string key
                    required property string label
                    required property bool selected
                    width: railColumn.width // qmllint disable unqualified
                    home: navigation.model // qmllint disable unqualified
                    tabKey: key
                    tabLabel: label
                    tabSelected: selected
                    rail: true
                }
            }
        }
    }

    // The bar: at most 600 wide, centred.
    Item {
        id: barContent
        visible: !navigation.rail
        width: Math.min(navigation.width, 600) - 12
        height: navigation.model.barMode === "grid" ? Math.min(grid.implicitHeight, navigation.Window.height * 0.45)
                                                    : barRow.height
        anchors.horizontalCenter: parent.horizontalCenter
        y: 5

        Flickable {
            anchors.fill: parent
            visible: navigation.model.barMode !== "grid"
            contentWidth: barRow.width
            interactive: contentWidth > width
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            objectName: navigation.model.barMode === "scrollable" ? "home-mobile-scrollable-tabs" : ""
            Row {
                id: barRow
                Repeater {
                    model: !navigation.rail && navigation.model.barMode !== "grid" ? navigation.model.tabs : null
                    HomeTabItem {
                        required property string key
                        required property string label
                        required property bool selected
                        required property double barWidth
                        required property bool compactCaption
                        width: barWidth
                        home: navigation.model // qmllint disable unqualified
                        tabKey: key
                        tabLabel: label
                        tabSelected: selected
                        compact: compactCaption
                    }
                }
            }
        }

        Flickable {
            anchors.fill: parent
            visible: navigation.model.barMode === "grid"
            contentHeight: grid.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Grid {
                id: grid
                columns: Math.max(1, navigation.model.barColumns)
                Repeater {
                    model: !navigation.rail && navigation.model.barMode === "grid" ? navigation.model.tabs : null
                    HomeTabItem {
                        required property string key
                        required property string label
                        required property bool selected
                        required property double barWidth
                        width: barWidth
                        home: navigation.model // qmllint disable unqualified
                        tabKey: key
                        tabLabel: label
                        tabSelected: selected
                        inlineCaption: navigation.model.barColumns === 1 // qmllint disable unqualified
                    }
                }
            }
        }
    }
}
