import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core

// Shows a Navigator's stack: one page per route, the route's component loaded with the route's
// arguments as initial properties. NavigatorStackHost decides what the StackView does after
// every change; this file only carries it out. Back (Escape, the Back key, the mouse's back
// button) asks navigator.maybePop().
FocusScope {
    id: host
    objectName: "navigator-host"

    property Navigator navigator: null
    // Off for tests and reduced motion: every change then lands at once.
    property bool animated: true
    readonly property alias stackView: stack

    function _operation(transition: int, animate: bool): int {
        return animate ? transition : StackView.Immediate
    }

    function _back() {
        if (host.navigator)
            host.navigator.maybePop()
    }

    NavigatorStackHost {
        id: pages
        navigator: host.navigator
        animated: host.animated
        pageComponent: pageComponent

        onPushRequested: (page, animate) => stack.push(page, {}, host._operation(StackView.PushTransition, animate))
        onPopRequested: animate => stack.pop(null, host._operation(StackView.PopTransition, animate))
        onReplaceRequested: (page, animate) => stack.replace(page, {}, host._operation(StackView.ReplaceTransition, animate))
        onClearRequested: stack.clear(StackView.Immediate)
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

            required property int entryKey
            required property string routeName
            required property url routeComponent
            required property var routeArguments
            required property NavigatorStackHost stackHost
            readonly property alias content: loader.item

            StackView.onRemoved: page.stackHost.pageRemoved(page)

            Loader {
                id: loader
                anchors.fill: parent
                focus: true
                onStatusChanged: {
                    if (status === Loader.Error)
                        console.warn("route page could not be loaded:", page.routeName, source)
                }
            }

            Component.onCompleted: loader.setSource(page.routeComponent, page.routeArguments)
        }
    }
}
