import QtQuick
import Trivalo.Auth

// The home over the local history, keyed by (history owner scope): a new key builds a fresh
// home. Until the home exists the page shows its stand-in, hidden content included.
// Lines marked "qmllint disable unqualified" read this file's ids inside an inline component or
// delegate: Qt 6.4's qmllint cannot tell that it is made in this file's context.
Item {
    id: page
    objectName: "retained-history-page"

    property RetainedHistoryPageModel model: null
    property url homePage: ""
    readonly property string homeKey: model ? model.homeKey : ""
    readonly property bool hasHomePage: String(homePage) !== ""

    // The home's call presentation frame (its coordinator would be off in the signed-out read-only
    // mode). The root's coordinator acts above it, so it only shows the home.
    Item {
        objectName: "call-presentation-frame"
        anchors.fill: parent

        Loader {
            id: home
            anchors.fill: parent
            property string builtFor: ""

            function rebuild() {
                builtFor = page.homeKey
                if (!page.hasHomePage) {
                    sourceComponent = undefined
                    sourceComponent = pending
                    return
                }
                setSource("")
                setSource(page.homePage, {
                    "signedOut": page.model ? page.model.signedOut : true,
                    "hidden": page.model ? page.model.hidden : true
                })
            }

            Component.onCompleted: rebuild()
        }
    }

    onHomeKeyChanged: if (home.builtFor !== homeKey) home.rebuild()

    Binding {
        target: home.item
        property: "signedOut"
        value: page.model ? page.model.signedOut : true
        when: home.item !== null && page.hasHomePage
    }
    Binding {
        target: home.item
        property: "hidden"
        value: page.model ? page.model.hidden : true
        when: home.item !== null && page.hasHomePage
    }

    Component {
        id: pending
        Item {
            Item {
                objectName: "private-history-hidden"
                anchors.fill: parent
                visible: page.model !== null && page.model.hidden // qmllint disable unqualified
            }
            HomePending {
                anchors.fill: parent
                visible: page.model === null || !page.model.hidden // qmllint disable unqualified
            }
        }
    }
}
