import QtQuick
import QtQuick.Dialogs

// The profile photo chooser: opens when the picker asks and answers it with the chosen file
// or a cancellation. The picker reads and validates the file.
Item {
    id: root
    property QtObject picker: null

    Connections {
        target: root.picker
        ignoreUnknownSignals: true
        function onOpenRequested() { dialog.open() }
    }
    FileDialog {
        id: dialog
        objectName: "avatar-file-dialog"
        fileMode: FileDialog.OpenFile
        nameFilters: root.picker ? root.picker.nameFilters : []
        onAccepted: root.picker.choose(selectedFile)
        onRejected: root.picker.cancel()
    }
}
