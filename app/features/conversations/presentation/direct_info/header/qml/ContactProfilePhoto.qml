import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Avatars
import Trivalo.Conversations

// The contact's photo as a button: the ring of unseen status posts over it, and a tap that opens
// the status or the full-screen photo (asking first when there is unseen status).
AbstractButton {
    id: photo
    objectName: "contact-profile-photo-button"

    property string name: ""
    property string avatarUrl: ""
    property string statusUserId: ""
    property real radius: 44
    property bool mayDownload: true

    implicitWidth: 2 * photo.radius + 8
    implicitHeight: implicitWidth
    Accessible.role: Accessible.Button
    Accessible.name: model.accessibleName
    onClicked: model.open()

    // Followed rather than bound: closing the popup itself would break a binding of `visible`.
    Connections {
        target: model
        function onChoosingChanged() {
            if (model.choosing)
                sheet.open()
            else
                sheet.close()
        }
    }

    ContactProfilePhotoModel {
        id: model
        name: photo.name
        avatarUrl: photo.avatarUrl
        statusUserId: photo.statusUserId
        mayDownload: photo.mayDownload
    }

    background: Item {}
    Item {
        anchors.fill: parent
        AuthenticatedAvatar {
            anchors.centerIn: parent
            avatarUrl: photo.avatarUrl
            revision: 0
            radius: photo.radius
            allowDownload: photo.mayDownload
            announced: false
        }
        Rectangle {
            objectName: "contact-unread-status-ring"
            visible: model.unread
            anchors.centerIn: parent
            width: 2 * photo.radius + 6
            height: width
            radius: width / 2
            color: "transparent"
            border.width: 3
            border.color: Theme.colors.primary
        }
    }

    Popup {
        id: sheet
        objectName: "contact-profile-photo-sheet"
        // The sheet stands at the foot of the window, wherever the photo is.
        parent: photo.Window.contentItem
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? parent.height - height : 0
        width: parent ? Math.min(480, parent.width) : 480
        padding: 0
        bottomPadding: 12
        modal: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onClosed: model.dismissChoice()
        background: Rectangle {
            radius: 16
            color: Theme.colors.surfaceContainerLow
        }
        contentItem: Column {
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 32
                height: 4
                radius: 2
                color: Theme.colors.outlineVariant
            }
            Item { width: 1; height: 8 }
            DirectInfoProfileRow {
                objectName: "contact-profile-photo-see-status"
                width: sheet.width
                glyph: InfoGlyph.Status
                title: qsTr("Ver status")
                actionable: true
                onActivated: model.chooseStatus()
            }
            DirectInfoProfileRow {
                objectName: "contact-profile-photo-see-photo"
                width: sheet.width
                glyph: InfoGlyph.Account
                title: qsTr("Ver foto do perfil")
                actionable: true
                onActivated: model.choosePhoto()
            }
        }
    }
}
