import QtQuick
import QtQuick.Dialogs
import Trivalo.Auth

// The profile photo chooser: opens when the picker asks and answers it with the chosen file
// or a cancellation. The picker reads and validates the file.
Item {
    id: root
    property AvatarFilePicker picker: null

    Connections {
        target: root.picker
        function onOpenRequested() { dialog.open() }
    }
    FileDialog {
        id: dialog
        objectName: "avatar-file-dialog"
        fileMode: FileDialog.OpenFile
        nameFilters: root.picker ? root.picker.nameFilters : []
        onAccepted: if (root.picker) root.picker.choose(selectedFile)
        onRejected: if (root.picker) root.picker.cancel()
    }
}
