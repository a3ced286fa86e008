import QtQuick
import QtQuick.Dialogs
import Trivalo.Settings

// The wallpaper picture chooser: opens when the picker asks and answers it with the chosen file
// or a cancellation.
Item {
    id: root
    property DialogWallpaperImagePicker picker: null

    Connections {
        target: root.picker
        function onOpenRequested() { dialog.open() }
    }
    FileDialog {
        id: dialog
        objectName: "chat-wallpaper-file-dialog"
        fileMode: FileDialog.OpenFile
        nameFilters: root.picker ? root.picker.nameFilters : []
        onAccepted: if (root.picker) root.picker.choose(selectedFile)
        onRejected: if (root.picker) root.picker.cancel()
    }
}
