import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// "Editar grupo": name and description with "Guardar". It shows no error of its own: a failure
// is in the details page's banner behind it, and a refusal just makes it ready again.
GroupSheetFrame {
    id: sheet
    objectName: "group-metadata-sheet"

    required property GroupMetadataSheetModel metadata

    maxHeightShare: 1
    function follow() {
        if (sheet.metadata.open) {
            nameField.text = sheet.metadata.name
            descriptionField.text = sheet.metadata.description
            sheet.open()
            nameField.forceActiveFocus()
        } else {
            sheet.close()
        }
    }
    Component.onCompleted: if (sheet.metadata.open) sheet.follow()
    onDismissed: sheet.metadata.close()

    Connections {
        target: sheet.metadata
        function onChanged() {
            if (sheet.metadata.open !== sheet.opened)
                sheet.follow()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        implicitHeight: Math.min(420, fieldsScroll.implicitHeight + saveButton.implicitHeight + 60)
        spacing: 12
        Label {
            Layout.fillWidth: true
            text: qsTr("Editar grupo")
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 20 * Theme.textScale
            font.weight: Font.Medium
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        ScrollView {
            id: fieldsScroll
            objectName: "edit-group-fields-scroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            implicitHeight: fields.implicitHeight
            contentWidth: availableWidth
            ColumnLayout {
                id: fields
                width: fieldsScroll.availableWidth
                spacing: 12
                TextField {
                    id: nameField
                    objectName: "edit-group-name"
                    Layout.fillWidth: true
                    placeholderText: qsTr("Nome")
                    maximumLength: sheet.metadata.maxNameLength
                    color: Theme.colors.onSurface
                    placeholderTextColor: Theme.colors.onSurfaceVariant
                    font.family: Theme.fontFamily
                    Accessible.role: Accessible.EditableText
                    Accessible.name: qsTr("Nome")
                }
                TextArea {
                    id: descriptionField
                    objectName: "edit-group-description"
                    Layout.fillWidth: true
                    Layout.minimumHeight: 2 * font.pixelSize * 1.6 + topPadding + bottomPadding
                    Layout.maximumHeight: 4 * font.pixelSize * 1.6 + topPadding + bottomPadding
                    placeholderText: qsTr("Descrição")
                    wrapMode: TextEdit.Wrap
                    color: Theme.colors.onSurface
                    placeholderTextColor: Theme.colors.onSurfaceVariant
                    font.family: Theme.fontFamily
                    Accessible.role: Accessible.EditableText
                    Accessible.name: qsTr("Descrição")
                    // TextArea has no length limit of its own.
                    onTextChanged: if (length > sheet.metadata.maxDescriptionLength) remove(sheet.metadata.maxDescriptionLength, length)
                    background: Rectangle {
                        radius: 4
                        color: "transparent"
                        border.width: 1
                        border.color: Theme.colors.outline
                    }
                }
            }
        }
        Button {
            id: saveButton
            objectName: "save-group-metadata"
            Layout.fillWidth: true
            enabled: !sheet.metadata.saving
            text: qsTr("Guardar")
            font.family: Theme.fontFamily
            Accessible.name: text
            onClicked: sheet.metadata.save(nameField.text, descriptionField.text)
            background: Rectangle {
                implicitHeight: 48
                radius: Theme.usesRoundedStyle ? 24 : 6
                color: Theme.colors.primary
                opacity: saveButton.enabled ? 1 : 0.6
            }
            contentItem: Item {
                implicitHeight: 24
                BusyIndicator {
                    anchors.centerIn: parent
                    width: 20
                    height: 20
                    visible: sheet.metadata.saving
                    running: visible
                }
                Label {
                    anchors.centerIn: parent
                    visible: !sheet.metadata.saving
                    text: saveButton.text
                    color: Theme.colors.onPrimary
                    font: saveButton.font
                }
            }
        }
    }
}
