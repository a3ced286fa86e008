import QtQuick
import Trivalo.Core

// Shows the app's file dialog while the picker has a pick open; placed once in the root view.
// The dialog is loaded from its own file only then, so a process that lacks the dialogs module
// still starts, and its pick fails with a clear line instead.
Item {
    id: host
    objectName: "file-picker-host"
    property DialogFilePicker picker: null

    function follow() {
        if (host.picker && host.picker.dialogOpen)
            loader.setSource("FilePickerDialog.qml", {"picker": host.picker})
        else
            loader.source = ""
    }

    onPickerChanged: {
        if (host.picker) host.picker.setHost(host)
        host.follow()
    }
    Component.onCompleted: if (host.picker) host.picker.setHost(host)

    Connections {
        target: host.picker
        function onDialogOpenChanged() { host.follow() }
    }

    Loader {
        id: loader
        onStatusChanged: if (loader.status === Loader.Error && host.picker)
                             host.picker.dialogFailed("FilePickerDialog.qml did not load")
    }
}
