import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Auth

// The passwordless code form. Layout and bindings only; `form` decides the step, the texts,
// what is enabled and what each button does.
ColumnLayout {
    id: root
    required property CodeFormModel form

    objectName: "code-form"
    spacing: 12
    Layout.fillWidth: true

    readonly property bool entry: form.step === "entry"
    readonly property bool codeStep: form.step === "code"
    readonly property bool profile: form.step === "profile"

    // Each step gives the keys to its first field: what is typed next goes there, not into the
    // hidden field of the step before (which would change the address the code was sent to).
    onCodeStepChanged: if (codeStep) codeField.input.forceActiveFocus()
    onProfileChanged: if (profile) nameField.input.forceActiveFocus()

    Label {
        objectName: "code-form-title"
        text: root.form.title
        font.pixelSize: 26
        font.bold: true
        color: Theme.colors.onSurface
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
        Accessible.role: Accessible.Heading
    }
    Label {
        objectName: "code-form-demo-notice"
        visible: root.form.demoNotice !== ""
        text: root.form.demoNotice
        color: Theme.colors.tertiary
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
    }

    // Entry step.
    Label {
        visible: root.entry
        text: root.form.description
        color: Theme.colors.onSurfaceVariant
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
    }
    SignInField {
        objectName: "code-form-address"
        visible: root.entry && !root.form.phoneAddress
        label: qsTr("E-mail")
        text: root.form.address
        error: root.form.addressError
        input.enabled: !root.form.busy
        input.inputMethodHints: Qt.ImhEmailCharactersOnly
        input.onTextEdited: root.form.address = input.text
        onAccepted: root.form.submit()
    }
    PhoneField {
        objectName: "code-form-address-phone"
        visible: root.entry && root.form.phoneAddress
        form: root.form
        label: qsTr("Telefone")
        value: root.form.address
        error: root.form.addressError
        enabledByForm: !root.form.busy
        onEdited: text => root.form.address = text
        onSubmitted: root.form.submit()
    }

    // Code step.
    Label {
        objectName: "code-form-guidance"
        visible: root.codeStep
        text: root.form.guidance
        color: Theme.colors.onSurfaceVariant
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
    }
    SignInField {
        id: codeField
        objectName: "code-form-code"
        visible: root.codeStep
        label: qsTr("Código de 6 dígitos")
        text: root.form.code
        error: root.form.codeError
        input.enabled: !root.form.busy
        input.maximumLength: 6
        input.inputMethodHints: Qt.ImhDigitsOnly
        input.validator: RegularExpressionValidator { regularExpression: /[0-9]{0,6}/ }
        input.onTextEdited: root.form.code = input.text
        onAccepted: root.form.submit()
    }

    // Profile step.
    SignInField {
        id: nameField
        objectName: "code-form-name"
        visible: root.profile
        labelAbove: true
        errorLines: 4
        label: qsTr("Nome")
        text: root.form.name
        error: root.form.nameError
        input.enabled: !root.form.busy
        input.onTextEdited: root.form.name = input.text
        onAccepted: root.form.submit()
    }
    SignInField {
        objectName: "code-form-username"
        visible: root.profile
        labelAbove: true
        errorLines: 4
        label: qsTr("Nome de usuário (opcional)")
        text: root.form.username
        error: root.form.usernameError
        input.enabled: !root.form.busy
        input.onTextEdited: root.form.username = input.text
        onAccepted: root.form.submit()
    }
    PhoneField {
        visible: root.profile && root.form.showProfilePhone
        errorLines: 4
        form: root.form
        label: qsTr("Telefone")
        value: root.form.profilePhone
        error: root.form.profilePhoneError
        enabledByForm: !root.form.busy
        onEdited: text => root.form.profilePhone = text
        onSubmitted: root.form.submit()
    }
    Label {
        visible: root.profile && root.form.showProfilePhone
        text: qsTr("O e-mail confirma este acesso. Depois de entrar, você pode confirmar o telefone em Meu perfil pelo WhatsApp, quando disponível.")
        color: Theme.colors.onSurfaceVariant
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
    }
    RowLayout {
        visible: root.profile
        spacing: 12
        Layout.fillWidth: true
        Button {
            objectName: "code-form-photo"
            text: root.form.photoButtonLabel
            enabled: !root.form.busy
            onClicked: root.form.chooseImage()
        }
        Rectangle {
            visible: root.form.hasPhoto
            width: 64; height: 64; radius: 32
            clip: true
            color: Theme.colors.surfaceContainerHigh
            Image {
                id: preview
                anchors.fill: parent
                source: root.form.photoUrl
                fillMode: Image.PreserveAspectCrop
                sourceSize.width: 128
                sourceSize.height: 128
                Accessible.name: qsTr("Prévia da foto escolhida")
            }
            TrivaloIcon {
                anchors.centerIn: parent
                visible: preview.status === Image.Error
                kind: TrivaloIcon.PersonAdd
                size: 28
                color: Theme.colors.onSurfaceVariant
                Accessible.name: qsTr("Prévia da foto indisponível")
            }
        }
        Button {
            objectName: "code-form-remove-photo"
            visible: root.form.hasPhoto
            flat: true
            text: qsTr("Remover foto")
            enabled: !root.form.busy
            onClicked: root.form.removePhoto()
        }
    }

    Label {
        objectName: "code-form-message"
        visible: root.form.message !== ""
        text: root.form.message
        color: Theme.colors.error
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
        Accessible.role: Accessible.AlertMessage
    }
    Button {
        objectName: "code-form-primary"
        Layout.fillWidth: true
        text: root.form.primaryLabel
        enabled: root.form.primaryEnabled
        highlighted: true
        onClicked: root.form.submit()
    }
    Button {
        objectName: "code-form-demo"
        visible: root.form.demoButtonVisible
        Layout.fillWidth: true
        flat: true
        text: qsTr("Experimentar com os dados de demonstração")
        enabled: !root.form.busy
        onClicked: root.form.openDemo()
    }
    Button {
        objectName: "code-form-resend"
        visible: root.form.resendVisible
        Layout.fillWidth: true
        flat: true
        text: root.form.resendLabel
        enabled: root.form.resendEnabled
        onClicked: root.form.resend()
    }
    Button {
        objectName: "code-form-back"
        visible: !root.entry
        Layout.fillWidth: true
        flat: true
        text: qsTr("Voltar ao início")
        enabled: !root.form.busy
        onClicked: root.form.reset()
    }
    Button {
        objectName: "code-form-refresh"
        visible: root.form.refreshVisible
        Layout.fillWidth: true
        flat: true
        text: qsTr("Atualizar opções de acesso")
        onClicked: root.form.requestReload()
    }
}
