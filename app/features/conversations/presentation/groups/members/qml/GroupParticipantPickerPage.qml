import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// "Adicionar membros": find users by name or number and add the chosen ones to the group. Layout
// and bindings only: `model` decides the results, the selection and what is enabled.
// Lines marked "qmllint disable unqualified" read this file's ids inside a delegate: the linter
// of Qt 6.4 cannot tell that it is made in this file's context.
// A focus scope, so the focus the navigator gives the page reaches the field chosen here.
FocusScope {
    id: page
    objectName: "group-participant-picker-page"

    required property GroupParticipantPickerPageModel model

    palette.window: Theme.colors.surface
    palette.windowText: Theme.colors.onSurface
    palette.text: Theme.colors.onSurface
    palette.buttonText: Theme.colors.onSurface
    palette.base: Theme.colors.surface
    palette.highlight: Theme.colors.primary
    palette.highlightedText: Theme.colors.onPrimary

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.surface
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ToolBar {
            Layout.fillWidth: true
            topPadding: 8
            bottomPadding: 8
            leftPadding: 4
            rightPadding: 8
            background: Rectangle { color: Theme.colors.surfaceContainer }
            RowLayout {
                anchors.fill: parent
                spacing: 4
                ToolButton {
                    id: back
                    objectName: "group-participant-picker-back"
                    contentItem: TrivaloIcon {
                        kind: TrivaloIcon.ArrowBack
                        size: 22
                        color: Theme.colors.onSurface
                    }
                    background: Rectangle {
                        implicitWidth: 40
                        implicitHeight: 40
                        radius: 20
                        color: back.down ? Theme.colors.surfaceContainerHighest : "transparent"
                    }
                    Accessible.role: Accessible.Button
                    Accessible.name: qsTr("Voltar")
                    onClicked: page.model.back()
                }
                Label {
                    objectName: "group-participant-picker-title"
                    Layout.fillWidth: true
                    text: qsTr("Adicionar membros")
                    elide: Text.ElideRight
                    color: Theme.colors.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 20 * Theme.textScale
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Button {
                    id: submit
                    objectName: "submit-added-members"
                    flat: true
                    enabled: page.model.canSubmit
                    text: page.model.submitText
                    font.family: Theme.fontFamily
                    font.pixelSize: 15 * Theme.textScale
                    palette.windowText: submit.enabled ? Theme.colors.primary : Theme.colors.onSurfaceVariant
                    palette.buttonText: submit.enabled ? Theme.colors.primary : Theme.colors.onSurfaceVariant
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    onClicked: page.model.submit()
                }
            }
        }

        Flickable {
            id: body
            objectName: "group-participant-picker-body"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            // Always scrollable, as a short list is too.
            boundsBehavior: Flickable.DragAndOvershootBounds
            flickableDirection: Flickable.VerticalFlick
            contentWidth: width
            contentHeight: Math.max(height, column.implicitHeight + 16)

            ColumnLayout {
                id: column
                width: body.width
                height: body.contentHeight
                spacing: 8

                ListView {
                    objectName: "group-participant-chips"
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.topMargin: 12
                    Layout.preferredHeight: 40
                    visible: page.model.showsChips
                    orientation: ListView.Horizontal
                    spacing: 8
                    clip: true
                    model: page.model.chips
                    delegate: Control {
                        id: chip
                        required property string contactId
                        required property string name
                        objectName: "added-member-chip-" + chip.contactId
                        height: 36
                        leftPadding: 12
                        rightPadding: 4
                        Accessible.role: Accessible.StaticText
                        Accessible.name: chip.name
                        background: Rectangle {
                            radius: 18
                            color: Theme.colors.secondaryContainer
                        }
                        contentItem: RowLayout {
                            spacing: 4
                            Label {
                                text: chip.name
                                color: Theme.colors.onSecondaryContainer
                                font.family: Theme.fontFamily
                                font.pixelSize: 14 * Theme.textScale
                            }
                            ToolButton {
                                objectName: "remove-added-member-" + chip.contactId
                                enabled: page.model.active // qmllint disable unqualified
                                contentItem: TrivaloIcon {
                                    kind: TrivaloIcon.Close
                                    size: 16
                                    color: Theme.colors.onSecondaryContainer
                                }
                                implicitWidth: 28
                                implicitHeight: 28
                                background: null
                                Accessible.role: Accessible.Button
                                Accessible.name: chip.name
                                onClicked: page.model.toggle(chip.contactId) // qmllint disable unqualified
                            }
                        }
                    }
                }

                TextField {
                    id: search
                    objectName: "add-member-search"
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.topMargin: page.model.showsChips ? 0 : 12
                    leftPadding: 44
                    enabled: page.model.active
                    focus: true
                    text: page.model.query
                    placeholderText: page.model.searchHint
                    placeholderTextColor: Theme.colors.onSurfaceVariant
                    color: Theme.colors.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 16 * Theme.textScale
                    inputMethodHints: Qt.ImhNoPredictiveText
                    Accessible.role: Accessible.EditableText
                    Accessible.name: page.model.searchHint
                    onTextEdited: page.model.search(text)
                    background: Rectangle {
                        implicitHeight: 48
                        radius: 24
                        color: "transparent"
                        border.width: search.activeFocus ? 2 : 1
                        border.color: search.activeFocus ? Theme.colors.primary : Theme.colors.outlineVariant
                        TrivaloIcon {
                            x: 14
                            anchors.verticalCenter: parent.verticalCenter
                            kind: TrivaloIcon.Search
                            size: 20
                            color: Theme.colors.onSurfaceVariant
                        }
                    }
                }

                Label {
                    objectName: "add-member-error"
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    visible: page.model.hasError
                    text: page.model.error
                    wrapMode: Text.Wrap
                    color: Theme.colors.error
                    font.family: Theme.fontFamily
                    font.pixelSize: 14 * Theme.textScale
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }

                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    visible: page.model.searching

                    BusyIndicator {
                        objectName: "add-member-searching"
                        anchors.centerIn: parent
                        running: parent.visible
                        Accessible.role: Accessible.Indicator
                        Accessible.name: qsTr("Carregando")
                    }
                }

                Repeater {
                    model: page.model.searching ? null : page.model.results
                    delegate: GroupParticipantRow {
                        Layout.fillWidth: true
                        objectName: "add-member-option-" + contactId
                        enabled: page.model.active // qmllint disable unqualified
                        onClicked: page.model.toggle(contactId) // qmllint disable unqualified
                    }
                }

                Item {
                    Layout.fillHeight: true
                    visible: !page.model.searching
                }
            }
        }
    }
}
