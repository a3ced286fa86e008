import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Trivalo.Core
import Trivalo.Notifications

// The call tone picker (its content is the tone preview list): the heading, one row per tone with
// its radio mark and, for our own tones, a preview button, and the controller's error below.
// A row chooses its tone; the sheet stays open and the mark follows the settings.
Popup {
    id: sheet
    objectName: "call-tone-picker"

    required property ContactTonePreviewModel model
    signal dismissed()

    parent: T.Overlay.overlay
    width: parent ? Math.min(560, parent.width) : 560
    height: Math.min(implicitHeight, parent ? parent.height - 24 : implicitHeight)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    modal: true
    padding: 0
    visible: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: sheet.dismissed()
    background: Rectangle {
        radius: 16
        color: Theme.colors.surfaceContainerHigh
    }

    contentItem: Flickable { // qmllint disable deferred-property-id
        implicitHeight: list.implicitHeight
        contentHeight: list.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: list
            width: parent.width
            spacing: 0

            // The drag handle of a bottom sheet.
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                implicitWidth: 32
                implicitHeight: 4
                radius: 2
                color: Theme.colors.outline
                Accessible.ignored: true
            }
            Label {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 12
                text: qsTr("Toque de chamada")
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 18 * Theme.textScale
                font.weight: Font.DemiBold
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Label {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.bottomMargin: 8
                text: qsTr("Para todas as chamadas de voz e vídeo nesta conta e neste aparelho.")
                wrapMode: Text.WordWrap
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 13 * Theme.textScale
            }

            Repeater {
                model: sheet.model.tones
                ItemDelegate {
                    id: row
                    required property string toneId
                    required property string label
                    required property bool chosen
                    required property bool hasPreview
                    required property bool playing
                    required property string previewTip
                    objectName: "call-tone-" + row.toneId
                    Layout.fillWidth: true
                    implicitHeight: 52
                    leftPadding: 16
                    rightPadding: 8
                    highlighted: row.chosen
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: row.label
                    Accessible.checkable: true
                    Accessible.checked: row.chosen
                    Accessible.onPressAction: row.clicked()
                    onClicked: {
                        if (sheet.model.choosable) // qmllint disable unqualified
                            sheet.model.choose(row.toneId)
                    }
                    background: Rectangle {
                        color: row.chosen ? Theme.colors.secondaryContainer
                                          : (row.hovered ? Theme.colors.surfaceContainerHighest : "transparent")
                    }
                    contentItem: RowLayout { // qmllint disable deferred-property-id
                        spacing: 16
                        // The radio mark.
                        Rectangle {
                            implicitWidth: 20
                            implicitHeight: 20
                            radius: 10
                            color: "transparent"
                            border.width: 2
                            border.color: row.chosen ? Theme.colors.primary : Theme.colors.onSurfaceVariant
                            Accessible.ignored: true
                            Rectangle {
                                anchors.centerIn: parent
                                width: 10
                                height: 10
                                radius: 5
                                visible: row.chosen
                                color: Theme.colors.primary
                            }
                        }
                        Label {
                            Layout.fillWidth: true
                            text: row.label
                            color: Theme.colors.onSurface
                            font.family: Theme.fontFamily
                            font.pixelSize: 16 * Theme.textScale
                        }
                        ToolButton {
                            id: previewButton
                            objectName: "call-tone-preview-" + row.toneId
                            visible: row.hasPreview
                            Accessible.role: Accessible.Button
                            Accessible.name: row.previewTip
                            ToolTip.visible: hovered
                            ToolTip.text: row.previewTip
                            onClicked: sheet.model.preview(row.toneId) // qmllint disable unqualified
                            background: Rectangle {
                                implicitWidth: 40
                                implicitHeight: 40
                                radius: 20
                                color: previewButton.hovered ? Theme.colors.surfaceContainerHighest : "transparent"
                            }
                            contentItem: Item { // qmllint disable deferred-property-id
                                implicitWidth: 24
                                implicitHeight: 24
                                // Play: a triangle pointing forward.
                                Canvas {
                                    id: playMark
                                    visible: !row.playing
                                    anchors.fill: parent
                                    property color tint: Theme.colors.primary
                                    onTintChanged: playMark.requestPaint()
                                    onPaint: {
                                        const g = playMark.getContext("2d")
                                        g.reset()
                                        g.fillStyle = playMark.tint
                                        g.beginPath()
                                        g.moveTo(7, 5)
                                        g.lineTo(19, 12)
                                        g.lineTo(7, 19)
                                        g.closePath()
                                        g.fill()
                                    }
                                }
                                // Stop: a square.
                                Rectangle {
                                    visible: row.playing
                                    anchors.centerIn: parent
                                    width: 14
                                    height: 14
                                    radius: 2
                                    color: Theme.colors.primary
                                }
                            }
                        }
                    }
                }
            }

            Label {
                objectName: "call-tone-error"
                Layout.fillWidth: true
                Layout.margins: 16
                visible: sheet.model.error !== ""
                text: sheet.model.error
                wrapMode: Text.WordWrap
                color: Theme.colors.error
                font.family: Theme.fontFamily
                font.pixelSize: 14 * Theme.textScale
            }
            Item { implicitHeight: 8 }
        }
    }
}
