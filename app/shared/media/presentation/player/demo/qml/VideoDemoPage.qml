import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Media

// The demo videos: a status as its viewer shows it (bare) and two posts with their controls.
Page {
    id: page
    objectName: "video-demo-page"
    required property VideoDemoPageModel model

    implicitWidth: 480
    implicitHeight: 800
    background: Rectangle { color: Theme.colors.surface }
    header: ToolBar {
        background: Rectangle { color: Theme.colors.surface }
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "video-demo-back"
                text: "\u2190"
                font.pixelSize: 20
                palette.buttonText: Theme.colors.onSurface
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Voltar")
                onClicked: VideoDemoPages.back()
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("Vídeos de demonstração")
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 20 * Theme.textScale
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
    }

    component Heading: Label {
        Layout.leftMargin: 16
        Layout.topMargin: 8
        color: Theme.colors.onSurfaceVariant
        font.family: Theme.fontFamily
        font.pixelSize: 14 * Theme.textScale
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: Math.min(parent.width, 640)
            spacing: 12

            Heading { text: qsTr("Status") }
            TrivaloStreamVideo {
                objectName: "video-demo-status"
                Layout.fillWidth: true
                Layout.preferredHeight: 260
                playback: page.model.status
            }
            Heading { text: qsTr("Publicação do canal") }
            TrivaloStreamVideo {
                objectName: "video-demo-channel-post"
                Layout.fillWidth: true
                Layout.preferredHeight: 320
                playback: page.model.channelPost
            }
            Heading { text: qsTr("Publicação da comunidade") }
            TrivaloStreamVideo {
                objectName: "video-demo-community-post"
                Layout.fillWidth: true
                Layout.preferredHeight: 320
                playback: page.model.communityPost
            }
        }
    }
}
