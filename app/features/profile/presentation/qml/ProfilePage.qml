import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Auth
import Trivalo.Profile
import Trivalo.Contacts

// The signed-in user's own profile. Layout and bindings only: `model` decides which face shows
// and carries out every action.
Control {
    id: page
    objectName: "profile-page"
    required property ProfilePageModel model

    palette.window: Theme.colors.surface
    palette.windowText: Theme.colors.onSurface
    palette.text: Theme.colors.onSurface
    palette.buttonText: Theme.colors.onSurface
    palette.button: Theme.colors.surfaceContainerHigh
    palette.base: Theme.colors.surfaceContainerLow
    palette.highlight: Theme.colors.primary
    palette.highlightedText: Theme.colors.onPrimary
    palette.toolTipBase: Theme.colors.inverseSurface
    palette.toolTipText: Theme.colors.onInverseSurface

    background: Rectangle { color: Theme.colors.scaffoldBackground }
    Component.onCompleted: model.shown()

    // Brings a field's row into view with the smallest jump, then puts the cursor in it.
    function focusField(row) {
        const top = row.mapToItem(scroller.contentItem, 0, 0).y
        scroller.contentY = page.model.revealOffset(scroller.contentY, top, row.height, scroller.height,
                                                    scroller.originY,
                                                    scroller.originY + scroller.contentHeight - scroller.height)
        row.field.forceActiveFocus()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            objectName: "profile-app-bar"
            Layout.fillWidth: true
            Layout.fillHeight: false
            Layout.preferredHeight: 56
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            spacing: 8
            ToolButton {
                objectName: "profile-back"
                text: "‹"
                font.pixelSize: 26
                enabled: page.model.face !== "signingOut"
                Accessible.name: qsTr("Voltar")
                onClicked: ProfilePages.back()
            }
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Label {
                    anchors.centerIn: parent
                    visible: page.model.face === "signingOut"
                    text: qsTr("Meu Perfil")
                    font.family: Theme.fontFamily
                    font.pixelSize: 20 * Theme.textScale
                    color: Theme.colors.onSurface
                }
                Row {
                    anchors.centerIn: parent
                    visible: page.model.face !== "signingOut"
                    spacing: 9
                    TrivaloBrandMark {
                        width: 28
                        height: 28
                        Accessible.ignored: true
                    }
                    Label {
                        text: "Trivalo"
                        fontSizeMode: Text.HorizontalFit
                        font.family: Theme.fontFamily
                        font.pixelSize: 20 * Theme.textScale
                        font.bold: true
                        color: Theme.colors.onSurface
                    }
                }
            }
            RoundButton {
                objectName: "save-profile"
                Layout.preferredWidth: 48
                Layout.preferredHeight: 48
                visible: page.model.showsSaveAction && page.model.face === "form"
                enabled: page.model.canSave
                text: page.model.saving ? "" : "✓"
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Salvar alterações")
                Accessible.name: page.model.saving ? qsTr("Salvando alterações") : qsTr("Salvar alterações")
                onClicked: page.model.save()
                BusyIndicator {
                    objectName: "profile-operation-progress"
                    anchors.centerIn: parent
                    width: 20
                    height: 20
                    visible: page.model.saving
                    running: visible
                }
            }
            Item {
                Layout.preferredWidth: 48
                visible: !(page.model.showsSaveAction && page.model.face === "form")
            }
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: page.model.face === "signingOut" ? 0 : page.model.face === "loading" ? 1
                          : page.model.face === "error" ? 2 : page.model.face === "unavailable" ? 3 : 4

            // Screen readers announce an alert as soon as it appears, so the whole face is read out.
            ColumnLayout {
                objectName: "profile-signing-out"
                Accessible.role: Accessible.AlertMessage
                Accessible.name: qsTr("A terminar sessão")
                Item { Layout.fillHeight: true }
                BusyIndicator {
                    objectName: "logout-progress"
                    Layout.alignment: Qt.AlignHCenter
                    running: page.model.face === "signingOut"
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 16
                    text: qsTr("A terminar sessão…")
                    color: Theme.colors.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 16 * Theme.textScale
                }
                Item { Layout.fillHeight: true }
            }
            Item {
                BusyIndicator {
                    objectName: "profile-loading"
                    anchors.centerIn: parent
                    running: page.model.face === "loading"
                }
            }
            ProfileLoadError {
                message: page.model.loadErrorText
                onRetry: page.model.retry()
            }
            ProfileLoadError {
                message: page.model.loadErrorText
                onRetry: page.model.retry()
            }
            Flickable {
                id: scroller
                objectName: "profile-scroll"
                contentWidth: width
                contentHeight: form.implicitHeight + 32
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                onMovementStarted: page.forceActiveFocus()

                ColumnLayout {
                    id: form
                    width: Math.min(620, scroller.width - 32)
                    x: (scroller.width - width) / 2
                    y: 16
                    spacing: 12

                    Label {
                        objectName: "profile-title"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        textFormat: Text.StyledText
                        Accessible.role: Accessible.Heading
                        text: qsTr("Meu ") + "<font color=\"" + Theme.colors.onPrimaryContainer + "\">" + qsTr("Perfil") + "</font>"
                        font.family: Theme.fontFamily
                        font.pixelSize: 30 * Theme.textScale
                        font.weight: Font.ExtraBold
                        color: Theme.colors.onSurface
                    }
                    Label {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: qsTr("Gerencie sua foto e suas informações.")
                        font.family: Theme.fontFamily
                        font.pixelSize: 14 * Theme.textScale
                        color: Theme.colors.onSurfaceVariant
                    }
                    ProfileIdentityCard {
                        Layout.fillWidth: true
                        model: page.model
                        onEditName: page.focusField(nameRow)
                    }
                    ProgressBar {
                        objectName: "profile-avatar-progress"
                        Layout.fillWidth: true
                        Layout.topMargin: -4
                        visible: page.model.showsPhotoProgress
                        indeterminate: true
                    }
                    ProfilePanel {
                        objectName: "profile-details"
                        Layout.fillWidth: true
                        ProfileFieldRow {
                            id: nameRow
                            fieldName: "profile-display-name"
                            label: qsTr("Nome de exibição")
                            hint: qsTr("Seu nome")
                            glyph: "Aa"
                            maximumLength: 80
                            enabled: !page.model.busy
                            text: page.model.displayNameField
                            error: page.model.displayNameError
                            onEdited: (text) => page.model.editDisplayName(text)
                            onEditRequested: page.focusField(nameRow)
                        }
                        ProfileInfoRow {
                            objectName: "profile-username"
                            visible: page.model.username.length > 0
                            divided: true
                            title: qsTr("Nome de usuário")
                            subtitle: "@" + page.model.username
                            glyph: "@"
                        }
                        ProfileFieldRow {
                            id: aboutRow
                            fieldName: "profile-about"
                            divided: true
                            label: qsTr("Sobre mim")
                            hint: qsTr("Escreva sobre você")
                            glyph: "ℹ"
                            multiline: true
                            maximumLength: 300
                            enabled: !page.model.busy
                            text: page.model.aboutField
                            error: page.model.aboutError
                            onEdited: (text) => page.model.editAbout(text)
                            onEditRequested: page.focusField(aboutRow)
                        }
                    }
                    Label {
                        Layout.topMargin: 8
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        text: qsTr("Configurações do perfil")
                        Accessible.role: Accessible.Heading
                        font.family: Theme.fontFamily
                        font.pixelSize: 16 * Theme.textScale
                        font.bold: true
                        color: Theme.colors.onSurface
                    }
                    ProfilePanel {
                        objectName: "profile-options"
                        Layout.fillWidth: true
                        ProfileInfoRow {
                            objectName: "profile-contact-link"
                            visible: page.model.showsContactLink
                            title: qsTr("Meu link de contato")
                            subtitle: qsTr("Copie seu link para compartilhar.")
                            iconKind: TrivaloIcon.Link
                            tappable: true
                            enabled: page.model.contactLinkEnabled
                            onClicked: page.model.shareContactLink()
                        }
                        ProfileInfoRow {
                            objectName: "profile-phone-verification"
                            title: qsTr("Verificação do telefone")
                            subtitle: qsTr("Cadastre ou confirme o número da sua conta.")
                            glyph: "✔"
                            tappable: true
                            enabled: page.model.ownRemoteSession && !page.model.busy
                            onClicked: page.model.openPhoneVerification()
                        }
                    }
                    Item {
                        objectName: "account-actions"
                        Layout.fillWidth: true
                        implicitHeight: logout.implicitHeight
                        Button {
                            id: logout
                            objectName: "logout-account"
                            width: parent.width
                            height: Math.max(48, implicitHeight)
                            text: "→  " + qsTr("Sair da conta")
                            // The arrow is drawn, not read.
                            Accessible.name: qsTr("Sair da conta")
                            enabled: page.model.face !== "signingOut"
                            palette.buttonText: Theme.colors.error
                            background: Rectangle {
                                radius: 24
                                color: "transparent"
                                border.width: 1
                                border.color: Theme.colors.error
                            }
                            onClicked: page.model.signOut()
                        }
                    }
                }
            }
        }
    }

    ProfilePhotoSheet {
        dialogs: page.model.dialogs
        host: page
    }
    AvatarFileDialog { picker: page.model.dialogs.filePicker }
    MyContactLinkDialog {
        dialog: page.model.contactLinkDialog
        host: page
    }

    Dialog {
        objectName: "remove-profile-photo-dialog"
        x: (page.width - width) / 2
        y: (page.height - height) / 2
        modal: true
        visible: page.model.dialogs.removalOpen
        background: Rectangle {
            radius: 16
            color: Theme.colors.surfaceContainerHigh
        }
        title: qsTr("Apagar foto do perfil?")
        onClosed: page.model.dialogs.answerRemoval(false)
        footer: RowLayout {
            spacing: 8
            Item { Layout.fillWidth: true }
            Button {
                objectName: "cancel-remove-profile-photo"
                text: qsTr("Cancelar")
                onClicked: page.model.dialogs.answerRemoval(false)
            }
            Button {
                objectName: "confirm-remove-profile-photo"
                Layout.rightMargin: 12
                Layout.bottomMargin: 12
                text: qsTr("Apagar foto")
                palette.buttonText: Theme.colors.error
                onClicked: page.model.dialogs.answerRemoval(true)
            }
        }
    }

    Dialog {
        objectName: "logout-confirmation"
        x: (page.width - width) / 2
        y: (page.height - height) / 2
        width: Math.min(420, page.width - 32)
        padding: 12
        modal: true
        visible: page.model.dialogs.signOutOpen
        background: Rectangle {
            radius: 16
            color: Theme.colors.surfaceContainerHigh
        }
        title: qsTr("Sair da conta?")
        onClosed: page.model.dialogs.answerSignOut(false)
        contentHeight: question.implicitHeight
        Label {
            id: question
            width: Math.min(420, page.width - 32) - 24
            text: qsTr("Terá de iniciar sessão novamente para aceder às suas conversas.")
            wrapMode: Text.WordWrap
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 14 * Theme.textScale
        }
        footer: RowLayout {
            spacing: 8
            Item { Layout.fillWidth: true }
            Button {
                objectName: "cancel-logout"
                text: qsTr("Cancelar")
                onClicked: page.model.dialogs.answerSignOut(false)
            }
            Button {
                objectName: "confirm-logout"
                Layout.rightMargin: 12
                Layout.bottomMargin: 12
                text: qsTr("Sair da conta")
                palette.button: Theme.colors.error
                palette.buttonText: Theme.colors.onError
                onClicked: page.model.dialogs.answerSignOut(true)
            }
        }
    }
}
