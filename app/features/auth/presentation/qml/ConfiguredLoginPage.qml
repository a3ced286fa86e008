import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Auth

// The sign-in page of a server with a sign-in policy. `page` decides which view shows;
// `legacyPage` is the e-mail and password page it falls back to.
// Lines marked "qmllint disable unqualified" read this file's ids inside an inline component or
// delegate: Qt 6.4's qmllint cannot tell that it is made in this file's context.
Control {
    id: root
    required property ConfiguredLoginModel page
    required property LegacyLoginModel legacyPage

    objectName: "configured-login-page"
    // The Basic style draws flat buttons in windowText and filled ones in dark/brightText.
    palette.windowText: Theme.colors.primary
    palette.dark: Theme.colors.primary
    palette.brightText: Theme.colors.onPrimary
    palette.button: Theme.colors.surfaceContainerHigh
    palette.buttonText: Theme.colors.onSurface
    palette.mid: Theme.colors.primaryContainer

    Rectangle { anchors.fill: parent; color: Theme.colors.scaffoldBackground }

    // A server without passwordless sign-in: the fallback page, with no frame of this page.
    LegacyLoginPage {
        anchors.fill: parent
        visible: root.page.view === "fallback"
        page: root.legacyPage
    }

    // The device-link screen fills the window; there is no way from it to another method.
    Loader {
        objectName: "configured-login-link"
        anchors.fill: parent
        active: root.page.view === "qr" && root.page.linkLogin !== null
        sourceComponent: WindowsLinkPanel { login: root.page.linkLogin } // qmllint disable unqualified
    }

    ScrollView {
        anchors.fill: parent
        visible: root.page.view !== "fallback" && root.page.view !== "qr"
        contentWidth: availableWidth
        ColumnLayout {
            width: Math.min(460, parent.width - 48)
            x: (parent.width - width) / 2
            y: 24
            spacing: 16

            BusyIndicator {
                objectName: "configured-login-progress"
                visible: root.page.view === "loading"
                running: visible
                Layout.alignment: Qt.AlignHCenter
            }

            ColumnLayout {
                objectName: "configured-login-failure"
                visible: root.page.view === "failed"
                Layout.fillWidth: true
                Label {
                    text: root.page.failureText
                    color: Theme.colors.onSurface
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
                Button {
                    objectName: "configured-login-retry"
                    flat: true
                    text: root.page.tryAgainLabel
                    Layout.alignment: Qt.AlignHCenter
                    onClicked: root.page.reload()
                }
            }

            ColumnLayout {
                objectName: "configured-login-admin"
                visible: root.page.view === "admin"
                Layout.fillWidth: true
                TrivaloIcon {
                    kind: TrivaloIcon.Settings
                    size: 40
                    color: Theme.colors.onSurfaceVariant
                    Layout.alignment: Qt.AlignHCenter
                }
                Label {
                    text: root.page.adminText
                    color: Theme.colors.onSurface
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
                Button {
                    objectName: "configured-login-refresh"
                    flat: true
                    text: root.page.refreshLabel
                    Layout.alignment: Qt.AlignHCenter
                    onClicked: root.page.reload()
                }
            }

            Loader {
                objectName: "configured-login-code"
                active: root.page.view === "code" && root.page.codeForm !== null
                visible: active
                Layout.fillWidth: true
                sourceComponent: CodeForm { form: root.page.codeForm } // qmllint disable unqualified
            }
        }
    }
}
