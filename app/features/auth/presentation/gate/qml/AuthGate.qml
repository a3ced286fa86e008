import QtQuick
import Trivalo.Core
import Trivalo.Auth

// The page behind every route: shows what the gate's model chose for the session state.
// Lines marked "qmllint disable unqualified" read this file's ids inside an inline component or
// delegate: Qt 6.4's qmllint cannot tell that it is made in this file's context.
Item {
    id: gateView
    objectName: "auth-gate"

    required property AuthGateModel gate

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.scaffoldBackground
    }

    Loader {
        id: content
        objectName: "auth-gate-content"
        anchors.fill: parent
        sourceComponent: {
            // A route that gave way to another page (a new group's chat) loses its gate before
            // its view is gone.
            switch (gateView.gate ? gateView.gate.page : "") {
            case "sign-in": return signIn
            case "startup-preview": return startupPreview
            case "retained-history": return retainedHistory
            case "signed-in": return signedIn
            default: return emptyPage
            }
        }
    }

    Component {
        id: signIn
        Item {
            objectName: "auth-gate-sign-in"
            Loader {
                anchors.fill: parent
                Component.onCompleted: {
                    const gate = gateView.gate
                    if (gate.signInModel !== null && gate.signInPage.toString() !== "")
                        setSource(gate.signInPage, { "model": gate.signInModel })
                }
            }
        }
    }

    Component {
        id: startupPreview
        LocalListStartupPage {
            model: gateView.gate.startupPreview // qmllint disable unqualified
        }
    }

    Component {
        id: retainedHistory
        RetainedHistoryPage {
            model: gateView.gate.retainedHistory // qmllint disable unqualified
            homePage: gateView.gate.homePage // qmllint disable unqualified
        }
    }

    Component {
        id: signedIn
        Item {
            objectName: "auth-gate-signed-in"
            // The signed-in content's call presentation frame. The root's coordinator acts above
            // every gate, so this one only shows its content.
            Item {
                objectName: "call-presentation-frame"
                anchors.fill: parent
                Loader {
                    anchors.fill: parent
                    Component.onCompleted: {
                        const gate = gateView.gate
                        if (gate.hasChild)
                            setSource(gate.childComponent, gate.childArguments)
                        else if (gate.homePage.toString() !== "")
                            setSource(gate.homePage, { "signedOut": false, "hidden": false })
                        else
                            sourceComponent = homePending
                    }
                }
            }
        }
    }

    Component {
        id: homePending
        HomePending {}
    }

    Component {
        id: emptyPage
        Item { objectName: "auth-gate-empty" }
    }
}
