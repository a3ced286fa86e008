import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// "Novo grupo": choose the participants, then name the group. Layout and bindings only: the
// model decides every text, what is enabled and what each control does.
Control {
    id: page
    objectName: "group-creation-page"

    // The optional contact to choose first (the opener's argument); empty: none.
    property string preselectedContactId: ""
    property string preselectedContactName: ""
    property string preselectedContactUserNumber: ""
    property string preselectedContactAvatarUrl: ""
    readonly property GroupCreationPageModel model: pageModel

    GroupCreationPageModel {
        id: pageModel
    }

    palette.window: Theme.colors.surface
    palette.windowText: Theme.colors.onSurface
    palette.text: Theme.colors.onSurface
    palette.buttonText: Theme.colors.onSurface
    palette.base: Theme.colors.surface
    palette.highlight: Theme.colors.primary
    palette.highlightedText: Theme.colors.onPrimary

    background: Rectangle { color: Theme.colors.surface }

    Component.onCompleted: {
        pageModel.preselect(page.preselectedContactId, page.preselectedContactName,
                            page.preselectedContactUserNumber, page.preselectedContactAvatarUrl)
        pageModel.shown()
    }
    Keys.onEscapePressed: pageModel.back()

    component ErrorLine: Label {
        objectName: "group-creation-error"
        Layout.fillWidth: true
        visible: pageModel.hasError // qmllint disable unqualified
        text: pageModel.error // qmllint disable unqualified
        wrapMode: Text.Wrap
        color: Theme.colors.error
        font.family: Theme.fontFamily
        font.pixelSize: 14 * Theme.textScale
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }

    component Heading: Label {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        color: Theme.colors.onSurface
        font.family: Theme.fontFamily
        font.pixelSize: 22 * Theme.textScale
        font.weight: Font.Medium
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    component CountLine: Label {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        color: Theme.colors.onSurfaceVariant
        font.family: Theme.fontFamily
        font.pixelSize: 14 * Theme.textScale
        Accessible.name: text
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ToolBar {
            Layout.fillWidth: true
            topPadding: 8
            bottomPadding: 8
            leftPadding: 4
            rightPadding: 12
            background: Rectangle { color: Theme.colors.surfaceContainer }
            RowLayout {
                anchors.fill: parent
                spacing: 4
                ToolButton {
                    id: titleBack
                    objectName: "group-creation-back"
                    enabled: pageModel.canGoBack
                    contentItem: TrivaloIcon {
                        kind: TrivaloIcon.ArrowBack
                        size: 22
                        color: Theme.colors.onSurface
                    }
                    background: Rectangle {
                        implicitWidth: 40
                        implicitHeight: 40
                        radius: 20
                        color: titleBack.down ? Theme.colors.surfaceContainerHighest : "transparent"
                    }
                    Accessible.name: pageModel.backLabel
                    onClicked: pageModel.back()
                }
                Label {
                    objectName: "group-creation-title"
                    Layout.fillWidth: true
                    text: pageModel.title
                    elide: Text.ElideRight
                    color: Theme.colors.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 20 * Theme.textScale
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
            }
        }

        ProgressBar {
            objectName: "group-creation-progress"
            Layout.fillWidth: true
            Layout.preferredHeight: 3
            from: 0
            to: 1
            value: pageModel.progress
            background: Rectangle { color: Theme.colors.surfaceContainerHighest }
            contentItem: Item {
                Rectangle {
                    width: parent.width * pageModel.progress
                    height: parent.height
                    color: Theme.colors.primary
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Item {
                id: content
                width: Math.min(parent.width, 720)
                height: parent.height
                anchors.horizontalCenter: parent.horizontalCenter

                ColumnLayout {
                    id: participantsStep
                    objectName: "group-participants-step"
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 12
                    opacity: pageModel.step === 0 ? 1 : 0
                    visible: opacity > 0
                    enabled: pageModel.step === 0
                    Behavior on opacity { NumberAnimation { duration: 180 } }

                    Heading { text: pageModel.participantsHeading }
                    CountLine { objectName: "group-member-count"; text: pageModel.memberCountText }

                    ListView {
                        objectName: "group-selected-participants"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 40
                        visible: pageModel.showsChips
                        orientation: ListView.Horizontal
                        spacing: 8
                        clip: true
                        model: pageModel.chips
                        delegate: Control {
                            id: chip
                            required property string contactId
                            required property string name
                            objectName: "selected-participant-" + chip.contactId
                            height: 36
                            leftPadding: 12
                            rightPadding: 4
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
                                    objectName: "remove-participant-" + chip.contactId
                                    enabled: !pageModel.creating // qmllint disable unqualified
                                    contentItem: TrivaloIcon {
                                        kind: TrivaloIcon.Close
                                        size: 16
                                        color: Theme.colors.onSecondaryContainer
                                    }
                                    implicitWidth: 28
                                    implicitHeight: 28
                                    background: null
                                    Accessible.name: chip.name
                                    onClicked: pageModel.toggle(chip.contactId) // qmllint disable unqualified
                                }
                            }
                        }
                    }

                    TextField {
                        id: search
                        objectName: "group-contact-search"
                        Layout.fillWidth: true
                        leftPadding: 44
                        text: pageModel.query
                        placeholderText: pageModel.searchHint
                        placeholderTextColor: Theme.colors.onSurfaceVariant
                        color: Theme.colors.onSurface
                        font.family: Theme.fontFamily
                        font.pixelSize: 16 * Theme.textScale
                        inputMethodHints: Qt.ImhNoPredictiveText
                        focus: true
                        Accessible.name: pageModel.searchHint
                        onTextEdited: pageModel.search(text)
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

                    ErrorLine { visible: pageModel.hasError && pageModel.step === 0 }

                    Item {
                        Layout.fillWidth: true
                        Layout.fillHeight: true

                        ListView {
                            objectName: "group-participant-options"
                            anchors.fill: parent
                            visible: pageModel.resultsMode === "results"
                            clip: true
                            model: pageModel.options
                            delegate: GroupParticipantRow {
                                width: ListView.view.width
                                onClicked: pageModel.toggle(contactId) // qmllint disable unqualified
                            }
                        }
                        BusyIndicator {
                            objectName: "group-search-progress"
                            anchors.centerIn: parent
                            visible: pageModel.resultsMode === "searching"
                            running: visible
                        }
                        Label {
                            objectName: "group-search-message"
                            anchors.centerIn: parent
                            width: parent.width
                            visible: pageModel.resultsMode === "message"
                            text: pageModel.messageText
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            color: Theme.colors.onSurfaceVariant
                            font.family: Theme.fontFamily
                            font.pixelSize: 15 * Theme.textScale
                            Accessible.name: text
                        }
                    }
                }

                ColumnLayout {
                    id: dataStep
                    objectName: "group-data-step"
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 12
                    opacity: pageModel.step === 1 ? 1 : 0
                    visible: opacity > 0
                    enabled: pageModel.step === 1
                    Behavior on opacity { NumberAnimation { duration: 180 } }
                    onEnabledChanged: if (enabled) nameInput.forceActiveFocus()

                    Heading { text: pageModel.dataHeading }
                    CountLine { objectName: "group-participant-count"; text: pageModel.participantsText }

                    TextField {
                        id: nameInput
                        objectName: "group-name-input"
                        Layout.fillWidth: true
                        leftPadding: 44
                        text: pageModel.name
                        placeholderText: pageModel.nameLabel
                        placeholderTextColor: Theme.colors.onSurfaceVariant
                        maximumLength: pageModel.maxNameLength
                        color: Theme.colors.onSurface
                        font.family: Theme.fontFamily
                        font.pixelSize: 16 * Theme.textScale
                        EnterKey.type: Qt.EnterKeyNext
                        Accessible.name: pageModel.nameLabel
                        onTextEdited: pageModel.setName(text)
                        onAccepted: descriptionInput.forceActiveFocus()
                        KeyNavigation.tab: descriptionInput
                        background: Rectangle {
                            implicitHeight: 52
                            radius: 8
                            color: "transparent"
                            border.width: nameInput.activeFocus ? 2 : 1
                            border.color: nameInput.activeFocus ? Theme.colors.primary : Theme.colors.outlineVariant
                            TrivaloIcon {
                                x: 12
                                anchors.verticalCenter: parent.verticalCenter
                                kind: TrivaloIcon.Communities
                                size: 20
                                color: Theme.colors.onSurfaceVariant
                            }
                        }
                    }
                    Label {
                        Layout.alignment: Qt.AlignRight
                        text: pageModel.nameCounter
                        color: Theme.colors.onSurfaceVariant
                        font.family: Theme.fontFamily
                        font.pixelSize: 12 * Theme.textScale
                    }

                    TextArea {
                        id: descriptionInput
                        objectName: "group-description-input"
                        Layout.fillWidth: true
                        Layout.preferredHeight: Math.min(Math.max(contentHeight, 3 * descriptionMetrics.height),
                                                         5 * descriptionMetrics.height) + topPadding + bottomPadding
                        text: pageModel.description
                        placeholderText: pageModel.descriptionLabel
                        placeholderTextColor: Theme.colors.onSurfaceVariant
                        wrapMode: TextEdit.Wrap
                        color: Theme.colors.onSurface
                        font.family: Theme.fontFamily
                        font.pixelSize: 16 * Theme.textScale
                        Accessible.name: pageModel.descriptionLabel
                        // The field holds at most the allowed length: a paste past it is cut.
                        onTextChanged: {
                            if (length > pageModel.maxDescriptionLength)
                                remove(pageModel.maxDescriptionLength, length)
                            else if (text !== pageModel.description)
                                pageModel.setDescription(text)
                        }
                        KeyNavigation.priority: KeyNavigation.BeforeItem
                        KeyNavigation.backtab: nameInput
                        background: Rectangle {
                            radius: 8
                            color: "transparent"
                            border.width: descriptionInput.activeFocus ? 2 : 1
                            border.color: descriptionInput.activeFocus ? Theme.colors.primary : Theme.colors.outlineVariant
                        }
                        FontMetrics {
                            id: descriptionMetrics
                            font: descriptionInput.font
                        }
                    }
                    Label {
                        Layout.alignment: Qt.AlignRight
                        text: pageModel.descriptionCounter
                        color: Theme.colors.onSurfaceVariant
                        font.family: Theme.fontFamily
                        font.pixelSize: 12 * Theme.textScale
                    }

                    ErrorLine { visible: pageModel.hasError && pageModel.step === 1 }

                    Item { Layout.fillHeight: true }
                }
            }
        }

        ToolBar {
            objectName: "group-creation-bottom-bar"
            Layout.fillWidth: true
            topPadding: 8
            bottomPadding: 8
            leftPadding: 16
            rightPadding: 16
            background: Rectangle { color: Theme.colors.surfaceContainer }
            RowLayout {
                anchors.fill: parent
                spacing: 8

                Button {
                    id: backButton
                    objectName: "group-back"
                    visible: pageModel.step === 1
                    enabled: pageModel.canGoBack
                    flat: true
                    text: pageModel.backLabel
                    Accessible.name: text
                    onClicked: pageModel.back()
                    contentItem: RowLayout {
                        spacing: 6
                        TrivaloIcon {
                            kind: TrivaloIcon.ArrowBack
                            size: 18
                            color: backButton.enabled ? Theme.colors.primary : Theme.colors.outline
                        }
                        Label {
                            text: backButton.text
                            color: backButton.enabled ? Theme.colors.primary : Theme.colors.outline
                            font.family: Theme.fontFamily
                            font.pixelSize: 14 * Theme.textScale
                            font.weight: Font.Medium
                        }
                    }
                    background: Rectangle {
                        implicitHeight: 40
                        radius: 20
                        color: backButton.down ? Theme.colors.surfaceContainerHighest : "transparent"
                    }
                }

                Item { Layout.fillWidth: true }

                Button {
                    id: nextButton
                    objectName: "group-next"
                    visible: pageModel.step === 0
                    enabled: pageModel.canContinue
                    text: pageModel.nextText
                    Accessible.name: pageModel.nextAccessibleName
                    onClicked: pageModel.next()
                    contentItem: RowLayout {
                        spacing: 6
                        Label {
                            text: nextButton.text
                            color: nextButton.enabled ? Theme.colors.onPrimary : Theme.colors.outline
                            font.family: Theme.fontFamily
                            font.pixelSize: 14 * Theme.textScale
                            font.weight: Font.Medium
                        }
                        TrivaloIcon {
                            kind: TrivaloIcon.ArrowBack
                            rotation: 180
                            size: 18
                            color: nextButton.enabled ? Theme.colors.onPrimary : Theme.colors.outline
                        }
                    }
                    background: Rectangle {
                        implicitHeight: 40
                        radius: 20
                        color: nextButton.enabled ? Theme.colors.primary : Theme.colors.surfaceContainerHighest
                    }
                }

                Item {
                    objectName: "group-create-semantics"
                    visible: pageModel.step === 1
                    implicitWidth: createButton.implicitWidth
                    implicitHeight: createButton.implicitHeight

                    Button {
                        id: createButton
                        objectName: "group-create"
                        anchors.fill: parent
                        enabled: pageModel.canCreate
                        text: pageModel.createText
                        Accessible.name: text
                        onClicked: pageModel.create()
                        contentItem: RowLayout {
                            spacing: 6
                            BusyIndicator {
                                objectName: "group-create-progress"
                                palette.dark: Theme.colors.onPrimary
                                visible: pageModel.creating
                                running: visible
                                Layout.preferredWidth: 18
                                Layout.preferredHeight: 18
                                padding: 0
                            }
                            TrivaloIcon {
                                visible: !pageModel.creating
                                kind: TrivaloIcon.GroupAdd
                                size: 18
                                color: createButton.enabled ? Theme.colors.onPrimary : Theme.colors.outline
                            }
                            Label {
                                text: createButton.text
                                color: createButton.enabled || pageModel.creating ? Theme.colors.onPrimary
                                                                                  : Theme.colors.outline
                                font.family: Theme.fontFamily
                                font.pixelSize: 14 * Theme.textScale
                                font.weight: Font.Medium
                            }
                        }
                        background: Rectangle {
                            implicitHeight: 40
                            radius: 20
                            // While the group is created the button stays primary, only dimmed.
                            color: createButton.enabled ? Theme.colors.primary
                                                        : pageModel.creating ? Qt.alpha(Theme.colors.primary, 0.6)
                                                                             : Theme.colors.surfaceContainerHighest
                        }
                    }
                }
            }
        }
    }
}
