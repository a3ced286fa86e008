import QtQuick
import Trivalo.Auth

// The home over the local history, keyed by (history owner scope): a new key builds a fresh
// home. Until the home exists the page shows its stand-in, hidden content included. While the
// first restore has not answered and no retained history is known, the page stays empty: a fresh
// installation goes on to the sign-in page, and a home built for that moment would be wasted.
// Lines marked "qmllint disable unqualified" read this file's ids inside an inline component or
// delegate: Qt 6.4's qmllint cannot tell that it is made in this file's context.
Item {
    id: page
    objectName: "retained-history-page"

    property RetainedHistoryPageModel model: null
    property url homePage: ""
    readonly property string homeKey: model ? model.homeKey : ""
    readonly property bool hasHomePage: String(homePage) !== ""
    readonly property bool buildsHome: model === null || model.buildsHome
    // What the loader's content is made for: another owner, or the end of the first restore's
    // wait, makes it again.
    readonly property string contentKey: buildsHome ? "home " + homeKey : "waiting"

    // The home's call presentation frame (its coordinator would be off in the signed-out read-only
    // mode). The root's coordinator acts above it, so it only shows the home.
    Item {
        objectName: "call-presentation-frame"
        anchors.fill: parent

        Loader {
            id: home
            anchors.fill: parent
            property string builtFor: ""
            // Whether `item` is the home (the stand-ins have none of its inputs).
            property bool holdsHome: false

            function rebuild() {
                builtFor = page.contentKey
                holdsHome = false
                if (!page.buildsHome) {
                    sourceComponent = undefined
                    sourceComponent = waiting
                    return
                }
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
                holdsHome = item !== null
            }

            Component.onCompleted: rebuild()
        }
    }

    onContentKeyChanged: if (home.builtFor !== contentKey) home.rebuild()

    // They let go only of a home on its way out: handing it back an older value would wake it.
    Binding {
        target: home.item
        property: "signedOut"
        value: page.model ? page.model.signedOut : true
        when: home.holdsHome && home.item !== null
        restoreMode: Binding.RestoreNone
    }
    Binding {
        target: home.item
        property: "hidden"
        value: page.model ? page.model.hidden : true
        when: home.holdsHome && home.item !== null
        restoreMode: Binding.RestoreNone
    }

    Component {
        id: waiting
        Item { objectName: "retained-history-waiting" }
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
