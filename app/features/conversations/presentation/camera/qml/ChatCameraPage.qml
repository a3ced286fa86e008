import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// The camera page. Layout and bindings only: `model` decides what is shown and what each control
// does.
Control {
    id: page
    objectName: "chat-camera-page"
    palette.window: Theme.colors.surface
    palette.button: Theme.colors.surfaceContainerHigh
    palette.highlight: Theme.colors.primary
    palette.highlightedText: Theme.colors.onPrimary
    palette.buttonText: Theme.colors.onSurface
    palette.windowText: Theme.colors.onSurface
    palette.disabled.buttonText: Theme.colors.outlineVariant

    required property ChatCameraPageModel model

    readonly property bool reviewing: model.face === ChatCameraPageModel.Reviewing

    background: Rectangle { color: Theme.colors.surface }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The top bar.
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 4
            spacing: 4

            ToolButton {
                objectName: "chat-camera-close"
                implicitWidth: 48
                implicitHeight: 48
                text: "\u2715"
                font.pixelSize: 20
                Accessible.name: qsTr("Cancelar")
                ToolTip.text: qsTr("Cancelar")
                ToolTip.visible: hovered
                onClicked: page.model.cancel()
            }
            Column {
                Layout.fillWidth: true
                Label {
                    objectName: "chat-camera-title"
                    width: parent.width
                    text: page.model.title
                    color: Theme.colors.onSurface
                    font.bold: true
                    font.pixelSize: 18
                    elide: Text.ElideRight
                }
                Label {
                    objectName: "chat-camera-subtitle"
                    width: parent.width
                    visible: text !== ""
                    text: page.model.subtitle
                    color: Theme.colors.onSurfaceVariant
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
            }
            ToolButton {
                objectName: "chat-camera-switch"
                implicitWidth: 48
                implicitHeight: 48
                visible: page.model.switchVisible
                enabled: !page.model.busy
                text: "\u21C4"
                font.pixelSize: 20
                Accessible.name: qsTr("Alternar câmera")
                ToolTip.text: qsTr("Alternar câmera")
                ToolTip.visible: hovered
                onClicked: page.model.switchCamera()
            }
        }

        // The picture, on a dark backdrop.
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: "#0b0b0d"
            clip: true

            CameraFrameView {
                objectName: "chat-camera-review"
                anchors.fill: parent
                visible: page.reviewing
                source: page.model.reviewPhoto
                Accessible.role: Accessible.Graphic
                Accessible.name: qsTr("Foto para enviar")
            }
            CameraFrameView {
                objectName: "chat-camera-preview"
                anchors.fill: parent
                visible: page.model.face === ChatCameraPageModel.Live
                source: page.model.preview
            }
            BusyIndicator {
                objectName: "chat-camera-starting"
                anchors.centerIn: parent
                visible: page.model.face === ChatCameraPageModel.Starting
                running: visible
                // Light dots on the dark backdrop, whatever the theme.
                palette.dark: "#f2f2f2"
            }
            Rectangle {
                objectName: "chat-camera-error"
                anchors.centerIn: parent
                visible: page.model.face === ChatCameraPageModel.Failed
                width: Math.min(parent.width - 32, 360)
                height: errorColumn.implicitHeight + 48
                radius: 16
                color: Theme.colors.surfaceContainer

                ColumnLayout {
                    id: errorColumn
                    anchors.centerIn: parent
                    width: parent.width - 48
                    spacing: 12

                    // A camera struck through: no camera to use.
                    Item {
                        Layout.alignment: Qt.AlignHCenter
                        implicitWidth: 40
                        implicitHeight: 40
                        TrivaloIcon {
                            anchors.fill: parent
                            kind: TrivaloIcon.Camera
                            size: 40
                            color: Theme.colors.onSurfaceVariant
                        }
                        Rectangle {
                            anchors.centerIn: parent
                            width: 52
                            height: 3
                            radius: 1.5
                            rotation: 45
                            color: Theme.colors.onSurfaceVariant
                        }
                    }
                    Label {
                        objectName: "chat-camera-error-text"
                        Layout.fillWidth: true
                        text: page.model.errorText
                        color: Theme.colors.onSurface
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                    }
                    Button {
                        objectName: "chat-camera-retry"
                        Layout.alignment: Qt.AlignHCenter
                        highlighted: true
                        text: qsTr("Tentar novamente")
                        onClicked: page.model.retry()
                    }
                }
            }
        }

        // The bottom bar: the shutter before a shot, retake and confirm while reviewing.
        Item {
            Layout.fillWidth: true
            implicitHeight: 104

            RoundButton {
                objectName: "chat-camera-shutter"
                anchors.centerIn: parent
                visible: !page.reviewing
                width: 72
                height: 72
                enabled: page.model.shutterEnabled
                Accessible.name: qsTr("Tirar foto")
                ToolTip.text: qsTr("Tirar foto")
                ToolTip.visible: hovered
                onClicked: page.model.takeShot()
                background: Rectangle {
                    radius: width / 2
                    color: Theme.colors.primary
                    opacity: parent.enabled ? 1 : 0.4
                }
                contentItem: TrivaloIcon {
                    kind: TrivaloIcon.Camera
                    size: 32
                    color: Theme.colors.onPrimary
                }
            }
            RowLayout {
                anchors.centerIn: parent
                visible: page.reviewing
                spacing: 16

                Button {
                    objectName: "chat-camera-retake"
                    text: qsTr("Refazer")
                    flat: true
                    onClicked: page.model.retake()
                }
                Button {
                    objectName: "chat-camera-confirm"
                    highlighted: true
                    onClicked: page.model.confirm()
                    contentItem: RowLayout {
                        spacing: 8
                        TrivaloIcon {
                            visible: page.model.confirmIcon === ChatCameraPageModel.Send
                            kind: TrivaloIcon.Send
                            size: 20
                            color: Theme.colors.onPrimary
                        }
                        Label {
                            visible: page.model.confirmIcon === ChatCameraPageModel.CheckMark
                            text: "\u2713"
                            color: Theme.colors.onPrimary
                            font.pixelSize: 18
                        }
                        Label {
                            text: page.model.confirmLabel
                            color: Theme.colors.onPrimary
                            font.bold: true
                        }
                    }
                    background: Rectangle {
                        implicitHeight: 44
                        radius: 22
                        color: Theme.colors.primary
                    }
                }
            }
        }
    }
}
