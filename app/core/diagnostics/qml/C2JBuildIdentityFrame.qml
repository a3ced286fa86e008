import QtQuick

// Stands around the home page's body and shows it as it is: the body fills the frame, and the
// frame takes the body's own size where its parent leaves the size to it.
Item {
    id: frame

    // The one body the frame holds.
    default property Item body

    implicitWidth: body ? body.implicitWidth : 0
    implicitHeight: body ? body.implicitHeight : 0

    onBodyChanged: {
        if (!body)
            return;
        body.parent = frame;
        body.anchors.fill = frame;
    }
}
