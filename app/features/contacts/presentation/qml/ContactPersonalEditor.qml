import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Contacts

// The user's own notes about one contact: names, nickname, phone and birthday, or its removal.
Page {
    id: page
    objectName: "contact-personal-editor"
    required property ContactPersonalEditorModel model

    implicitWidth: 360
    implicitHeight: 640
    background: Rectangle { color: Theme.colors.surface }
    header: ContactAppBar {
        title: qsTr("Editar contato")
        onBack: ContactPages.back()
    }

    ContactFormBody {
        id: body
        anchors.fill: parent
        visible: !page.model.sessionEnded
        enabled: !page.model.busy

        Label {
            objectName: "contact-personal-name"
            Layout.fillWidth: true
            text: page.model.contactName
            wrapMode: Text.Wrap
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 32 * Theme.textScale
        }
        Label {
            Layout.fillWidth: true
            Layout.bottomMargin: 20
            text: qsTr("Esses dados ficam na sua lista de contatos.")
            wrapMode: Text.Wrap
            color: Theme.colors.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 14 * Theme.textScale
        }

        ContactFormSection {
            title: qsTr("Identificação")
            iconKind: TrivaloIcon.Person
            ContactNameFields {
                firstHint: page.model.contactName
                firstName: page.model.first
                lastName: page.model.last
                onFirstEdited: (text) => page.model.first = text
                onLastEdited: (text) => page.model.last = text
            }
            ContactFormField {
                Layout.topMargin: 12
                label: qsTr("Nome de usuário na sua agenda")
                key: "contact-private-alias"
                maxLength: ContactFormLayout.aliasMaxLength
                inputHints: Qt.ImhNoAutoUppercase
                text: page.model.alias
                onEdited: (text) => page.model.alias = text
            }
        }

        ContactFormSection {
            title: qsTr("Telefone e aniversário")
            iconKind: TrivaloIcon.ContactPage
            ContactFormPair {
                ColumnLayout {
                    spacing: 0
                    ContactFormField {
                        label: qsTr("Telefone do contato")
                        key: "contact-private-phone"
                        hint: "+55"
                        inputHints: Qt.ImhDialableCharactersOnly
                        error: page.model.phoneError !== "" ? qsTr(page.model.phoneError) : ""
                        text: page.model.phone
                        onEdited: (text) => page.model.phone = text
                    }
                    Label {
                        objectName: "contact-account-phone-label"
                        Layout.topMargin: 8
                        visible: page.model.accountPhone !== ""
                        text: qsTr("Número da conta")
                        color: Theme.colors.onSurfaceVariant
                        font.family: Theme.fontFamily
                        font.pixelSize: 12 * Theme.textScale
                    }
                    Label {
                        objectName: "contact-account-phone"
                        visible: page.model.accountPhone !== ""
                        text: page.model.accountPhone
                        color: Theme.colors.onSurface
                        font.family: Theme.fontFamily
                        font.pixelSize: 14 * Theme.textScale
                    }
                }
                ColumnLayout {
                    spacing: 6
                    Label {
                        Layout.fillWidth: true
                        text: qsTr("Data de nascimento")
                        color: Theme.colors.onSurface
                        font.family: Theme.fontFamily
                        font.pixelSize: 14 * Theme.textScale
                        font.weight: Font.Medium
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        Button {
                            id: birthday
                            objectName: "contact-birthday"
                            Layout.fillWidth: true
                            implicitHeight: 48
                            leftPadding: 12
                            text: page.model.birthdayLabel !== "" ? page.model.birthdayLabel : qsTr("Adicionar data")
                            Accessible.name: text
                            contentItem: RowLayout {
                                spacing: 8
                                TrivaloIcon {
                                    kind: TrivaloIcon.Calendar
                                    size: 18
                                    color: Theme.colors.primary
                                }
                                Label {
                                    Layout.fillWidth: true
                                    text: birthday.text
                                    elide: Text.ElideRight
                                    color: Theme.colors.onSurface
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 14 * Theme.textScale
                                }
                            }
                            background: Rectangle {
                                radius: 12
                                color: Theme.colors.surface
                                border.width: 1
                                border.color: Theme.colors.outline
                            }
                            onClicked: page.model.openDatePicker()
                        }
                        ToolButton {
                            id: clearDate
                            objectName: "contact-birthday-clear"
                            visible: page.model.hasBirthday
                            contentItem: TrivaloIcon {
                                kind: TrivaloIcon.Close
                                size: 20
                                color: Theme.colors.onSurfaceVariant
                            }
                            background: Rectangle {
                                implicitWidth: 40
                                implicitHeight: 40
                                radius: 20
                                color: clearDate.down ? Theme.colors.surfaceContainerHighest : "transparent"
                            }
                            Accessible.name: qsTr("Remover data")
                            ToolTip.visible: hovered
                            ToolTip.text: qsTr("Remover data")
                            onClicked: page.model.clearBirthday()
                        }
                    }
                }
            }
        }

        Label {
            objectName: "contact-personal-error"
            Layout.fillWidth: true
            Layout.bottomMargin: 12
            visible: page.model.error !== ""
            text: qsTr(page.model.error)
            wrapMode: Text.Wrap
            color: Theme.colors.error
            font.family: Theme.fontFamily
            font.pixelSize: 14 * Theme.textScale
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }

        GridLayout {
            id: buttons
            Layout.fillWidth: true
            // Stacked and kept to the end once the two no longer fit in a row.
            readonly property bool stacked: remove.implicitWidth + save.implicitWidth + 12 > parent.width
            columns: stacked ? 1 : 3
            columnSpacing: 12
            rowSpacing: 8
            ContactActionButton {
                id: remove
                objectName: "contact-personal-remove"
                Layout.alignment: buttons.stacked ? Qt.AlignRight : Qt.AlignLeft
                tone: "text"
                textColor: Theme.colors.error
                iconKind: TrivaloIcon.Trash
                text: qsTr("Apagar contato")
                onClicked: page.model.remove()
            }
            Item {
                Layout.fillWidth: true
                visible: !buttons.stacked
            }
            ContactActionButton {
                id: save
                objectName: "contact-personal-save"
                Layout.alignment: Qt.AlignRight
                iconKind: TrivaloIcon.Check
                text: qsTr("Salvar")
                onClicked: page.model.save()
            }
        }
    }

    Dialog {
        objectName: "contact-remove-dialog"
        x: (page.width - width) / 2
        y: Math.max(0, (page.height - height) / 2)
        width: Math.min(420, page.width - 32)
        padding: 16
        modal: true
        visible: page.model.confirmingRemoval
        background: Rectangle {
            radius: 16
            color: Theme.colors.surfaceContainerHigh
        }
        header: ContactDialogTitle { text: qsTr("Apagar contato?") }
        onClosed: page.model.cancelRemove()
        contentHeight: Math.min(question.implicitHeight, page.height / 2)
        ScrollView {
            anchors.fill: parent
            contentWidth: availableWidth
            Label {
                id: question
                width: Math.min(420, page.width - 32) - 32
                text: qsTr("Remover %1 dos seus contatos do aplicativo? A conversa e a agenda do aparelho serão preservadas.").arg(page.model.contactName)
                wrapMode: Text.WordWrap
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 14 * Theme.textScale
            }
        }
        footer: RowLayout {
            spacing: 8
            Item { Layout.fillWidth: true }
            ContactActionButton {
                objectName: "contact-remove-cancel"
                Layout.bottomMargin: 12
                tone: "text"
                text: qsTr("Cancelar")
                onClicked: page.model.cancelRemove()
            }
            ContactActionButton {
                objectName: "contact-remove-confirm"
                Layout.rightMargin: 12
                Layout.bottomMargin: 12
                text: qsTr("Apagar contato")
                fillColor: Theme.colors.error
                textColor: Theme.colors.onError
                onClicked: page.model.confirmRemove()
            }
        }
    }

    ContactDatePicker { model: page.model }
}
