import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Avatars
import Trivalo.Conversations

// The contact's photo in full, to pan and zoom.
Page {
    id: viewer
    objectName: "contact-profile-photo-viewer"

    required property ContactPhotoViewerModel model

    background: Rectangle { color: Theme.colors.surface }

    header: ToolBar {
        background: Rectangle { color: Theme.colors.surface }
        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            ToolButton {
                objectName: "contact-profile-photo-viewer-back"
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Voltar")
                onClicked: viewer.model.close()
                contentItem: TrivaloIcon {
                    kind: TrivaloIcon.ArrowBack
                    size: 24
                    color: Theme.colors.onSurface
                }
            }
            Label {
                objectName: "contact-profile-photo-viewer-title"
                anchors.verticalCenter: parent.verticalCenter
                text: viewer.model.title
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 18 * Theme.textScale
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
    }

    AuthenticatedAvatar {
        anchors.fill: parent
        avatarUrl: viewer.model.avatarUrl
        radius: 52
        allowDownload: viewer.model.mayDownload
        fullView: true
    }
}
