import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core

// One notice option: its title, an optional hint and a switch showing the setting's value. A
// disabled row keeps showing the value; a press asks the page for the change and then shows
// what the settings say.
ItemDelegate {
    id: row
    property string title: ""
    property string hint: ""
    property bool on: false
    signal changeRequested(bool value)

    Layout.fillWidth: true
    implicitHeight: Math.max(56, content.implicitHeight + 16)
    leftPadding: 16
    rightPadding: 16
    checkable: true
    checked: row.on
    Accessible.role: Accessible.CheckBox
    Accessible.name: row.title
    Accessible.description: row.hint
    Accessible.checkable: true
    Accessible.checked: row.on
    Accessible.onPressAction: row.clicked()
    onClicked: {
        row.changeRequested(!row.on)
        row.checked = Qt.binding(function() { return row.on })
    }
    background: Rectangle { color: row.hovered && row.enabled ? Theme.colors.surfaceContainerHigh : "transparent" }

    contentItem: RowLayout { // qmllint disable deferred-property-id
        id: content
        spacing: 16
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: row.title
                wrapMode: Text.WordWrap
                color: row.enabled ? Theme.colors.onSurface : Theme.colors.onSurfaceVariant
                opacity: row.enabled ? 1 : 0.6
                font.family: Theme.fontFamily
                font.pixelSize: 16 * Theme.textScale
            }
            Label {
                Layout.fillWidth: true
                visible: row.hint !== ""
                text: row.hint
                wrapMode: Text.WordWrap
                color: Theme.colors.onSurfaceVariant
                opacity: row.enabled ? 1 : 0.6
                font.family: Theme.fontFamily
                font.pixelSize: 13 * Theme.textScale
            }
        }
        // Drawn here, so a press anywhere on the row is the one change.
        Rectangle {
            implicitWidth: 44
            implicitHeight: 24
            radius: 12
            opacity: row.enabled ? 1 : 0.45
            color: row.on ? Theme.colors.primary : Theme.colors.surfaceContainerHighest
            border.width: row.on ? 0 : 2
            border.color: Theme.colors.outline
            Accessible.ignored: true
            Rectangle {
                width: row.on ? 18 : 14
                height: width
                radius: width / 2
                anchors.verticalCenter: parent.verticalCenter
                x: row.on ? parent.width - width - 3 : 5
                color: row.on ? Theme.colors.onPrimary : Theme.colors.outline
            }
        }
    }
}
