import QtQuick
import Trivalo.Media

// The route the options sheet is shown on: the sheet along the bottom of the whole window.
Item {
    id: route
    required property VideoOptionsModel model

    VideoOptionsSheet {
        model: route.model
    }
}
