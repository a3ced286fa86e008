import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core

// A sheet that rises from the bottom of the page with a heading and one row per choice; a check
// marks the current one. Choosing a row reports its id; closing otherwise reports nothing.
// Lines marked "qmllint disable unqualified" read this file's ids inside a delegate: the linter
// of Qt 6.4 cannot tell that it is made in this file's context.
Popup {
    id: sheet
    property string title: ""
    property var choices: null
    property real maximumWidth: 540
    property real heightShare: 0
    property bool showsSample: false
    property string rowPrefix: ""
    signal chosen(string choice)
    signal dismissed()

    modal: true
    width: Math.min(sheet.maximumWidth, sheet.parent ? sheet.parent.width : sheet.maximumWidth)
    height: sheet.heightShare > 0 && sheet.parent ? sheet.parent.height * sheet.heightShare
                                                  : Math.min(sheet.implicitHeight, sheet.parent ? sheet.parent.height : sheet.implicitHeight)
    x: sheet.parent ? (sheet.parent.width - sheet.width) / 2 : 0
    y: sheet.parent ? sheet.parent.height - sheet.height : 0
    padding: 0
    onClosed: sheet.dismissed()

    // Rounded at the top only: the lower corners reach past the bottom edge and are cut off.
    background: Item {
        clip: true
        Rectangle {
            width: parent.width
            height: parent.height + 24
            radius: 24
            color: Theme.colors.surfaceContainerLow
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 10
            width: 32
            height: 4
            radius: 2
            color: Theme.colors.onSurfaceVariant
            opacity: 0.4
        }
        Label {
            Layout.fillWidth: true
            Layout.margins: 20
            text: sheet.title
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 22 * Theme.textScale
            Accessible.role: Accessible.Heading
            Accessible.name: sheet.title
        }
        ListView {
            objectName: sheet.rowPrefix + "options"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: contentHeight
            Layout.bottomMargin: 12
            clip: true
            model: sheet.choices
            delegate: ItemDelegate {
                id: row
                required property string choice
                required property string caption
                required property bool selected
                objectName: sheet.rowPrefix + choice // qmllint disable unqualified
                width: ListView.view.width
                highlighted: row.selected
                Accessible.selected: row.selected
                onClicked: sheet.chosen(row.choice) // qmllint disable unqualified
                background: Rectangle {
                    color: row.selected ? Theme.colors.secondaryContainer
                                        : row.hovered ? Theme.colors.surfaceContainer : "transparent"
                }
                contentItem: RowLayout {
                    spacing: 16
                    Label {
                        visible: sheet.showsSample // qmllint disable unqualified
                        text: "Aa"
                        color: Theme.colors.onSurface
                        font.family: row.caption
                        font.pixelSize: 22 * Theme.textScale
                        Accessible.ignored: true
                    }
                    Label {
                        Layout.fillWidth: true
                        text: row.caption
                        color: Theme.colors.onSurface
                        font.family: sheet.showsSample ? row.caption : Theme.fontFamily // qmllint disable unqualified
                        font.pixelSize: 16 * Theme.textScale
                    }
                    Label {
                        visible: row.selected
                        text: "\u2713"
                        color: Theme.colors.primary
                        font.pixelSize: 18 * Theme.textScale
                        Accessible.name: qsTr("Selecionada")
                    }
                }
            }
        }
    }
}
