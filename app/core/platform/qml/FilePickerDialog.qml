import QtQuick
import QtQuick.Dialogs
import Trivalo.Core

// The file dialog of one pick: its filters and mode come from the picker, its answer goes back.
FileDialog {
    id: dialog
    objectName: "file-picker-dialog"
    // Set as the dialog is made (before that its bindings see none).
    property DialogFilePicker picker: null

    fileMode: dialog.picker && dialog.picker.multiple ? FileDialog.OpenFiles : FileDialog.OpenFile
    nameFilters: dialog.picker ? dialog.picker.nameFilters : []
    currentFolder: dialog.picker ? dialog.picker.startFolder : ""
    onAccepted: if (dialog.picker) dialog.picker.accept(dialog.selectedFiles)
    onRejected: if (dialog.picker) dialog.picker.reject()
    Component.onCompleted: dialog.open()
    // A pick the app ends (a newer pick, the window going) takes its dialog along: Qt Quick's own
    // dialog lives on the window and would stay on screen after this object.
    Component.onDestruction: dialog.close()
}
