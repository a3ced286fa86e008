import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Contacts

// The address-book sync page of the desktop: its title and a notice, nothing else. Blank while
// another session than the page's own is signed in.
Control {
    id: page
    objectName: "contact-sync-page"
    required property ContactSyncPageModel model

    background: Rectangle { color: Theme.colors.surface }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        visible: page.model.sessionMatches

        ContactAppBar {
            Layout.fillWidth: true
            title: qsTr("Sincronizar contatos")
            onBack: page.model.back()
        }
        Flickable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentHeight: notice.implicitHeight + 40
            clip: true
            Label {
                id: notice
                objectName: "contact-sync-notice"
                x: 20
                y: 20
                width: Math.max(1, page.width - 40)
                text: qsTr("A sincronização da agenda está disponível no Android e no iPhone.")
                wrapMode: Text.Wrap
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 16 * Theme.textScale
            }
        }
    }
}
