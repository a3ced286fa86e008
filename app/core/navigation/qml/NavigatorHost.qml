import QtQuick
import QtQuick.Controls.Basic

// Shows a Navigator's stack: one page per route, the route's component loaded with the route's
// arguments as initial properties. The host never decides anything; after every change it
// brings the StackView in line with navigator.entries(), animating when the change is a single
// push, pop or replace of the top. Back (Escape, the Back key, the mouse's back button) asks
// navigator.maybePop().
FocusScope {
    id: host
    objectName: "navigator-host"

    property QtObject navigator: null
    // Off for tests and reduced motion: every change then lands at once.
    property bool animated: true
    readonly property alias stackView: stack

    // Pages by entry key; a page lives while its entry is on the navigator's stack or its exit
    // transition runs.
    property var _pages: ({})
    property bool _syncing: false
    property bool _dirty: false

    function _pageFor(entry) {
        let page = _pages[entry.key]
        if (page)
            return page
        page = pageComponent.createObject(null, {
            "entryKey": entry.key,
            "routeName": entry.name
        })
        _pages[entry.key] = page
        page.load(entry.component, entry.arguments)
        return page
    }

    function _dropIfGone(page) {
        if (page.inStack)
            return
        if (host.navigator && host.navigator.containsKey(page.entryKey))
            return
        delete _pages[page.entryKey]
        page.destroy()
    }

    function _shownKeys() {
        let keys = []
        for (let i = 0; i < stack.depth; ++i)
            keys.push(stack.get(i, StackView.DontLoad).entryKey)
        return keys
    }

    function _sameKeys(a, b, count) {
        for (let i = 0; i < count; ++i) {
            if (a[i] !== b[i])
                return false
        }
        return true
    }

    // Re-entrant calls (a page that navigates while it is being created) only mark the view
    // dirty; the outer call loops until the view matches the navigator.
    function sync() {
        if (_syncing) {
            _dirty = true
            return
        }
        _syncing = true
        do {
            _dirty = false
            _syncOnce()
        } while (_dirty)
        _syncing = false
        for (const key in _pages)
            _dropIfGone(_pages[key])
    }

    function _operation(transition) {
        return host.animated ? transition : StackView.Immediate
    }

    function _syncOnce() {
        const entries = host.navigator ? host.navigator.entries() : []
        const wanted = entries.map(entry => entry.key)
        const shown = _shownKeys()
        const n = wanted.length
        const m = shown.length
        if (n === m && _sameKeys(wanted, shown, n))
            return
        if (m > 0 && n === m + 1 && _sameKeys(wanted, shown, m)) {
            stack.push(_pageFor(entries[n - 1]), {}, _operation(StackView.PushTransition))
        } else if (n > 0 && m === n + 1 && _sameKeys(wanted, shown, n)) {
            stack.pop(null, _operation(StackView.PopTransition))
        } else if (n > 0 && n === m && _sameKeys(wanted, shown, n - 1)) {
            stack.replace(_pageFor(entries[n - 1]), {}, _operation(StackView.ReplaceTransition))
        } else {
            const pages = entries.map(entry => _pageFor(entry))
            stack.clear(StackView.Immediate)
            if (pages.length > 0)
                stack.push(pages, StackView.Immediate)
        }
    }

    function _back() {
        if (host.navigator)
            host.navigator.maybePop()
    }

    onNavigatorChanged: sync()
    Component.onCompleted: sync()
    Component.onDestruction: {
        for (const key in _pages)
            _pages[key].destroy()
        _pages = {}
    }

    Connections {
        target: host.navigator
        function onStackChanged() { host.sync() }
    }

    focus: true
    Keys.onEscapePressed: event => { host._back(); event.accepted = true }
    Keys.onBackPressed: event => { host._back(); event.accepted = true }

    TapHandler {
        acceptedButtons: Qt.BackButton
        onTapped: host._back()
    }

    StackView {
        id: stack
        objectName: "navigator-stack"
        anchors.fill: parent
        focus: true
    }

    Component {
        id: pageComponent

        FocusScope {
            id: page
            objectName: "route-page:" + routeName

            property var entryKey
            property string routeName
            property bool inStack: false
            readonly property alias content: loader.item

            function load(component, properties) {
                loader.setSource(component, properties)
            }

            StackView.onActivating: inStack = true
            StackView.onActivated: inStack = true
            StackView.onRemoved: {
                inStack = false
                host._dropIfGone(page)
            }

            Loader {
                id: loader
                anchors.fill: parent
                focus: true
                onStatusChanged: {
                    if (status === Loader.Error)
                        console.warn("route page could not be loaded:", page.routeName, source)
                }
            }
        }
    }
}
