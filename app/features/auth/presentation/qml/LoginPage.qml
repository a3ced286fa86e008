import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Auth

// What the authentication gate shows while nobody is signed in. `model` decides between the
// configured page of the server's policy and the e-mail and password page.
// Lines marked "qmllint disable unqualified" read this file's ids inside an inline component or
// delegate: Qt 6.4's qmllint cannot tell that it is made in this file's context.
Item {
    id: root
    required property LoginPageModel model

    objectName: "login-page"

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        // Above whichever page shows, the device-link screen included: no sign-in can be kept
        // until the key store runs.
        Label {
            objectName: "login-key-store-notice"
            visible: text !== ""
            text: root.model.keyStoreNotice
            color: Theme.colors.onErrorContainer
            wrapMode: Text.WordWrap
            padding: 12
            Layout.fillWidth: true
            background: Rectangle { color: Theme.colors.errorContainer }
            Accessible.role: Accessible.AlertMessage
        }
        Loader {
            sourceComponent: root.model.configured ? configured : legacy
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }
    Component {
        id: configured
        ConfiguredLoginPage {
            page: root.model.configuredPage // qmllint disable unqualified
            legacyPage: root.model.legacyPage // qmllint disable unqualified
        }
    }
    Component {
        id: legacy
        LegacyLoginPage { page: root.model.legacyPage } // qmllint disable unqualified
    }
    Loader {
        anchors.fill: parent
        active: root.model.demo !== null
        sourceComponent: PublicLoginDemo { demo: root.model.demo } // qmllint disable unqualified
    }
}
