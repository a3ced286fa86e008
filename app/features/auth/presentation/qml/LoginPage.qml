import QtQuick

// What the authentication gate shows while nobody is signed in. `model` (LoginPageModel)
// decides between the configured page of the server's policy and the e-mail and password page.
Item {
    id: root
    property QtObject model: null
    // The chooser the code form picks the profile photo with (the model's own by default).
    property QtObject photoPicker: model ? model.photoPicker : null

    objectName: "login-page"

    Loader {
        anchors.fill: parent
        sourceComponent: root.model.configured ? configured : legacy
    }
    Component {
        id: configured
        ConfiguredLoginPage {
            page: root.model.configuredPage
            legacyPage: root.model.legacyPage
            photoPicker: root.photoPicker
        }
    }
    Component {
        id: legacy
        LegacyLoginPage { page: root.model.legacyPage }
    }
    Loader {
        anchors.fill: parent
        active: root.model.demo !== null
        sourceComponent: PublicLoginDemo { demo: root.model.demo }
    }
    AvatarFileDialog { picker: root.photoPicker }
}
