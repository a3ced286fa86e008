import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core

// Shows a Navigator's stack: one page per route, the route's component loaded with the route's
// arguments as initial properties. NavigatorStackHost decides what the StackView does after
// every change; this file only carries it out. A non-opaque route is drawn in the modal layer
// over the StackView, above its barrier, so the page beneath stays in sight. Back (Escape, the
// Back key, the mouse's back button) asks navigator.maybePop().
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
        modalPageComponent: modalPageComponent
        modalLayer: modalLayer

        onPushRequested: (page, animate) => stack.push(page, {}, host._operation(StackView.PushTransition, animate))
        // Down to the page below: StackView.pop(null) pops every page but the first.
        onPopRequested: animate => stack.pop(stack.get(stack.depth - 2), host._operation(StackView.PopTransition, animate))
        onReplaceRequested: (page, animate) => stack.replace(page, {}, host._operation(StackView.ReplaceTransition, animate))
        onClearRequested: stack.clear(StackView.Immediate)
        // The keys go back to the view's page once no modal page is on top.
        onModalOnTopChanged: {
            if (!pages.modalOnTop)
                stack.forceActiveFocus()
        }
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

    Item {
        id: modalLayer
        objectName: "navigator-modal-layer"
        anchors.fill: parent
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
                        page.stackHost.pageFailed(page.entryKey, page.routeName, source)
                }
            }

            Component.onCompleted: loader.setSource(page.routeComponent, page.routeArguments)
        }
    }

    Component {
        id: modalPageComponent

        FocusScope {
            id: modalPage
            objectName: "route-page:" + routeName
            anchors.fill: parent

            required property int entryKey
            required property string routeName
            required property url routeComponent
            required property var routeArguments
            required property NavigatorStackHost stackHost
            required property color barrierColor
            required property bool barrierDismissible
            readonly property alias content: loader.item
            readonly property real barrierStart: stackHost.barrierStart(entryKey, width, height)

            // Takes every click and wheel turn meant for the page beneath, except at the start
            // inset, which is left to it.
            MouseArea {
                id: barrier
                objectName: "route-barrier:" + modalPage.routeName
                anchors.fill: parent
                anchors.leftMargin: modalPage.barrierStart
                acceptedButtons: Qt.AllButtons
                hoverEnabled: true
                onClicked: modalPage.stackHost.barrierClicked(modalPage.entryKey)
                onWheel: wheel => { wheel.accepted = true }

                Rectangle {
                    anchors.fill: parent
                    color: modalPage.barrierColor
                }
            }

            Loader {
                id: loader
                anchors.fill: parent
                focus: true
                onStatusChanged: {
                    if (status === Loader.Error)
                        modalPage.stackHost.pageFailed(modalPage.entryKey, modalPage.routeName, source)
                }
            }

            Component.onCompleted: loader.setSource(modalPage.routeComponent, modalPage.routeArguments)
        }
    }
}
