import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core

// A labelled text field of the contact forms. The label is read to screen readers as the
// field's name, not a second time on its own.
ColumnLayout {
    id: field
    required property string label
    required property string key
    property alias text: input.text
    property string hint: ""
    property int maxLength: 32767
    property string error: ""
    property int inputHints: Qt.ImhNone
    signal edited(string text)
    signal submitted()

    Layout.fillWidth: true
    spacing: 6

    Label {
        Layout.fillWidth: true
        text: field.label
        color: Theme.colors.onSurface
        font.family: Theme.fontFamily
        font.pixelSize: 14 * Theme.textScale
        font.weight: Font.Medium
        wrapMode: Text.Wrap
        Accessible.ignored: true
    }
    TextField {
        id: input
        objectName: field.key
        Layout.fillWidth: true
        enabled: field.enabled
        placeholderText: field.hint
        // Only a limit: no counter shows.
        maximumLength: field.maxLength
        inputMethodHints: field.inputHints
        leftPadding: 12
        rightPadding: 12
        topPadding: 13
        bottomPadding: 13
        color: Theme.colors.onSurface
        placeholderTextColor: Theme.colors.onSurfaceVariant
        font.family: Theme.fontFamily
        font.pixelSize: 16 * Theme.textScale
        Accessible.name: field.label
        background: Rectangle {
            radius: 12
            color: Theme.colors.surface
            border.width: input.activeFocus ? 2 : 1
            border.color: field.error !== "" ? Theme.colors.error
                          : input.activeFocus ? Theme.colors.primary : Theme.colors.outlineVariant
        }
        onTextEdited: field.edited(text)
        onAccepted: field.submitted()
    }
    Label {
        objectName: field.key + "-error"
        Layout.fillWidth: true
        visible: field.error !== ""
        text: field.error
        color: Theme.colors.error
        font.family: Theme.fontFamily
        font.pixelSize: 12 * Theme.textScale
        wrapMode: Text.Wrap
        maximumLineCount: 3
        elide: Text.ElideRight
    }
}
