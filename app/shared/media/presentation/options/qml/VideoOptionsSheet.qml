import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Media

// Lines marked "qmllint disable unqualified" read this file's ids inside a delegate or an inline
// component: Qt 6.4's qmllint cannot tell that it is made in this file's context.
//
// The options sheet of a stream video, along the bottom of the item it is declared in: fit or
// fill, mute, and the qualities of the video, scrolling when they do not fit in three quarters of
// the height. Open while the model is; every way of closing it answers the model once.
Popup {
    id: sheet
    objectName: "video-options-sheet"
    required property VideoOptionsModel model

    x: parent ? (parent.width - sheet.width) / 2 : 0
    y: parent ? parent.height - sheet.height : 0
    width: parent ? Math.min(640, parent.width) : 640
    height: Math.min(body.implicitHeight + sheet.topPadding + sheet.bottomPadding,
                     parent ? parent.height * 0.75 : 480)
    padding: 0
    bottomPadding: 12
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: sheet.model.dismiss()
    // Followed rather than bound: closing the popup itself would break a binding of `visible`.
    function follow() {
        if (sheet.model.open)
            sheet.open()
        else
            sheet.close()
    }
    Component.onCompleted: sheet.follow()

    Connections {
        target: sheet.model
        function onOpenChanged() { sheet.follow() }
    }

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

    component SheetRow: ItemDelegate {
        id: row
        property int glyph: VideoOptionGlyph.FitScreen
        property string subtitle: ""
        Layout.fillWidth: true
        leftPadding: 24
        rightPadding: 24
        topPadding: 12
        bottomPadding: 12
        font.family: Theme.fontFamily
        font.pixelSize: 15 * Theme.textScale
        Accessible.role: Accessible.Button
        Accessible.name: row.text
        Accessible.description: row.subtitle
        background: Rectangle {
            color: row.down ? Theme.colors.surfaceContainerHighest
                            : row.hovered ? Theme.colors.surfaceContainer : "transparent"
        }
        contentItem: RowLayout {
            spacing: 16
            VideoOptionGlyph {
                Layout.preferredWidth: 22
                Layout.preferredHeight: 22
                kind: row.glyph
                color: Theme.colors.onSurfaceVariant
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    Layout.fillWidth: true
                    text: row.text
                    font: row.font
                    color: Theme.colors.onSurface
                    elide: Text.ElideRight
                }
                Text {
                    Layout.fillWidth: true
                    visible: row.subtitle !== ""
                    text: row.subtitle
                    font.family: Theme.fontFamily
                    font.pixelSize: 13 * Theme.textScale
                    color: Theme.colors.onSurfaceVariant
                    elide: Text.ElideRight
                }
            }
        }
    }

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: body.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height

        ColumnLayout {
            id: body
            width: sheet.width
            spacing: 0

            // The drag handle.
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
                objectName: "video-options-title"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.topMargin: 16
                Layout.bottomMargin: 8
                text: qsTr("Opções do vídeo")
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 20 * Theme.textScale
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            SheetRow {
                objectName: "video-option-fit"
                glyph: sheet.model.fill ? VideoOptionGlyph.FitScreen : VideoOptionGlyph.Crop
                text: sheet.model.fill ? qsTr("Ajustar à tela") : qsTr("Preencher a tela")
                subtitle: sheet.model.fill ? qsTr("Mostrar o quadro inteiro") : qsTr("Recortar as bordas para preencher")
                onClicked: sheet.model.chooseFit()
            }
            SheetRow {
                objectName: "video-option-mute"
                glyph: sheet.model.muted ? VideoOptionGlyph.SpeakerMuted : VideoOptionGlyph.Speaker
                text: sheet.model.muted ? qsTr("Ativar som") : qsTr("Silenciar vídeo")
                onClicked: sheet.model.chooseMute()
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: 8
                Layout.bottomMargin: 8
                height: 1
                color: Theme.colors.outlineVariant
                Accessible.ignored: true
            }
            Label {
                objectName: "video-quality-heading"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.topMargin: 4
                Layout.bottomMargin: 4
                text: qsTr("Qualidade do vídeo")
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 14 * Theme.textScale
                font.weight: Font.Medium
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Repeater {
                model: sheet.model.qualities
                delegate: ItemDelegate {
                    id: option
                    required property string optionId
                    required property int height
                    required property bool selected
                    objectName: "video-quality-" + option.optionId
                    Layout.fillWidth: true
                    leftPadding: 24
                    rightPadding: 24
                    topPadding: 10
                    bottomPadding: 10
                    text: option.height === 0 ? qsTr("Original") : option.height + "p"
                    font.family: Theme.fontFamily
                    font.pixelSize: 15 * Theme.textScale
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: option.text
                    Accessible.checkable: true
                    Accessible.checked: option.selected
                    onClicked: sheet.model.chooseQuality(option.height) // qmllint disable unqualified
                    background: Rectangle {
                        color: option.down ? Theme.colors.surfaceContainerHighest
                                           : option.hovered ? Theme.colors.surfaceContainer : "transparent"
                    }
                    contentItem: RowLayout {
                        spacing: 16
                        VideoOptionGlyph {
                            Layout.preferredWidth: 22
                            Layout.preferredHeight: 22
                            kind: option.selected ? VideoOptionGlyph.RadioOn : VideoOptionGlyph.RadioOff
                            color: option.selected ? Theme.colors.primary : Theme.colors.onSurfaceVariant
                        }
                        Text {
                            Layout.fillWidth: true
                            text: option.text
                            font: option.font
                            color: Theme.colors.onSurface
                            elide: Text.ElideRight
                        }
                    }
                }
            }
            Label {
                objectName: "video-quality-status"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.topMargin: 8
                Layout.bottomMargin: 8
                visible: sheet.model.status !== VideoOptionsModel.None
                text: sheet.model.status === VideoOptionsModel.Preparing ? qsTr("Preparando outras qualidades…")
                                                                          : qsTr("Consultando qualidades…")
                wrapMode: Text.Wrap
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 13 * Theme.textScale
                // Announced when it appears or changes.
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
            SheetRow {
                objectName: "video-quality-retry"
                visible: sheet.model.retryShown
                glyph: VideoOptionGlyph.Refresh
                text: qsTr("Consultar qualidades novamente")
                onClicked: sheet.model.retry()
            }
        }
    }
}
