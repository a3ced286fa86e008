import QtQuick

// The space between a bubble's edge and its content. Compact holds nothing but an inline voice
// player, which brings its own spacing.
Item {
    id: padding

    property bool compact: false
    property real defaultLeft: 12
    property real defaultTop: 6
    property real defaultRight: 8
    property real defaultBottom: 5
    readonly property real leftInset: compact ? 5 : defaultLeft
    readonly property real topInset: compact ? 2 : defaultTop
    readonly property real rightInset: compact ? 5 : defaultRight
    readonly property real bottomInset: compact ? 2 : defaultBottom
    default property alias content: holder.data

    implicitWidth: holder.implicitWidth + leftInset + rightInset
    implicitHeight: holder.implicitHeight + topInset + bottomInset

    Item {
        id: holder
        x: padding.leftInset
        y: padding.topInset
        width: padding.width - padding.leftInset - padding.rightInset
        height: padding.height - padding.topInset - padding.bottomInset
        implicitWidth: children.length > 0 ? children[0].implicitWidth : 0
        implicitHeight: children.length > 0 ? children[0].implicitHeight : 0
    }
}
