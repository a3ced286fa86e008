import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core

// One labelled text field of the sign-in pages with its error line. The label sits above the
// field when `labelAbove` is set (the profile step), else inside it as the placeholder.
ColumnLayout {
    id: root
    property alias text: input.text
    property alias input: input
    property string label: ""
    property string error: ""
    property bool labelAbove: false
    property int errorLines: 2
    signal accepted()

    spacing: 4
    Layout.fillWidth: true

    Label {
        visible: root.labelAbove
        text: root.label
        color: Theme.colors.onSurfaceVariant
        Layout.fillWidth: true
    }
    TextField {
        id: input
        Layout.fillWidth: true
        placeholderText: root.labelAbove ? "" : root.label
        placeholderTextColor: Theme.colors.onSurfaceVariant
        color: Theme.colors.onSurface
        Accessible.name: root.label
        background: Rectangle {
            radius: 8
            color: Theme.fieldFill
            border.width: input.activeFocus ? 2 : 1
            border.color: root.error !== "" ? Theme.colors.error
                                             : (input.activeFocus ? Theme.colors.primary : Theme.colors.outline)
        }
        onAccepted: root.accepted()
    }
    Label {
        visible: root.error !== ""
        text: root.error
        color: Theme.colors.error
        wrapMode: Text.WordWrap
        maximumLineCount: root.errorLines
        elide: Text.ElideRight
        Layout.fillWidth: true
    }
}
