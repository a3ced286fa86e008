import QtQuick

// Stands where a page of a later subsystem will be (group creation, group details).
Item {
    objectName: "page-pending"
    property string conversationId: ""
}
