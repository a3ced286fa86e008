import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Avatars
import Trivalo.Profile

// What to do with the profile photo: take, choose, create or delete it. It only answers the
// choice to `dialogs`.
Popup {
    id: sheet
    objectName: "profile-photo-sheet"
    required property ProfilePageDialogs dialogs
    property Item host: null
    modal: true
    visible: sheet.dialogs.photoSheetOpen
    width: Math.min(540, sheet.host ? sheet.host.width : 540)
    x: sheet.host ? (sheet.host.width - width) / 2 : 0
    // Placed below the page and kept inside the window by the margins: it sits on the bottom edge
    // whatever height its rows give it.
    y: sheet.host ? sheet.host.height : 0
    margins: 0
    padding: 16
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: sheet.dialogs.dismissPhotoSheet()
    background: Rectangle {
        color: Theme.colors.surface
        radius: 18
    }

    contentItem: ColumnLayout {
        spacing: 12
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            AuthenticatedAvatar {
                Layout.preferredWidth: 42
                Layout.preferredHeight: 42
                radius: 21
                avatarUrl: sheet.dialogs.sheetAvatarUrl
                revision: sheet.dialogs.sheetRevision
                allowDownload: true
                Accessible.ignored: true
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("Editar foto do perfil")
                Accessible.role: Accessible.Heading
                font.family: Theme.fontFamily
                font.pixelSize: 16 * Theme.textScale
                font.weight: Font.Medium
                color: Theme.colors.onSurface
            }
            RoundButton {
                objectName: "close-profile-photo-sheet"
                text: "✕"
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Fechar")
                Accessible.name: qsTr("Fechar")
                onClicked: sheet.dialogs.dismissPhotoSheet()
            }
        }
        ProfilePanel {
            Layout.fillWidth: true
            ProfileInfoRow {
                objectName: "profile-photo-camera"
                title: qsTr("Tirar foto")
                glyph: "◉"
                tappable: true
                onClicked: sheet.dialogs.choosePhotoAction(0)
            }
            ProfileInfoRow {
                objectName: "profile-photo-library"
                title: qsTr("Escolher foto")
                glyph: "▣"
                tappable: true
                divided: true
                onClicked: sheet.dialogs.choosePhotoAction(1)
            }
            ProfileInfoRow {
                objectName: "profile-photo-generate"
                visible: sheet.dialogs.sheetShowsGenerate
                title: qsTr("Criar imagem com IA")
                glyph: "✦"
                tappable: true
                divided: true
                onClicked: sheet.dialogs.choosePhotoAction(2)
            }
            ProfileInfoRow {
                objectName: "remove-profile-avatar"
                visible: sheet.dialogs.sheetShowsRemove
                title: qsTr("Apagar foto")
                glyph: "✕"
                tappable: true
                divided: true
                danger: true
                onClicked: sheet.dialogs.choosePhotoAction(3)
            }
        }
        Label {
            Layout.fillWidth: true
            text: qsTr("JPEG, PNG, GIF ou WebP, até 5 MiB.")
            wrapMode: Text.WordWrap
            font.family: Theme.fontFamily
            font.pixelSize: 12 * Theme.textScale
            color: Theme.colors.onSurfaceVariant
        }
    }
}
