import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Trivalo.Core
import Trivalo.Conversations

// The page of one live location: its latest position and time, a map on request, the outside
// map, a manual refresh and, for the sender, the stop. Layout and bindings only: `model` reads,
// ends and decides what shows.
Control {
    id: page
    objectName: "live-location-page"
    palette.window: Theme.colors.surface
    palette.button: Theme.colors.surfaceContainerHigh
    palette.highlight: Theme.colors.primary
    palette.windowText: Theme.colors.onSurface
    palette.text: Theme.colors.onSurface
    palette.buttonText: Theme.colors.primary

    required property LiveLocationDetailsModel model
    required property Navigator navigator

    readonly property bool running: model.pageBody === LiveLocationDetailsModel.Running

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.surface
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            spacing: 4

            ToolButton {
                objectName: "live-location-back"
                Accessible.name: qsTr("Voltar")
                Accessible.role: Accessible.Button
                contentItem: TrivaloIcon {
                    kind: TrivaloIcon.ArrowBack
                    size: 22
                    color: Theme.colors.onSurface
                }
                onClicked: page.navigator.maybePop()
            }
            Label {
                objectName: "live-location-title"
                Layout.fillWidth: true
                text: qsTr("Localização em tempo real")
                elide: Text.ElideRight
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.weight: Font.DemiBold
                font.pixelSize: 20 * Theme.textScale
                Accessible.name: text
                Accessible.role: Accessible.Heading
            }
        }

        Label {
            objectName: "live-location-session-ended"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: page.model.pageBody === LiveLocationDetailsModel.SessionEnded
            text: qsTr("Esta sessão foi encerrada.")
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
            color: Theme.colors.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 16 * Theme.textScale
            Accessible.name: text
            Accessible.role: Accessible.StaticText
        }
        Label {
            objectName: "live-location-ended"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: page.model.pageBody === LiveLocationDetailsModel.ShareEnded
            text: qsTr("Compartilhamento encerrado.")
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
            color: Theme.colors.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 16 * Theme.textScale
            Accessible.name: text
            Accessible.role: Accessible.StaticText
        }

        Flickable {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: page.running
            clip: true
            contentWidth: width
            contentHeight: body.implicitHeight + 32
            boundsBehavior: Flickable.StopAtBounds

            ColumnLayout {
                id: body
                x: (scroller.width - width) / 2
                y: 16
                width: Math.min(700, scroller.width - 32)
                spacing: 12

                // The map, only once revealed; off in the background, so nothing is fetched then.
                Loader {
                    objectName: "live-location-map"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 260
                    active: page.running && page.model.mapShown
                    visible: active
                    sourceComponent: ChatPointMap {
                        pointContent: page.model.positionContent // qmllint disable unqualified
                        revision: 0
                        mapEnabled: page.model.foreground // qmllint disable unqualified
                        preview: false
                        pickable: false
                    }
                }
                ProgressBar {
                    objectName: "live-location-progress"
                    Layout.fillWidth: true
                    visible: page.model.progressShown
                    indeterminate: true
                    Accessible.name: qsTr("Carregando")
                    Accessible.role: Accessible.ProgressBar
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    visible: page.model.positionContent !== ""

                    Label {
                        objectName: "live-location-heading"
                        Layout.fillWidth: true
                        text: page.model.lastPositionHeading
                        color: Theme.colors.onSurface
                        font.family: Theme.fontFamily
                        font.weight: Font.DemiBold
                        font.pixelSize: 16 * Theme.textScale
                        Accessible.name: text
                        Accessible.role: Accessible.Heading
                    }
                    TextEdit {
                        objectName: "live-location-coordinates"
                        Layout.fillWidth: true
                        readOnly: true
                        selectByMouse: true
                        text: page.model.positionLabel
                        color: Theme.colors.onSurface
                        selectionColor: Theme.colors.primary
                        font.family: Theme.fontFamily
                        font.pixelSize: 14 * Theme.textScale
                        Accessible.name: text
                        Accessible.role: Accessible.EditableText
                    }
                    Label {
                        objectName: "live-location-updated"
                        Layout.fillWidth: true
                        visible: text !== ""
                        text: page.model.updatedLine
                        wrapMode: Text.Wrap
                        color: Theme.colors.onSurfaceVariant
                        font.family: Theme.fontFamily
                        font.pixelSize: 13 * Theme.textScale
                        Accessible.name: text
                        Accessible.role: Accessible.StaticText
                    }
                    Label {
                        objectName: "live-location-map-notice"
                        Layout.fillWidth: true
                        visible: page.model.revealNoticeShown
                        text: page.model.revealNotice
                        wrapMode: Text.Wrap
                        color: Theme.colors.onSurfaceVariant
                        font.family: Theme.fontFamily
                        font.pixelSize: 13 * Theme.textScale
                        Accessible.name: text
                        Accessible.role: Accessible.StaticText
                    }
                    Button {
                        id: showMap
                        objectName: "live-location-show-map"
                        visible: page.model.revealNoticeShown
                        text: qsTr("Mostrar no mapa")
                        Accessible.name: text
                        Accessible.role: Accessible.Button
                        contentItem: RowLayout {
                            spacing: 6
                            ChatVisualGlyph {
                                Layout.preferredWidth: 18
                                Layout.preferredHeight: 18
                                kind: ChatVisualGlyph.Location
                                color: Theme.colors.primary
                            }
                            Label {
                                text: showMap.text
                                color: Theme.colors.primary
                                font.family: Theme.fontFamily
                            }
                        }
                        background: Rectangle {
                            radius: 18
                            color: "transparent"
                            border.width: 1
                            border.color: Theme.colors.outline
                        }
                        onClicked: page.model.revealMap()
                    }
                }

                Button {
                    id: openIn
                    objectName: "live-location-open-in"
                    visible: page.model.openInShown
                    text: page.model.openInLabel
                    Accessible.name: text
                    Accessible.role: Accessible.Button
                    contentItem: RowLayout {
                        spacing: 6
                        TrivaloIcon {
                            Layout.preferredWidth: 18
                            Layout.preferredHeight: 18
                            kind: TrivaloIcon.Link
                            size: 18
                            color: Theme.colors.primary
                        }
                        Label {
                            text: openIn.text
                            color: Theme.colors.primary
                            font.family: Theme.fontFamily
                        }
                    }
                    background: Rectangle {
                        radius: 18
                        color: "transparent"
                        border.width: 1
                        border.color: Theme.colors.outline
                    }
                    onClicked: page.model.openInMaps()
                }

                Label {
                    objectName: "live-location-notice"
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: page.model.notice
                    wrapMode: Text.Wrap
                    color: Theme.colors.error
                    font.family: Theme.fontFamily
                    font.pixelSize: 13 * Theme.textScale
                    Accessible.name: text
                    Accessible.role: Accessible.AlertMessage
                }

                Button {
                    id: refresh
                    objectName: "live-location-refresh"
                    visible: !page.model.loading
                    flat: true
                    text: qsTr("Atualizar posição")
                    Accessible.name: text
                    Accessible.role: Accessible.Button
                    contentItem: RowLayout {
                        spacing: 6
                        TrivaloIcon {
                            Layout.preferredWidth: 18
                            Layout.preferredHeight: 18
                            kind: TrivaloIcon.Refresh
                            size: 18
                            color: Theme.colors.primary
                        }
                        Label {
                            text: refresh.text
                            color: Theme.colors.primary
                            font.family: Theme.fontFamily
                        }
                    }
                    onClicked: page.model.refresh()
                }

                Button {
                    id: stopButton
                    objectName: "live-location-stop"
                    visible: page.model.stopShown
                    enabled: !page.model.stopping
                    text: qsTr("Encerrar compartilhamento")
                    Accessible.name: text
                    Accessible.role: Accessible.Button
                    contentItem: Label {
                        text: stopButton.text
                        horizontalAlignment: Text.AlignHCenter
                        color: Theme.colors.onSecondaryContainer
                        opacity: stopButton.enabled ? 1 : 0.5
                        font.family: Theme.fontFamily
                        font.weight: Font.DemiBold
                    }
                    background: Rectangle {
                        radius: 20
                        color: Theme.colors.secondaryContainer
                        opacity: stopButton.enabled ? 1 : 0.5
                    }
                    onClicked: page.model.stop()
                }
            }
        }
    }

    // The stop question; closing it any way answers no.
    Popup {
        id: stopQuestion
        objectName: "live-location-stop-question"
        modal: true
        dim: true
        // Opened and closed by the question, never bound: a popup that closes itself drops a binding.
        readonly property bool asking: page.model.stopQuestionOpen
        onAskingChanged: asking ? open() : close()
        palette.window: Theme.colors.surfaceContainerLow
        palette.windowText: Theme.colors.onSurface
        palette.text: Theme.colors.onSurface
        palette.button: Theme.colors.surfaceContainerHigh
        palette.buttonText: Theme.colors.primary
        palette.highlight: Theme.colors.primary
        parent: T.Overlay.overlay
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? (parent.height - height) / 2 : 0
        width: Math.min(360, parent ? parent.width - 32 : 360)
        padding: 20
        onClosed: {
            if (page.model.stopQuestionOpen)
                page.model.answerStop(false)
        }
        background: Rectangle {
            radius: 20
            color: Theme.colors.surfaceContainerHigh
        }
        contentItem: Column {
            spacing: 16
            Label {
                objectName: "live-location-stop-question-title"
                width: stopQuestion.availableWidth
                text: page.model.stopQuestion
                wrapMode: Text.Wrap
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 20 * Theme.textScale
                Accessible.name: text
                Accessible.role: Accessible.Heading
            }
            Label {
                width: stopQuestion.availableWidth
                text: page.model.stopExplanation
                wrapMode: Text.Wrap
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 14 * Theme.textScale
                Accessible.name: text
                Accessible.role: Accessible.StaticText
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                Button {
                    objectName: "live-location-stop-cancel"
                    flat: true
                    text: qsTr("Cancelar")
                    Accessible.name: text
                    Accessible.role: Accessible.Button
                    onClicked: page.model.answerStop(false)
                }
                Button {
                    objectName: "live-location-stop-confirm"
                    flat: true
                    text: qsTr("Encerrar")
                    Accessible.name: text
                    Accessible.role: Accessible.Button
                    onClicked: page.model.answerStop(true)
                }
            }
        }
    }
}
