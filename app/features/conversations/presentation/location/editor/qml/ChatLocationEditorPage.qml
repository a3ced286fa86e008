import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Trivalo.Core
import Trivalo.Conversations

// The page on which the user shares a place or a live location. Layout and bindings only: `model`
// holds every rule (what may run, the consent questions, the texts, the nearby places).
// "Opções de localização" is written without qsTr: it has no English form and reads in Portuguese
// in both languages.
// Lines marked "qmllint disable unqualified" read this file's ids inside a delegate or a
// component: the linter of Qt 6.4 cannot tell that it is made in this file's context.
Control {
    id: page
    objectName: "location-editor-page"
    palette.window: Theme.colors.surface
    palette.button: Theme.colors.surfaceContainerHigh
    palette.highlight: Theme.colors.primary
    palette.windowText: Theme.colors.onSurface
    palette.text: Theme.colors.onSurface
    palette.base: Theme.colors.surfaceContainerHighest
    palette.placeholderText: Theme.colors.onSurfaceVariant
    palette.buttonText: Theme.colors.onSurface

    required property ChatLocationEditorPageModel model

    // The map takes a third of the window, within bounds that keep the choices in sight.
    readonly property real windowHeight: Window.height > 0 ? Window.height : height
    readonly property real mapHeight: Math.max(175, Math.min(330, windowHeight * 0.32))
    readonly property bool filtering: model.searchOpen && !model.reviewing
    // The chooser's "Locais próximos" heading while the chooser is shown.
    property Item nearbyHeadingItem: null

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.surface
    }

    Connections {
        target: page.model
        function onConsentOpenChanged() {
            if (page.model.consentOpen)
                consent.open()
            else
                consent.close()
        }
        function onNearbyHeadingRequested() {
            page.showNearbyHeading()
        }
    }

    // Brings the nearby heading into view, or scrolls to the end when the list has none.
    function showNearbyHeading() {
        const heading = page.nearbyHeadingItem
        let target = Math.max(0, list.contentHeight - list.height)
        if (heading && heading.visible)
            target = Math.min(target, Math.max(0, heading.mapToItem(list.contentItem, 0, 0).y - 8))
        scroll.to = target
        scroll.restart()
    }

    NumberAnimation {
        id: scroll
        target: list
        property: "contentY"
        duration: 250
        easing.type: Easing.OutCubic
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        visible: page.model.sessionEnded

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            spacing: 4
            ToolButton {
                id: endedBack
                objectName: "location-ended-back"
                background: Rectangle {
                    implicitWidth: 40
                    implicitHeight: 40
                    radius: 20
                    color: endedBack.hovered && endedBack.enabled ? Theme.colors.surfaceContainerHigh : "transparent"
                }
                Accessible.name: qsTr("Voltar")
                contentItem: TrivaloIcon {
                    kind: TrivaloIcon.ArrowBack
                    size: 22
                    color: Theme.colors.onSurface
                }
                onClicked: page.model.back()
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("Localização")
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.weight: Font.DemiBold
                font.pixelSize: 20 * Theme.textScale
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Label {
                objectName: "location-session-ended"
                anchors.centerIn: parent
                width: parent.width - 32
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: qsTr("Esta sessão foi encerrada.")
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 15 * Theme.textScale
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        visible: !page.model.sessionEnded

        // The brand row.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.topMargin: 10
            spacing: 8
            TrivaloBrandMark {
                id: mark
                size: 20
                implicitWidth: 20
                implicitHeight: 20
                neonLayout: Theme.layoutId === "neon"
                primaryColor: Theme.colors.primary
            }
            // Set through a Binding: as a plain assignment its name reads as a handler.
            Binding {
                target: mark
                property: "onSurfaceColor"
                value: Theme.colors.onSurface
            }
            Label {
                Layout.fillWidth: true
                text: "Trivalo"
                maximumLineCount: 1
                elide: Text.ElideRight
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 15 * Theme.textScale
                font.weight: Font.DemiBold
            }
        }

        // The navigation row.
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            Layout.topMargin: 2
            spacing: 4

            ToolButton {
                id: backButton
                objectName: "location-back"
                background: Rectangle {
                    implicitWidth: 40
                    implicitHeight: 40
                    radius: 20
                    color: backButton.hovered && backButton.enabled ? Theme.colors.surfaceContainerHigh : "transparent"
                }
                enabled: !page.model.sending
                Accessible.name: qsTr("Voltar")
                Accessible.role: Accessible.Button
                contentItem: TrivaloIcon {
                    kind: TrivaloIcon.ArrowBack
                    size: 22
                    color: Theme.colors.onSurface
                }
                onClicked: page.model.back()
            }
            Label {
                objectName: "location-title"
                visible: !page.filtering
                Layout.fillWidth: true
                text: page.model.title
                elide: Text.ElideRight
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.weight: Font.DemiBold
                font.pixelSize: 20 * Theme.textScale
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            TextField {
                id: filterField
                objectName: "location-filter-field"
                visible: page.filtering
                Layout.fillWidth: true
                placeholderText: qsTr("Filtrar locais")
                text: page.model.filterText
                font.family: Theme.fontFamily
                font.pixelSize: 15 * Theme.textScale
                color: Theme.colors.onSurface
                Accessible.name: qsTr("Filtrar locais")
                Accessible.role: Accessible.EditableText
                background: Rectangle {
                    implicitHeight: 40
                    radius: 8
                    color: Theme.colors.surfaceContainerHighest
                    border.width: filterField.activeFocus ? 2 : 1
                    border.color: filterField.activeFocus ? Theme.colors.primary : Theme.colors.outline
                }
                onVisibleChanged: {
                    if (visible)
                        forceActiveFocus()
                }
                onTextEdited: page.model.setFilter(text)
            }
            ToolButton {
                id: filterToggle
                objectName: "location-filter-toggle"
                background: Rectangle {
                    implicitWidth: 40
                    implicitHeight: 40
                    radius: 20
                    color: filterToggle.hovered && filterToggle.enabled ? Theme.colors.surfaceContainerHigh : "transparent"
                }
                visible: !page.model.reviewing
                enabled: !page.model.busy
                readonly property string tip: page.model.searchOpen ? qsTr("Fechar busca") : qsTr("Buscar nos locais próximos")
                ToolTip.visible: hovered
                ToolTip.text: tip
                Accessible.name: tip
                Accessible.role: Accessible.Button
                contentItem: TrivaloIcon {
                    kind: page.model.searchOpen ? TrivaloIcon.Close : TrivaloIcon.Search
                    size: 22
                    color: Theme.colors.onSurface
                }
                onClicked: page.model.toggleSearch()
            }
            ToolButton {
                id: optionsButton
                background: Rectangle {
                    implicitWidth: 40
                    implicitHeight: 40
                    radius: 20
                    color: optionsButton.hovered && optionsButton.enabled ? Theme.colors.surfaceContainerHigh : "transparent"
                }
                objectName: "location-options"
                visible: !page.model.reviewing
                enabled: !page.model.busy
                ToolTip.visible: hovered
                ToolTip.text: "Opções de localização"
                Accessible.name: "Opções de localização"
                Accessible.role: Accessible.ButtonMenu
                contentItem: TrivaloIcon {
                    kind: TrivaloIcon.More
                    size: 22
                    color: Theme.colors.onSurface
                }
                onClicked: optionsMenu.open()

                Menu {
                    id: optionsMenu
                    objectName: "location-options-menu"
                    x: optionsButton.width - width
                    y: optionsButton.height
                    MenuItem {
                        objectName: "location-option-coordinates"
                        text: qsTr("Digitar coordenadas")
                        Accessible.name: text
                        Accessible.role: Accessible.MenuItem
                        onTriggered: manual.open()
                    }
                }
            }
        }

        Flickable {
            id: list
            objectName: "location-editor-list"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            contentHeight: content.implicitHeight + 24

            Column {
                id: content
                width: Math.min(780, list.width)
                x: (list.width - width) / 2
                spacing: 12

                // The map block.
                Item {
                    id: mapBlock
                    width: content.width
                    height: page.mapHeight

                    ChatPointMap {
                        objectName: "location-map"
                        anchors.fill: parent
                        pointContent: page.model.pointContent
                        revision: page.model.mapRevision
                        mapEnabled: true
                        preview: false
                        pickable: page.model.mapPickable
                        onPicked: pointContent => page.model.pick(pointContent)
                    }
                    Rectangle {
                        objectName: "location-map-label"
                        visible: page.model.mapLabel !== ""
                        anchors.left: parent.left
                        anchors.bottom: parent.bottom
                        anchors.margins: 10
                        width: Math.min(parent.width - 84, mapLabelText.implicitWidth + 20)
                        height: mapLabelText.implicitHeight + 10
                        radius: 8
                        color: Theme.colors.surfaceContainerHigh
                        opacity: 0.94
                        Label {
                            id: mapLabelText
                            anchors.centerIn: parent
                            width: parent.width - 20
                            text: page.model.mapLabel
                            elide: Text.ElideRight
                            color: Theme.colors.onSurface
                            font.family: Theme.fontFamily
                            font.pixelSize: 13 * Theme.textScale
                            font.weight: Font.Medium
                        }
                    }
                    RoundButton {
                        id: centre
                        objectName: "location-center"
                        visible: !page.model.reviewing
                        enabled: page.model.canLocate
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        anchors.margins: 10
                        width: 48
                        height: 48
                        ToolTip.visible: hovered
                        ToolTip.text: qsTr("Centralizar na minha posição")
                        Accessible.name: qsTr("Centralizar na minha posição")
                        Accessible.role: Accessible.Button
                        background: Rectangle {
                            radius: 24
                            color: Theme.colors.surfaceContainerHigh
                            border.width: 1
                            border.color: Theme.colors.outlineVariant
                        }
                        // A crosshair: the position the fix will show.
                        contentItem: Item {
                            Rectangle {
                                anchors.centerIn: parent
                                width: 18
                                height: 18
                                radius: 9
                                color: "transparent"
                                border.width: 2
                                border.color: centre.enabled ? Theme.colors.primary : Theme.colors.onSurfaceVariant
                            }
                            Rectangle {
                                anchors.centerIn: parent
                                width: 6
                                height: 6
                                radius: 3
                                color: centre.enabled ? Theme.colors.primary : Theme.colors.onSurfaceVariant
                            }
                        }
                        onClicked: page.model.locate()
                    }
                }

                // The status line.
                Label {
                    objectName: "location-status"
                    visible: page.model.message !== ""
                    x: 16
                    width: content.width - 32
                    text: page.model.message
                    wrapMode: Text.Wrap
                    color: Theme.colors.error
                    font.family: Theme.fontFamily
                    font.pixelSize: 13 * Theme.textScale
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }

                // Rebuilt whenever the view switches between the chooser and the review.
                Loader {
                    id: body
                    x: 16
                    width: content.width - 32
                    sourceComponent: page.model.reviewing ? reviewView : chooserView
                }
            }
        }
    }

    Component {
        id: chooserView

        Column {
            id: chooser
            spacing: 12
            Component.onCompleted: page.nearbyHeadingItem = nearbyHeading // qmllint disable unqualified

            Rectangle {
                width: chooser.width
                height: rows.implicitHeight + 16
                radius: 16
                color: Theme.colors.surfaceContainerHigh

                Column {
                    id: rows
                    x: 8
                    y: 8
                    width: parent.width - 16
                    spacing: 4

                    LocationActionRow {
                        objectName: "location-point-row"
                        width: rows.width
                        title: page.model.pointTitle // qmllint disable unqualified
                        subtitle: page.model.pointSubtitle // qmllint disable unqualified
                        kind: "point"
                        enabled: page.model.canLocate // qmllint disable unqualified
                        onClicked: page.model.choosePoint() // qmllint disable unqualified
                    }
                    LocationActionRow {
                        objectName: "location-live-row"
                        width: rows.width
                        title: page.model.liveTitle // qmllint disable unqualified
                        subtitle: page.model.liveSubtitle // qmllint disable unqualified
                        kind: "live"
                        enabled: !page.model.busy // qmllint disable unqualified
                        onClicked: page.model.toggleLive() // qmllint disable unqualified
                    }
                    Flow {
                        visible: !page.model.sharing // qmllint disable unqualified
                        width: rows.width
                        leftPadding: 56
                        bottomPadding: 6
                        spacing: 8
                        Repeater {
                            model: [15, 60, 480]
                            delegate: LocationChip {
                                required property int modelData
                                objectName: "location-duration-" + modelData
                                text: modelData === 15 ? qsTr("15 minutos") : modelData === 60 ? qsTr("1 hora") : qsTr("8 horas")
                                checked: page.model.durationMinutes === modelData // qmllint disable unqualified
                                enabled: !page.model.busy // qmllint disable unqualified
                                onClicked: page.model.chooseDuration(modelData) // qmllint disable unqualified
                            }
                        }
                    }
                }
            }

            // The nearby places.
            Label {
                id: nearbyHeading
                objectName: "location-nearby-heading"
                topPadding: 8
                text: qsTr("Locais próximos")
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 16 * Theme.textScale
                font.weight: Font.DemiBold
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Label {
                objectName: "location-nearby-message"
                visible: page.model.nearbyMessage !== "" // qmllint disable unqualified
                width: chooser.width
                text: page.model.nearbyMessage // qmllint disable unqualified
                wrapMode: Text.Wrap
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 13 * Theme.textScale
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
            Label {
                objectName: "location-nearby-empty"
                visible: page.model.nearbyEmptyText !== "" // qmllint disable unqualified
                width: chooser.width
                text: page.model.nearbyEmptyText // qmllint disable unqualified
                wrapMode: Text.Wrap
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 13 * Theme.textScale
            }
            Column {
                width: chooser.width
                spacing: 2
                Repeater {
                    model: page.model.places // qmllint disable unqualified
                    delegate: LocationActionRow {
                        required property string placeKey
                        required property string name
                        required property string distance
                        objectName: placeKey
                        width: chooser.width // qmllint disable unqualified
                        title: name
                        subtitle: distance
                        kind: "place"
                        enabled: !page.model.busy // qmllint disable unqualified
                        onClicked: page.model.choosePlace(placeKey) // qmllint disable unqualified
                    }
                }
            }
            Button {
                id: lookup
                objectName: "location-nearby-lookup"
                flat: true
                enabled: !page.model.querying && !page.model.busy // qmllint disable unqualified
                text: page.model.nearbyButtonText // qmllint disable unqualified
                Accessible.name: text
                Accessible.role: Accessible.Button
                contentItem: Row {
                    spacing: 8
                    TrivaloIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        kind: TrivaloIcon.Search
                        size: 18
                        color: lookup.enabled ? Theme.colors.primary : Theme.colors.onSurfaceVariant
                    }
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        text: lookup.text
                        color: lookup.enabled ? Theme.colors.primary : Theme.colors.onSurfaceVariant
                        font.family: Theme.fontFamily
                        font.pixelSize: 14 * Theme.textScale
                        font.weight: Font.Medium
                    }
                }
                background: Rectangle {
                    implicitHeight: 40
                    radius: 20
                    color: lookup.hovered ? Theme.colors.surfaceContainerHigh : "transparent"
                }
                onClicked: page.model.lookupNearby() // qmllint disable unqualified
            }
            Label {
                objectName: "location-nearby-attribution"
                visible: page.model.placesKnown // qmllint disable unqualified
                text: qsTr("Locais © colaboradores do OpenStreetMap")
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 11 * Theme.textScale
            }
        }
    }

    Component {
        id: reviewView

        Column {
            id: review
            spacing: 10

            Label {
                objectName: "location-review-title"
                width: review.width
                text: page.model.reviewTitle // qmllint disable unqualified
                wrapMode: Text.Wrap
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 18 * Theme.textScale
                font.weight: Font.DemiBold
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            TextEdit {
                objectName: "location-review-label"
                width: review.width
                readOnly: true
                selectByMouse: true
                text: page.model.reviewLabel // qmllint disable unqualified
                color: Theme.colors.onSurfaceVariant
                selectionColor: Theme.colors.primary
                selectedTextColor: Theme.colors.onPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 14 * Theme.textScale
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Label {
                objectName: "location-review-target"
                width: review.width
                text: page.model.reviewTarget // qmllint disable unqualified
                wrapMode: Text.Wrap
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 14 * Theme.textScale
            }
            Button {
                id: primary
                objectName: "location-primary"
                width: review.width
                height: 48
                enabled: !page.model.sending // qmllint disable unqualified
                text: page.model.sending ? qsTr("Enviando…") : qsTr("Enviar localização") // qmllint disable unqualified
                Accessible.name: text
                Accessible.role: Accessible.Button
                background: Rectangle {
                    radius: 24
                    color: primary.enabled ? Theme.colors.primary : Theme.colors.surfaceContainerHighest
                }
                contentItem: Label {
                    text: primary.text
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: primary.enabled ? Theme.colors.onPrimary : Theme.colors.onSurfaceVariant
                    font.family: Theme.fontFamily
                    font.pixelSize: 15 * Theme.textScale
                    font.weight: Font.DemiBold
                }
                onClicked: page.model.send() // qmllint disable unqualified
            }
            Row {
                spacing: 8
                Button {
                    id: change
                    objectName: "location-change-point"
                    flat: true
                    enabled: !page.model.sending // qmllint disable unqualified
                    text: qsTr("Alterar ponto")
                    Accessible.name: text
                    Accessible.role: Accessible.Button
                    contentItem: Label {
                        text: change.text
                        color: change.enabled ? Theme.colors.primary : Theme.colors.onSurfaceVariant
                        font.family: Theme.fontFamily
                        font.pixelSize: 14 * Theme.textScale
                        font.weight: Font.Medium
                    }
                    background: Item {
                        implicitHeight: 40
                    }
                    onClicked: page.model.changePoint() // qmllint disable unqualified
                }
                Button {
                    id: cancelReview
                    objectName: "location-cancel"
                    flat: true
                    enabled: !page.model.sending // qmllint disable unqualified
                    text: qsTr("Cancelar")
                    Accessible.name: text
                    Accessible.role: Accessible.Button
                    contentItem: Label {
                        text: cancelReview.text
                        color: cancelReview.enabled ? Theme.colors.primary : Theme.colors.onSurfaceVariant
                        font.family: Theme.fontFamily
                        font.pixelSize: 14 * Theme.textScale
                        font.weight: Font.Medium
                    }
                    background: Item {
                        implicitHeight: 40
                    }
                    onClicked: page.model.cancel() // qmllint disable unqualified
                }
            }
        }
    }

    Dialog {
        id: consent
        objectName: "location-consent"
        parent: T.Overlay.overlay
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? (parent.height - height) / 2 : 0
        width: parent ? Math.min(440, parent.width - 32) : 440
        height: parent ? Math.min(implicitHeight, parent.height - 32) : implicitHeight
        padding: 16
        topPadding: 0
        modal: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        // Closing the question any other way answers no.
        onClosed: {
            if (page.model.consentOpen)
                page.model.answerConsent(false)
        }

        background: Rectangle {
            radius: 16
            color: Theme.colors.surfaceContainerHigh
        }
        header: Label {
            text: page.model.consentTitle
            padding: 16
            bottomPadding: 8
            wrapMode: Text.WordWrap
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 18 * Theme.textScale
            font.weight: Font.DemiBold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        // The text scrolls when the window is too low for it.
        Flickable {
            implicitWidth: consentText.implicitWidth
            implicitHeight: consentText.implicitHeight
            contentHeight: consentText.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Label {
                id: consentText
                width: consent.availableWidth
                text: page.model.consentText
                wrapMode: Text.WordWrap
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 14 * Theme.textScale
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        footer: Row {
            layoutDirection: Qt.RightToLeft
            padding: 12
            spacing: 8
            Button {
                id: confirm
                objectName: "location-consent-confirm"
                text: page.model.consentConfirm
                Accessible.name: text
                Accessible.role: Accessible.Button
                contentItem: Label {
                    text: confirm.text
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    leftPadding: 12
                    rightPadding: 12
                    color: Theme.colors.onPrimary
                    font.family: Theme.fontFamily
                    font.pixelSize: 14 * Theme.textScale
                    font.weight: Font.Medium
                }
                background: Rectangle {
                    radius: 18
                    color: Theme.colors.primary
                    implicitHeight: 36
                }
                onClicked: page.model.answerConsent(true)
            }
            Button {
                id: refuse
                objectName: "location-consent-cancel"
                text: qsTr("Cancelar")
                flat: true
                Accessible.name: text
                Accessible.role: Accessible.Button
                contentItem: Label {
                    text: refuse.text
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    leftPadding: 12
                    rightPadding: 12
                    color: Theme.colors.primary
                    font.family: Theme.fontFamily
                    font.pixelSize: 14 * Theme.textScale
                    font.weight: Font.Medium
                }
                background: Item {
                    implicitHeight: 36
                }
                onClicked: page.model.answerConsent(false)
            }
        }
    }

    ManualPointDialog {
        id: manual
        objectName: "location-manual-dialog"
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        initialPointContent: page.model.pointContent
        onPointChosen: pointContent => page.model.chooseTyped(pointContent)
    }
}
