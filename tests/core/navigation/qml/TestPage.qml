import QtQuick
import Trivalo.Core

Rectangle {
    property string title
    // A page that navigates while it is being made: it leaves at once.
    property Navigator navigator: null
    objectName: "page-" + title
    color: "#202830"
    Component.onCompleted: if (navigator) navigator.maybePop()
}
