import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// A received image on the whole page, fitted in; the wheel, a pinch or a double tap zooms it and
// a drag pans it. Layout only: `model` gives the file and leaves.
Control {
    id: page
    objectName: "attachment-image-preview-page"

    required property AttachmentImagePreviewModel model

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
                objectName: "attachment-image-preview-back"
                text: "\u2190"
                palette.buttonText: Theme.colors.onSurface
                Accessible.name: qsTr("Voltar")
                onClicked: page.model.back()
            }
            Label {
                Layout.fillWidth: true
                text: page.model.title
                elide: Text.ElideMiddle
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.bold: true
                font.pixelSize: 18 * Theme.textScale
            }
            AttachmentSaveButton {
                button: page.model.saveButton
            }
        }

        Flickable {
            id: view
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            property real zoom: 1
            contentWidth: width * zoom
            contentHeight: height * zoom
            boundsBehavior: Flickable.StopAtBounds

            function zoomTo(next) {
                const clamped = Math.max(1, Math.min(5, next))
                view.zoom = clamped
                view.returnToBounds()
            }

            Image {
                id: picture
                objectName: "remote-attachment-image-preview"
                width: view.contentWidth
                height: view.contentHeight
                // A file that does not decode is never handed to the image: the mark stands for it.
                source: page.model.decodable ? page.model.imageUrl : ""
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                Accessible.role: Accessible.Graphic
                Accessible.name: page.model.title
            }
            AttachmentTileGlyph {
                anchors.centerIn: parent
                width: 44
                height: 44
                visible: !page.model.decodable
                kind: AttachmentTileGlyph.BrokenImage
                color: Theme.colors.onSurfaceVariant
            }
            WheelHandler {
                onWheel: event => view.zoomTo(view.zoom * (event.angleDelta.y > 0 ? 1.25 : 0.8))
            }
            PinchHandler {
                target: null
                property real startZoom: 1
                onActiveChanged: if (active) startZoom = view.zoom
                onActiveScaleChanged: view.zoomTo(startZoom * activeScale)
            }
            TapHandler {
                onDoubleTapped: view.zoomTo(view.zoom > 1 ? 1 : 2.5)
            }
        }
    }
}
