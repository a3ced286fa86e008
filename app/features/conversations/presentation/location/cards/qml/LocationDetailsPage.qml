import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// The details page of a shared point. Layout and bindings only: `model` decides what is offered
// and what each action does.
Control {
    id: page
    objectName: "location-details-page"
    palette.window: Theme.colors.surface
    palette.windowText: Theme.colors.onSurface
    palette.text: Theme.colors.onSurface
    palette.buttonText: Theme.colors.onSurface
    palette.button: Theme.colors.surfaceContainerHigh
    palette.highlight: Theme.colors.primary
    palette.highlightedText: Theme.colors.onPrimary

    required property LocationDetailsPageModel model
    property Navigator navigator: null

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
                objectName: "location-details-back"
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Voltar")
                contentItem: TrivaloIcon {
                    kind: TrivaloIcon.ArrowBack
                    size: 22
                    color: Theme.colors.onSurface
                }
                onClicked: {
                    if (page.navigator !== null)
                        page.navigator.pop()
                }
            }
            Label {
                objectName: "location-details-title"
                Layout.fillWidth: true
                text: qsTr("Localização")
                elide: Text.ElideRight
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.weight: Font.DemiBold
                font.pixelSize: 20 * Theme.textScale
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }

        Label {
            objectName: "location-details-ended"
            visible: !page.model.bodyShown
            Layout.fillWidth: true
            Layout.fillHeight: true
            text: qsTr("Esta sessão foi encerrada.")
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
            color: Theme.colors.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 15 * Theme.textScale
        }

        Flickable {
            id: scroller
            visible: page.model.bodyShown
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: width
            contentHeight: body.implicitHeight + 32
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            ColumnLayout {
                id: body
                x: Math.max(16, (scroller.width - width) / 2)
                y: 16
                width: Math.min(520, scroller.width - 32)
                spacing: 12

                Loader {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 230
                    active: page.model.mapShown
                    visible: active
                    sourceComponent: ChatPointMap {
                        objectName: "location-details-map"
                        pointContent: page.model.pointContent // qmllint disable unqualified
                        revision: 0
                        mapEnabled: true
                        preview: false
                        pickable: false
                    }
                }
                LocationCardGlyph {
                    visible: !page.model.mapShown
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 40
                    Layout.preferredHeight: 40
                    kind: LocationCardGlyph.Place
                    color: Theme.colors.primary
                }
                Label {
                    objectName: "location-details-name"
                    visible: page.model.placeName !== ""
                    Layout.fillWidth: true
                    text: page.model.placeName
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    color: Theme.colors.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 18 * Theme.textScale
                    font.weight: Font.Bold
                }
                TextEdit {
                    objectName: "location-details-coordinates"
                    Layout.fillWidth: true
                    text: page.model.coordinates
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    horizontalAlignment: TextEdit.AlignHCenter
                    color: Theme.colors.onSurfaceVariant
                    selectionColor: Theme.colors.primary
                    selectedTextColor: Theme.colors.onPrimary
                    font.family: Theme.fontFamily
                    font.pixelSize: 14 * Theme.textScale
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                ProgressBar {
                    objectName: "location-details-loading"
                    visible: page.model.loading
                    Layout.fillWidth: true
                    indeterminate: true
                    Accessible.role: Accessible.ProgressBar
                    Accessible.name: qsTr("Carregando")
                }
                Button {
                    objectName: "location-details-open-map"
                    visible: !page.model.loading
                    Layout.alignment: Qt.AlignHCenter
                    text: page.model.openMapText
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    contentItem: Row {
                        spacing: 8
                        LocationCardGlyph {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 18
                            height: 18
                            kind: LocationCardGlyph.OpenInNew
                            color: Theme.colors.onPrimary
                        }
                        Label {
                            anchors.verticalCenter: parent.verticalCenter
                            text: page.model.openMapText // qmllint disable unqualified
                            color: Theme.colors.onPrimary
                            font.family: Theme.fontFamily
                            font.pixelSize: 14 * Theme.textScale
                            font.weight: Font.DemiBold
                        }
                    }
                    background: Rectangle {
                        implicitHeight: 40
                        radius: 20
                        color: Theme.colors.primary
                    }
                    onClicked: page.model.openMap()
                }
                Label {
                    objectName: "location-details-map-notice"
                    visible: page.model.mapOffered
                    Layout.fillWidth: true
                    // No English form.
                    text: "Para exibir o mapa aqui, a área do ponto será consultada no OpenStreetMap."
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    color: Theme.colors.onSurfaceVariant
                    font.family: Theme.fontFamily
                    font.pixelSize: 13 * Theme.textScale
                }
                Button {
                    objectName: "location-details-show-map"
                    visible: page.model.mapOffered
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("Mostrar mapa aqui")
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    contentItem: Row {
                        spacing: 8
                        LocationCardGlyph {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 18
                            height: 18
                            kind: LocationCardGlyph.Map
                            color: Theme.colors.primary
                        }
                        Label {
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTr("Mostrar mapa aqui")
                            color: Theme.colors.primary
                            font.family: Theme.fontFamily
                            font.pixelSize: 14 * Theme.textScale
                            font.weight: Font.DemiBold
                        }
                    }
                    background: Rectangle {
                        implicitHeight: 40
                        radius: 20
                        color: "transparent"
                        border.width: 1
                        border.color: Theme.colors.outline
                    }
                    onClicked: page.model.showMap()
                }
                Button {
                    objectName: "location-details-lookup"
                    visible: page.model.lookupOffered
                    enabled: !page.model.lookingUp
                    Layout.alignment: Qt.AlignHCenter
                    flat: true
                    text: page.model.lookupText
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    contentItem: Label {
                        text: page.model.lookupText // qmllint disable unqualified
                        color: Theme.colors.primary
                        font.family: Theme.fontFamily
                        font.pixelSize: 14 * Theme.textScale
                        font.weight: Font.DemiBold
                    }
                    background: Item {
                        implicitHeight: 36
                    }
                    onClicked: page.model.lookup()
                }
                Column {
                    visible: page.model.address !== ""
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        objectName: "location-details-address"
                        width: parent.width
                        text: page.model.address
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        color: Theme.colors.onSurface
                        font.family: Theme.fontFamily
                        font.pixelSize: 15 * Theme.textScale
                    }
                    Label {
                        width: parent.width
                        text: "Google Maps"
                        horizontalAlignment: Text.AlignHCenter
                        color: Theme.colors.onSurfaceVariant
                        font.family: Theme.fontFamily
                        font.pixelSize: 14 * Theme.textScale
                    }
                }
                Label {
                    objectName: "location-details-notice"
                    visible: page.model.notice !== ""
                    Layout.fillWidth: true
                    text: page.model.notice
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    color: Theme.colors.onSurfaceVariant
                    font.family: Theme.fontFamily
                    font.pixelSize: 13 * Theme.textScale
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
            }
        }
    }
}
