import QtQuick
import Trivalo.Core
import Trivalo.Conversations

// The enabled map: tiles, the point's mark, the loading notice, the reload button and the credits.
// Only the tiles are darkened in a dark theme.
Rectangle {
    id: view

    property string pointContent: ""
    property int revision: 0
    property bool preview: false
    property bool pickable: false

    signal picked(string pointContent)

    objectName: "chat-point-map"
    color: Theme.colors.surfaceContainerHighest
    clip: true

    ChatPointMapModel {
        id: mapModel
        pointContent: view.pointContent
        revision: view.revision
        preview: view.preview
        pickable: view.pickable
        dark: Theme.dark
        onPicked: (content) => view.picked(content)
    }

    onWidthChanged: mapModel.setViewSize(view.width, view.height)
    onHeightChanged: mapModel.setViewSize(view.width, view.height)
    Component.onCompleted: mapModel.setViewSize(view.width, view.height)

    Repeater {
        model: mapModel.tiles
        delegate: ChatMapTileImage {
            id: tile
            x: tile.tileX
            y: tile.tileY
            width: tile.tileSide
            height: tile.tileSide
            opacity: tile.tileShown ? 1 : 0
            Behavior on opacity {
                NumberAnimation { duration: 100 }
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        enabled: !view.preview
        // A keyboard user reaches the map by Tab and moves it with the arrows, plus and minus.
        activeFocusOnTab: !view.preview
        Keys.onPressed: (event) => { event.accepted = mapModel.key(event.key) }
        onPressed: (mouse) => mapModel.press(mouse.x, mouse.y)
        onPositionChanged: (mouse) => mapModel.moveTo(mouse.x, mouse.y)
        onReleased: (mouse) => mapModel.release(mouse.x, mouse.y)
        onClicked: (mouse) => mapModel.click(mouse.x, mouse.y)
        onDoubleClicked: (mouse) => mapModel.doubleClick(mouse.x, mouse.y)
        onWheel: (wheel) => mapModel.wheel(wheel.angleDelta.y, wheel.x, wheel.y)
    }

    PinchHandler {
        id: pinch
        target: null
        enabled: !view.preview
        minimumRotation: 0
        maximumRotation: 0
        onActiveChanged: {
            if (pinch.active) mapModel.pinchStarted(pinch.centroid.position.x, pinch.centroid.position.y)
        }
        onUpdated: {
            if (pinch.active) mapModel.pinchUpdated(pinch.activeScale, pinch.centroid.position.x, pinch.centroid.position.y)
        }
    }

    Item {
        id: marker
        visible: mapModel.markerShown
        x: mapModel.markerX - width / 2
        y: mapModel.markerY - height / 2
        width: 66
        height: 66

        LocationPreviewPin {
            anchors.centerIn: parent
            visible: view.preview
            pinColor: Theme.colors.primary
        }

        Rectangle {
            objectName: "chat-map-selected-point"
            anchors.fill: parent
            visible: !view.preview
            radius: width / 2
            color: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.19)
            border.width: 2
            border.color: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.68)
            Accessible.role: Accessible.Graphic
            Accessible.name: mapModel.selectedPointLabel

            // The dot's soft shadow.
            Rectangle {
                anchors.centerIn: parent
                anchors.verticalCenterOffset: 1
                width: 28
                height: 28
                radius: 14
                color: "#26000000"
            }
            Rectangle {
                anchors.centerIn: parent
                width: 20
                height: 20
                radius: 10
                color: Theme.colors.primary
                border.width: 3
                border.color: "white"
            }
        }
    }

    Rectangle {
        objectName: "chat-map-loading"
        anchors.centerIn: parent
        visible: mapModel.loadingShown
        width: loadingText.implicitWidth + 24
        height: loadingText.implicitHeight + 12
        radius: 8
        color: Qt.rgba(Theme.colors.surface.r, Theme.colors.surface.g, Theme.colors.surface.b, 0.92)

        Text {
            id: loadingText
            anchors.centerIn: parent
            text: qsTr("Carregando mapa…")
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 13 * Theme.textScale
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    Rectangle {
        id: reloadButton
        objectName: "chat-map-reload"
        visible: mapModel.failed
        x: 6
        y: 4
        width: reloadText.implicitWidth + 16
        height: reloadText.implicitHeight + 8
        radius: 6
        color: Qt.rgba(Theme.colors.surface.r, Theme.colors.surface.g, Theme.colors.surface.b, 0.94)
        Accessible.role: Accessible.Button
        Accessible.name: reloadText.text
        Accessible.onPressAction: mapModel.reload()

        Text {
            id: reloadText
            anchors.centerIn: parent
            text: mapModel.reloadLabel
            color: Theme.colors.primary
            font.family: Theme.fontFamily
            font.pixelSize: 11 * Theme.textScale
            font.weight: Font.Medium
            Accessible.ignored: true
        }
        TapHandler {
            onTapped: mapModel.reload()
        }
    }

    Rectangle {
        objectName: "chat-map-attribution"
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        width: attributionText.implicitWidth + 8
        height: attributionText.implicitHeight + 4
        color: Qt.rgba(Theme.colors.surface.r, Theme.colors.surface.g, Theme.colors.surface.b, 0.95)
        Accessible.role: Accessible.Link
        Accessible.name: mapModel.attributionAccessibleName
        Accessible.onPressAction: mapModel.openAttribution()

        Text {
            id: attributionText
            anchors.centerIn: parent
            text: mapModel.attributionText
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.pointSize: 11
            font.underline: true
            Accessible.ignored: true
        }
        TapHandler {
            onTapped: mapModel.openAttribution()
        }
    }
}
