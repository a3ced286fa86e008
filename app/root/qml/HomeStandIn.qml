import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Settings
import Trivalo.Profile
import Trivalo.Contacts

// Stands where the signed-in home will be, with the way to the own profile, adding a contact and
// the appearance screens until the home and the settings page exist.
Item {
    id: home
    objectName: "home-pending"
    // Given by the gate to every home; the stand-in shows nothing private either way.
    property bool signedOut: false
    property bool hidden: false

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 480)
        spacing: 16

        Label {
            objectName: "home-pending-text"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: qsTr("Você entrou. A tela inicial chega em breve.")
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 16 * Theme.textScale
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            visible: !home.hidden
            spacing: 12
            Button {
                objectName: "home-open-profile"
                text: qsTr("Meu Perfil")
                onClicked: ProfilePages.openProfile(false)
            }
            Button {
                objectName: "home-new-contact"
                text: qsTr("Novo contato")
                onClicked: ContactPages.openNewContact()
            }
            Button {
                objectName: "home-open-appearance"
                text: qsTr("Aparência")
                onClicked: SettingsPages.openAppearance()
            }
            Button {
                objectName: "home-open-interface-gallery"
                text: qsTr("Temas do aplicativo")
                onClicked: SettingsPages.openInterfaceGallery()
            }
        }
    }
}
