import QtQuick

// Stands in for the call page: the frame and the navigator only place it.
Rectangle {
    property bool desktopPane: false
    property bool floating: false
    objectName: floating ? "fake-floating-page" : "fake-call-page"
    color: "#2d4a5a"
}
