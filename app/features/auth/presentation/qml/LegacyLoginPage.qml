import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Auth

// The e-mail and password page. `page` holds every rule and text.
Control {
    id: root
    required property LegacyLoginModel page

    objectName: "legacy-login-page"
    // The Basic style draws flat buttons in windowText and filled ones in dark/brightText.
    palette.windowText: Theme.colors.primary
    palette.dark: Theme.colors.primary
    palette.brightText: Theme.colors.onPrimary
    palette.button: Theme.colors.surfaceContainerHigh
    palette.buttonText: Theme.colors.onSurface
    palette.mid: Theme.colors.primaryContainer

    Connections {
        target: root.page
        function onFocusEmailRequested() { emailField.input.forceActiveFocus() }
        function onFocusPasswordRequested() { passwordField.input.forceActiveFocus() }
        function onVerifyDialogRequested(token: string) { tokenField.text = token; verifyDialog.open() }
        function onVerifyDialogCloseRequested() { verifyDialog.close() }
    }

    Rectangle { anchors.fill: parent; color: Theme.colors.scaffoldBackground }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth
        ColumnLayout {
            width: Math.min(420, parent.width - 48)
            x: (parent.width - width) / 2
            y: 24
            spacing: 12

            TrivaloBrandMark { size: 72; Layout.alignment: Qt.AlignHCenter }
            Label {
                text: "Trivalo"
                font.pixelSize: 30
                font.bold: true
                color: Theme.colors.onSurface
                Layout.alignment: Qt.AlignHCenter
            }
            SignInField {
                id: emailField
                objectName: "legacy-login-email"
                label: qsTr("E-mail")
                text: root.page.email
                error: root.page.emailError
                input.inputMethodHints: Qt.ImhEmailCharactersOnly
                input.onTextEdited: root.page.email = input.text
                onAccepted: root.page.submit()
            }
            SignInField {
                id: passwordField
                objectName: "legacy-login-password"
                label: qsTr("Senha")
                text: root.page.password
                error: root.page.passwordError
                input.echoMode: TextInput.Password
                input.onTextEdited: root.page.password = input.text
                onAccepted: root.page.submit()
            }
            Label {
                objectName: "legacy-login-message"
                visible: root.page.message !== ""
                text: root.page.message
                color: Theme.colors.error
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
                Accessible.role: Accessible.AlertMessage
            }
            Button {
                objectName: "legacy-login-primary"
                Layout.fillWidth: true
                highlighted: true
                text: root.page.primaryLabel
                enabled: !root.page.busy
                onClicked: root.page.submit()
            }
            Button {
                objectName: "legacy-login-toggle"
                Layout.fillWidth: true
                flat: true
                text: root.page.toggleLabel
                onClicked: root.page.toggleMode()
            }
            Button {
                objectName: "legacy-login-forgot"
                Layout.fillWidth: true
                flat: true
                text: qsTr("Esqueci minha senha")
                onClicked: root.page.forgotPassword()
            }
        }
    }

    Dialog {
        id: verifyDialog
        objectName: "legacy-login-verify-dialog"
        anchors.centerIn: parent
        modal: true
        title: qsTr("Confirme seu e-mail")
        // Built with the dialog, not when it first opens: the dialog sizes itself from the field.
        contentItem: TextField { // qmllint disable deferred-property-id
            id: tokenField
            placeholderText: qsTr("Token de confirmação")
        }
        footer: DialogButtonBox {
            Button {
                text: qsTr("Cancelar")
                // Qt 6.4's qmllint does not see the roles DialogButtonBox takes from its extension.
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole // qmllint disable type
            }
            Button {
                text: qsTr("Confirmar")
                // The model closes the dialog once the server accepted the token.
                onClicked: root.page.confirmEmail(tokenField.text)
            }
        }
        onRejected: close()
        onClosed: root.page.verifyDialogClosed()
    }
}
