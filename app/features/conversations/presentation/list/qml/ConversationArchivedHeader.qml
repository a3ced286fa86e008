import QtQuick
import Trivalo.Core

// The header of the archived section under the "all" filter.
Item {
    id: header
    required property string key
    required property string kind

    signal toggled()

    implicitHeight: 48
}
