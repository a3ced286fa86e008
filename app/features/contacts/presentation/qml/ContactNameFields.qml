import QtQuick
import Trivalo.Contacts

// The first and last name of a contact, as a pair.
ContactFormPair {
    id: names
    property string firstName: ""
    property string lastName: ""
    property string firstHint: ""
    signal firstEdited(string text)
    signal lastEdited(string text)

    ContactFormField {
        label: qsTr("Nome ou apelido")
        key: "contact-given-name"
        enabled: names.enabled
        hint: names.firstHint
        maxLength: ContactFormLayout.nameMaxLength
        text: names.firstName
        onEdited: (text) => names.firstEdited(text)
    }
    ContactFormField {
        label: qsTr("Sobrenome")
        key: "contact-family-name"
        enabled: names.enabled
        maxLength: ContactFormLayout.nameMaxLength
        text: names.lastName
        onEdited: (text) => names.lastEdited(text)
    }
}
