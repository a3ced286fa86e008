import QtQuick

Rectangle {
    property string title
    objectName: "page-" + title
    color: "#202830"
}
