import QtQuick
// A page that imports a module the program does not ship: its route's page fails to load.
import Trivalo.NotShipped

Item {
    objectName: "unshipped-page"
}
