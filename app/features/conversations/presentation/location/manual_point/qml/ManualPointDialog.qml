import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Trivalo.Core
import Trivalo.Conversations

// Typed coordinates in place of the device fix or the map, centred over the window. Each opening
// starts from the selected point; "Revisar ponto" closes only with a valid point, every other way
// out closes without one.
Dialog {
    id: dialog

    // The selected point's message text, or "".
    property string initialPointContent: ""
    readonly property ManualPointDialogModel form: ManualPointDialogModel {}

    // A valid point was typed; the dialog has closed.
    signal pointChosen(string pointContent)

    objectName: "location-manual-point"
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    // Taken from the window, never from the dialog's own geometry, which its content drives.
    readonly property real dialogWidth: parent ? Math.max(280, Math.min(420, parent.width - 32)) : 420
    width: dialog.dialogWidth
    padding: 16
    topPadding: 12
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onAboutToShow: dialog.fill(dialog.initialPointContent)
    // What was typed goes with the dialog; the next opening starts again from the selected point.
    onClosed: dialog.fill("")

    // Set rather than bound: typing would otherwise compete with the binding for the text.
    function fill(pointContent) {
        dialog.form.start(pointContent)
        latitudeField.text = dialog.form.latitude
        longitudeField.text = dialog.form.longitude
    }

    function review() {
        const content = dialog.form.submit()
        if (content.length === 0)
            return
        dialog.close()
        dialog.pointChosen(content)
    }

    background: Rectangle {
        radius: 16
        color: Theme.colors.surfaceContainerHigh
    }
    header: Label {
        objectName: "location-manual-point-title"
        text: qsTr("Digitar coordenadas")
        padding: 16
        bottomPadding: 0
        elide: Text.ElideRight
        color: Theme.colors.onSurface
        font.family: Theme.fontFamily
        font.pixelSize: 18 * Theme.textScale
        font.weight: Font.DemiBold
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    // A caption over a text field in the theme's colours, both read out as the caption.
    component CoordinateField: ColumnLayout {
        property alias caption: captionLabel.text
        property alias text: input.text
        property alias inputObjectName: input.objectName
        spacing: 4
        Label {
            id: captionLabel
            color: Theme.colors.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 13 * Theme.textScale
            Accessible.ignored: true
        }
        TextField {
            id: input
            Layout.fillWidth: true
            color: Theme.colors.onSurface
            selectionColor: Theme.colors.primary
            selectedTextColor: Theme.colors.onPrimary
            font.family: Theme.fontFamily
            font.pixelSize: 16 * Theme.textScale
            inputMethodHints: Qt.ImhFormattedNumbersOnly | Qt.ImhNoPredictiveText
            Accessible.role: Accessible.EditableText
            Accessible.name: captionLabel.text
            background: Rectangle {
                implicitHeight: 48
                radius: 8
                color: "transparent"
                border.width: input.activeFocus ? 2 : 1
                border.color: input.activeFocus ? Theme.colors.primary : Theme.colors.outline
            }
        }
    }

    contentHeight: scroller.height
    ScrollView {
        id: scroller
        width: dialog.availableWidth
        // The window's height bounds it, so a small window scrolls the column instead of cutting it.
        height: Math.min(column.implicitHeight, dialog.parent ? Math.max(120, dialog.parent.height - 200) : 400)
        contentWidth: scroller.availableWidth
        clip: true
        ColumnLayout {
            id: column
            width: scroller.availableWidth
            spacing: 12
            CoordinateField {
                id: latitudeField
                Layout.fillWidth: true
                caption: "Latitude"
                inputObjectName: "location-latitude"
                onTextChanged: dialog.form.latitude = latitudeField.text
            }
            CoordinateField {
                id: longitudeField
                Layout.fillWidth: true
                caption: "Longitude"
                inputObjectName: "location-longitude"
                onTextChanged: dialog.form.longitude = longitudeField.text
            }
            Label {
                objectName: "location-manual-point-error"
                Layout.fillWidth: true
                visible: dialog.form.error.length > 0
                text: dialog.form.error.length > 0 ? qsTr(dialog.form.error) : ""
                wrapMode: Text.WordWrap
                color: Theme.colors.error
                font.family: Theme.fontFamily
                font.pixelSize: 13 * Theme.textScale
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
            Label {
                objectName: "location-manual-point-note"
                Layout.fillWidth: true
                text: qsTr("Ao revisar, a área do ponto será exibida no OpenStreetMap.")
                wrapMode: Text.WordWrap
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 13 * Theme.textScale
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    // A text button, or a filled one, in the theme's colours (the style's own are not the theme's).
    component DialogButton: Button {
        id: button
        property bool filled: false
        Accessible.role: Accessible.Button
        Accessible.name: button.text
        leftPadding: 16
        rightPadding: 16
        contentItem: Label {
            text: button.text
            color: button.filled ? Theme.colors.onPrimary : Theme.colors.primary
            font.family: Theme.fontFamily
            font.pixelSize: 14 * Theme.textScale
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            implicitHeight: 40
            radius: 20
            color: button.filled ? Theme.colors.primary
                                 : (button.down || button.hovered ? Theme.colors.surfaceContainerHighest : "transparent")
        }
    }

    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        DialogButton {
            objectName: "location-manual-point-cancel"
            Layout.bottomMargin: 12
            text: qsTr("Cancelar")
            onClicked: dialog.close()
        }
        DialogButton {
            objectName: "location-manual-point-review"
            Layout.bottomMargin: 12
            filled: true
            // Shown as it is in both languages, like the field captions.
            text: "Revisar ponto"
            onClicked: dialog.review()
        }
        Item { implicitWidth: 8 }
    }
}
