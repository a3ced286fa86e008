import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core

// A directory match: check box, name, "#number" and a round badge with the name's initial.
// Tapping the row or its box toggles the person.
ItemDelegate {
    id: row
    required property string contactId
    required property string name
    required property string numberText
    required property string initial
    required property bool selected

    objectName: "participant-option-" + row.contactId
    implicitHeight: 60
    leftPadding: 8
    rightPadding: 16
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: row.selected
    Accessible.name: row.numberText.length > 0 ? row.name + " " + row.numberText : row.name
    // Chosen by a screen reader (or the keyboard user it serves) as by a click.
    Accessible.onPressAction: row.clicked()
    Accessible.onToggleAction: row.clicked()
    background: Rectangle {
        color: row.down ? Theme.colors.surfaceContainerHighest : "transparent"
    }
    contentItem: RowLayout {
        spacing: 12
        CheckBox {
            objectName: "participant-check-" + row.contactId
            checked: row.selected
            // The row decides: the box only passes the tap on.
            checkable: false
            Accessible.ignored: true
            onClicked: row.clicked()
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: row.name
                maximumLineCount: 1
                elide: Text.ElideRight
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 16 * Theme.textScale
            }
            Label {
                Layout.fillWidth: true
                visible: row.numberText.length > 0
                text: row.numberText
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 13 * Theme.textScale
            }
        }
        Rectangle {
            implicitWidth: 36
            implicitHeight: 36
            radius: 18
            color: Theme.colors.primaryContainer
            Label {
                anchors.centerIn: parent
                text: row.initial
                color: Theme.colors.onPrimaryContainer
                font.family: Theme.fontFamily
                font.pixelSize: 16 * Theme.textScale
                font.weight: Font.Medium
            }
        }
    }
}
