import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Contacts

// Finds a person by number or contact link and adds them, with an optional name of one's own.
Page {
    id: page
    objectName: "contact-editor-page"
    required property ContactEditorPageModel model

    implicitWidth: 360
    implicitHeight: 640
    background: Rectangle { color: Theme.colors.surface }
    header: ContactAppBar {
        title: qsTr("Novo contato")
        onBack: ContactPages.back()
    }

    ContactFormBody {
        anchors.fill: parent
        visible: !page.model.sessionEnded

        ContactFormSection {
            objectName: "contact-identification"
            visible: !page.model.added
            title: qsTr("Identificação")
            iconKind: TrivaloIcon.Person
            ContactNameFields {
                enabled: !page.model.busy
                firstName: page.model.firstName
                lastName: page.model.lastName
                onFirstEdited: (text) => page.model.firstName = text
                onLastEdited: (text) => page.model.lastName = text
            }
        }

        ContactFormSection {
            objectName: "contact-find"
            visible: !page.model.added
            title: qsTr("Localizar contato")
            iconKind: TrivaloIcon.PersonSearch
            ContactFormField {
                label: qsTr("Telefone ou link de contato")
                key: "contact-phone-or-link"
                hint: "+55 11 99999-0000"
                enabled: !page.model.busy
                inputHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                text: page.model.phoneOrLink
                onEdited: (text) => page.model.phoneOrLink = text
                onSubmitted: page.model.resolve()
            }
            ContactActionButton {
                objectName: "contact-lookup"
                Layout.topMargin: 12
                Layout.fillWidth: true
                visible: !page.model.hasMatch
                tone: "tonal"
                iconKind: TrivaloIcon.Search
                text: qsTr("Consultar contato")
                enabled: !page.model.busy
                onClicked: page.model.resolve()
            }
        }

        ProgressBar {
            objectName: "contact-progress"
            Layout.fillWidth: true
            visible: page.model.busy
            indeterminate: true
        }

        Label {
            objectName: "contact-person-name"
            Layout.fillWidth: true
            Layout.topMargin: 16
            Layout.bottomMargin: 16
            visible: page.model.personName !== ""
            text: page.model.personName
            wrapMode: Text.Wrap
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 32 * Theme.textScale
        }
        Label {
            objectName: "contact-declared-warning"
            Layout.fillWidth: true
            Layout.bottomMargin: 12
            visible: page.model.showsDeclaredWarning
            text: qsTr("Número informado pela pessoa. A titularidade ainda não foi confirmada. Confira o nome antes de adicionar.")
            wrapMode: Text.Wrap
            color: Theme.colors.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 14 * Theme.textScale
        }
        ContactActionButton {
            objectName: "contact-add"
            Layout.fillWidth: true
            visible: page.model.hasMatch && !page.model.added
            iconKind: TrivaloIcon.PersonAdd
            text: qsTr("Adicionar ao Trivalo")
            enabled: !page.model.busy
            onClicked: page.model.add()
        }
        Label {
            objectName: "contact-added"
            Layout.fillWidth: true
            visible: page.model.added
            text: qsTr("Contato adicionado ao Trivalo.")
            wrapMode: Text.Wrap
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 16 * Theme.textScale
        }
        ContactActionButton {
            objectName: "contact-edit"
            Layout.alignment: Qt.AlignLeft
            visible: page.model.added
            tone: "text"
            iconKind: TrivaloIcon.Edit
            text: qsTr("Editar contato")
            enabled: !page.model.busy
            onClicked: page.model.editContact()
        }
        Label {
            objectName: "contact-message"
            Layout.fillWidth: true
            Layout.topMargin: 8
            visible: page.model.message !== ""
            text: qsTr(page.model.message)
            wrapMode: Text.Wrap
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 14 * Theme.textScale
            // Announced when it changes.
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        ContactActionButton {
            objectName: "contact-done"
            Layout.fillWidth: true
            Layout.topMargin: 16
            visible: page.model.added
            text: qsTr("Concluir")
            enabled: !page.model.busy
            onClicked: page.model.finish()
        }
    }
}
