import QtQuick

Item {
    objectName: "notification-preferences-page"
}
