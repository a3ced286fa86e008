import QtQuick

// The home over the local history, keyed by (history owner scope): a new key builds a fresh
// home. Until the home exists the page shows its stand-in, hidden content included.
Item {
    id: page
    objectName: "retained-history-page"

    property QtObject model: null
    property url homePage: ""
    readonly property string homeKey: model ? model.homeKey : ""

    Loader {
        id: home
        anchors.fill: parent
        property string builtFor: ""

        function rebuild() {
            builtFor = page.homeKey
            if (page.homePage.toString() === "") {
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

    onHomeKeyChanged: if (home.builtFor !== homeKey) home.rebuild()

    Binding {
        target: home.item
        property: "signedOut"
        value: page.model ? page.model.signedOut : true
        when: home.item !== null && page.homePage.toString() !== ""
    }
    Binding {
        target: home.item
        property: "hidden"
        value: page.model ? page.model.hidden : true
        when: home.item !== null && page.homePage.toString() !== ""
    }

    Component {
        id: pending
        Item {
            Item {
                objectName: "private-history-hidden"
                anchors.fill: parent
                visible: page.model !== null && page.model.hidden
            }
            HomePending {
                anchors.fill: parent
                visible: page.model === null || !page.model.hidden
            }
        }
    }
}
