import QtQuick
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Contacts

// Two parts side by side when both fit at the current text size, else one above the other.
Item {
    id: pair
    readonly property bool sideBySide: ContactFormLayout.pairSideBySide(width, Theme.textScale)
    readonly property Item firstPart: children.length > 0 ? children[0] : null
    readonly property Item secondPart: children.length > 1 ? children[1] : null
    readonly property real partWidth: sideBySide ? (width - 16) / 2 : width
    readonly property real firstHeight: firstPart ? firstPart.implicitHeight : 0
    readonly property real secondHeight: secondPart ? secondPart.implicitHeight : 0

    Layout.fillWidth: true
    implicitHeight: sideBySide ? Math.max(firstHeight, secondHeight) : firstHeight + 12 + secondHeight

    Binding {
        target: pair.firstPart
        property: "width"
        value: pair.partWidth
        when: pair.firstPart !== null
    }
    Binding {
        target: pair.secondPart
        property: "width"
        value: pair.partWidth
        when: pair.secondPart !== null
    }
    Binding {
        target: pair.secondPart
        property: "x"
        value: pair.sideBySide ? pair.partWidth + 16 : 0
        when: pair.secondPart !== null
    }
    Binding {
        target: pair.secondPart
        property: "y"
        value: pair.sideBySide ? 0 : pair.firstHeight + 12
        when: pair.secondPart !== null
    }
}
