import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core

// An editable text under its label, with an edit button that asks the page to bring the field
// into view.
Item {
    id: row
    objectName: row.fieldName + "-row"
    property string label: ""
    property string hint: ""
    property string glyph: ""
    property string fieldName: ""
    property string text: ""
    property string error: ""
    property bool multiline: false
    property int maximumLength: 80
    property bool divided: false
    readonly property alias field: input
    signal edited(string text)
    signal editRequested()
    width: parent ? parent.width : implicitWidth
    implicitHeight: body.implicitHeight + 28

    Rectangle {
        visible: row.divided
        x: 14
        width: parent.width - 28
        height: 1
        color: Theme.colors.outlineVariant
    }
    RowLayout {
        id: body
        x: 14
        y: 14
        width: row.width - 28
        spacing: 12
        Rectangle {
            Layout.preferredWidth: 39
            Layout.preferredHeight: 39
            Layout.alignment: Qt.AlignTop
            radius: 19.5
            color: Qt.tint(Theme.colors.surfaceContainerLow, Qt.alpha(Theme.colors.primary, 0.1))
            Label {
                anchors.centerIn: parent
                text: row.glyph
                color: Theme.colors.onPrimaryContainer
                font.pixelSize: 18 * Theme.textScale
                Accessible.ignored: true
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                text: row.label
                font.family: Theme.fontFamily
                font.bold: true
                font.pixelSize: 14 * Theme.textScale
                color: Theme.colors.onSurface
                Accessible.ignored: true
            }
            TextArea {
                id: input
                objectName: row.fieldName
                Layout.fillWidth: true
                text: row.text
                enabled: row.enabled
                placeholderText: row.hint
                placeholderTextColor: Theme.colors.onSurfaceVariant
                wrapMode: row.multiline ? TextEdit.Wrap : TextEdit.NoWrap
                color: Theme.colors.onSurface
                selectionColor: Qt.alpha(Theme.colors.onPrimaryContainer, 0.24)
                selectedTextColor: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 16 * Theme.textScale
                leftPadding: 0
                rightPadding: 0
                Accessible.name: row.label
                background: Rectangle {
                    color: "transparent"
                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 2
                        visible: input.activeFocus
                        color: Theme.colors.onPrimaryContainer
                    }
                }
                Keys.onReturnPressed: (event) => { event.accepted = !row.multiline || input.lineCount >= 5 }
                onTextChanged: {
                    if (input.length > row.maximumLength) {
                        input.remove(row.maximumLength, input.length)
                        return
                    }
                    if (input.text !== row.text) row.edited(input.text)
                }
            }
            Label {
                objectName: row.fieldName + "-error"
                Layout.fillWidth: true
                visible: row.error.length > 0
                text: row.error
                wrapMode: Text.WordWrap
                color: Theme.colors.error
                font.family: Theme.fontFamily
                font.pixelSize: 12 * Theme.textScale
            }
        }
        ToolButton {
            objectName: row.fieldName + "-edit"
            enabled: row.enabled
            text: "✎"
            font.pixelSize: 19
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Editar ") + row.label.toLowerCase()
            Accessible.name: ToolTip.text
            // The page scrolls the row into view before focusing the field.
            onClicked: row.editRequested()
        }
    }
}
