import QtQuick
import Trivalo.Core
import Trivalo.Support
import Trivalo.Root
import Trivalo.Calls
import Trivalo.Notifications

// The root view: the app frame around the router's navigator. Every page sits inside the chain
// of wrapper hosts, outermost first: the text scale, the return-from-inactivity notice, the call
// presentation coordinator, the contact-link host and the system notice host. Their state lives
// in C++ (`app`); the hosts that later subsystems fill are plain frames until then. The call
// presentation's frame holds the floating call window of a minimized call over the navigator.
Item {
    id: root
    objectName: "trivalo-root"
    anchors.fill: parent

    // From the build configuration, set by the entry point.
    property string appName: ""
    // The root's state.
    required property TrivaloAppModel app

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.scaffoldBackground
    }

    // The text scale reaches every page through Theme.textScale.
    Item {
        objectName: "text-scale-scope"
        anchors.fill: parent

        Item {
            objectName: "inactivity-return-notice"
            anchors.fill: parent

            DirectCallPresentationFrame {
                coordinator: root.app.callPresentation
                anchors.fill: parent

                Item {
                    objectName: "contact-link-host"
                    anchors.fill: parent

                    WindowsNoticeHost {
                        objectName: "windows-notice-host"
                        anchors.fill: parent

                        NavigatorHost {
                            id: navigatorHost
                            anchors.fill: parent
                            navigator: root.app.navigator
                        }

                        // The call tone picker a person's info page opens over itself; made for
                        // each opening, so the sheet starts from its top.
                        Loader {
                            // Over the pages, so that the sheet has the window's size to take
                            // before the overlay is known to it.
                            anchors.fill: parent
                            active: NotificationPages.tonePickerOpen
                            sourceComponent: Item {
                                CallTonePickerSheet {
                                    model: NotificationPages.tonePicker
                                    onDismissed: NotificationPages.closeCallTonePicker()
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    SnackBarHost {
        messenger: root.app.messenger
    }

    FilePickerHost {
        picker: root.app.filePicker
    }

    LegalDocumentDialog {
        parent: root
    }
}
