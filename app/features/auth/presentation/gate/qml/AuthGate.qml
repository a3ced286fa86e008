import QtQuick
import Trivalo.Theme

// The page behind every route: shows what the gate's model chose for the session state.
Item {
    id: gateView
    objectName: "auth-gate"

    property QtObject gate: null
    readonly property string page: gate ? gate.page : ""

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.scaffoldBackground
    }

    Loader {
        id: content
        objectName: "auth-gate-content"
        anchors.fill: parent
        sourceComponent: {
            switch (gateView.page) {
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
                    if (gate && gate.signInModel !== null && gate.signInPage.toString() !== "")
                        setSource(gate.signInPage, { "model": gate.signInModel })
                }
            }
        }
    }

    Component {
        id: startupPreview
        LocalListStartupPage {
            model: gateView.gate ? gateView.gate.startupPreview : null
        }
    }

    Component {
        id: retainedHistory
        RetainedHistoryPage {
            model: gateView.gate ? gateView.gate.retainedHistory : null
            homePage: gateView.gate ? gateView.gate.homePage : ""
        }
    }

    Component {
        id: signedIn
        // The call presentation layer goes around this once calls exist.
        Item {
            objectName: "auth-gate-signed-in"
            Loader {
                anchors.fill: parent
                Component.onCompleted: {
                    if (!gateView.gate)
                        return
                    if (gateView.gate.hasChild)
                        setSource(gateView.gate.childComponent, gateView.gate.childArguments)
                    else if (gateView.gate.homePage.toString() !== "")
                        setSource(gateView.gate.homePage, { "signedOut": false, "hidden": false })
                    else
                        sourceComponent = homePending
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
