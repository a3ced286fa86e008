import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Avatars
import Trivalo.Profile

// The photo, the name, the number and the ID at the top of the profile page. Side by side when
// the model says there is room, else stacked.
Rectangle {
    id: card
    objectName: "profile-identity"
    required property ProfilePageModel model
    readonly property bool sideBySide: model.cardSideBySide(width, Theme.textScale)
    signal editName()

    implicitHeight: grid.implicitHeight + 28
    radius: 22
    border.width: 1
    border.color: Qt.alpha(Theme.colors.primary, 0.45)
    clip: true
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: Qt.tint(Theme.colors.surface, Qt.alpha(Theme.colors.primary, 0.09)) }
        GradientStop { position: 0.68; color: Theme.colors.surfaceContainerLow }
        GradientStop { position: 1; color: Qt.tint(Theme.colors.surface, Qt.alpha(Theme.colors.primary, 0.17)) }
    }

    GridLayout {
        id: grid
        objectName: card.sideBySide ? "profile-identity-row" : "profile-identity-column"
        x: 14
        y: 14
        width: card.width - 28
        columns: card.sideBySide ? 2 : 1
        columnSpacing: 12
        rowSpacing: 4

        Item {
            Layout.preferredWidth: 92
            Layout.preferredHeight: 92
            Layout.alignment: Qt.AlignTop
            Rectangle {
                anchors.fill: parent
                radius: 46
                color: "transparent"
                border.width: 2
                border.color: Theme.colors.primary
            }
            AuthenticatedAvatar {
                x: 5
                y: 5
                width: 82
                height: 82
                radius: 38
                avatarUrl: card.model.avatarUrl
                revision: card.model.avatarRevision
                allowDownload: true
            }
            RoundButton {
                objectName: "select-profile-avatar"
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.rightMargin: -12
                anchors.bottomMargin: -12
                width: 48
                height: 48
                enabled: !card.model.busy && !card.model.changingPhoto
                icon.width: 19
                icon.height: 19
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Alterar foto")
                Accessible.name: qsTr("Alterar foto")
                background: Rectangle {
                    anchors.centerIn: parent
                    width: 34
                    height: 34
                    radius: 17
                    color: Theme.colors.surface
                    border.width: 1
                    border.color: Qt.alpha(Theme.colors.primary, 0.45)
                }
                contentItem: Item {
                    TrivaloIcon {
                        anchors.centerIn: parent
                        kind: TrivaloIcon.Camera
                        size: 19
                        color: Theme.colors.onSurface
                    }
                }
                onClicked: card.model.changePhoto()
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            ItemDelegate {
                objectName: "profile-name-line"
                Layout.fillWidth: true
                Layout.minimumHeight: 48
                enabled: !card.model.busy
                padding: 4
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Editar nome de exibição: ") + card.model.shownName
                background: Rectangle { radius: 8; color: "transparent" }
                contentItem: Label {
                    text: card.model.shownName + "  ✎"
                    wrapMode: Text.Wrap
                    font.family: Theme.fontFamily
                    font.pixelSize: 22 * Theme.textScale
                    font.weight: Font.ExtraBold
                    font.letterSpacing: -0.4
                    color: Theme.colors.onSurface
                }
                onClicked: card.editName()
            }
            ItemDelegate {
                objectName: "profile-my-number"
                Layout.fillWidth: true
                Layout.minimumHeight: 48
                visible: card.model.ownRemoteSession || card.model.phoneNumber.length > 0
                enabled: card.model.ownRemoteSession && !card.model.busy
                padding: 4
                background: Rectangle { radius: 8; color: "transparent" }
                contentItem: ColumnLayout {
                    spacing: 0
                    Label {
                        text: qsTr("Meu número")
                        font.family: Theme.fontFamily
                        font.bold: true
                        font.pixelSize: 14 * Theme.textScale
                        color: Theme.colors.onSurface
                    }
                    Label {
                        visible: card.model.phoneNumber.length > 0
                        text: card.model.phoneNumber
                        LayoutMirroring.enabled: false
                        horizontalAlignment: Text.AlignLeft
                        font.family: Theme.fontFamily
                        font.pixelSize: 14 * Theme.textScale
                        color: Theme.colors.onSurfaceVariant
                    }
                }
                onClicked: card.model.openPhoneVerification()
            }
            Button {
                objectName: "copy-profile-username"
                visible: card.model.username.length > 0
                Layout.minimumWidth: 48
                Layout.minimumHeight: 34
                Layout.maximumWidth: grid.width
                text: "ID Trivalo: " + card.model.username + "  ❐"
                Accessible.name: qsTr("Copiar ID")
                palette.buttonText: Theme.colors.onSurface
                background: Rectangle {
                    radius: 17
                    color: Qt.alpha(Theme.colors.surface, 0.68)
                    border.width: 1
                    border.color: Qt.alpha(Theme.colors.primary, 0.45)
                }
                onClicked: card.model.copyId()
            }
        }
    }
}
