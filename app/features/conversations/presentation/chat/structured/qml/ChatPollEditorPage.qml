import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Avatars
import Trivalo.Conversations

// The page on which the user writes a poll. Layout and bindings only: `model` validates, counts
// the options, sends and decides when the page may close.
// Lines marked "qmllint disable unqualified" read this file's ids inside a delegate: the linter
// of Qt 6.4 cannot tell that it is made in this file's context.
Control {
    id: page
    objectName: "poll-editor-page"
    palette.window: Theme.colors.surface
    palette.button: Theme.colors.surfaceContainerHigh
    palette.highlight: Theme.colors.primary
    palette.windowText: Theme.colors.onSurface
    palette.text: Theme.colors.onSurface
    palette.base: Theme.colors.surfaceContainerHighest
    palette.placeholderText: Theme.colors.onSurfaceVariant
    palette.buttonText: Theme.colors.onSurface

    required property PollEditorModel model

    // Wide windows let the form take only the height of its content.
    readonly property bool wide: width >= 720

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.surface
    }

    Connections {
        target: page.model
        function onFocusCleared() {
            page.forceActiveFocus()
        }
        function onScrollToEndRequested() {
            if (form.visible)
                scrollToEnd.restart()
        }
    }

    NumberAnimation {
        id: scrollToEnd
        target: form
        property: "contentY"
        to: Math.max(0, form.contentHeight - form.height)
        duration: 180
        easing.type: Easing.OutCubic
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            spacing: 4

            ToolButton {
                objectName: "poll-editor-back"
                enabled: !page.model.sending
                contentItem: TrivaloIcon {
                    kind: TrivaloIcon.ArrowBack
                    size: 22
                    color: Theme.colors.onSurface
                }
                onClicked: page.model.back()
            }
            Label {
                objectName: "poll-editor-title"
                Layout.fillWidth: true
                text: qsTr("Criar enquete")
                elide: Text.ElideRight
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.weight: Font.DemiBold
                font.pixelSize: 20 * Theme.textScale
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Column {
                id: body
                width: Math.min(560, parent.width)
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 0

                Flickable {
                    id: form
                    width: body.width
                    height: page.wide ? Math.min(contentHeight, body.parent.height - sendArea.height)
                                      : Math.max(0, body.parent.height - sendArea.height)
                    contentHeight: fields.implicitHeight + 32
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds

                    Column {
                        id: fields
                        x: 16
                        y: 16
                        width: form.width - 32
                        spacing: 0

                        Label {
                            text: qsTr("Pergunta")
                            color: Theme.colors.onSurface
                            font.family: Theme.fontFamily
                            font.pixelSize: 16 * Theme.textScale
                            font.weight: Font.DemiBold
                        }
                        Item {
                            width: 1
                            height: 8
                        }
                        TextArea {
                            id: questionField
                            objectName: "poll-question"
                            width: fields.width
                            enabled: !page.model.sending
                            placeholderText: qsTr("O que você quer perguntar?")
                            wrapMode: TextEdit.Wrap
                            // One to three lines; longer questions scroll inside the field.
                            height: Math.min(Math.max(implicitHeight, 40), contentHeight / Math.max(1, lineCount) * 3 + topPadding + bottomPadding)
                            font.family: Theme.fontFamily
                            font.pixelSize: 15 * Theme.textScale
                            color: Theme.colors.onSurface
                            background: Rectangle {
                                radius: 8
                                color: Theme.colors.surfaceContainerHighest
                                border.width: questionField.activeFocus ? 2 : 1
                                border.color: page.model.questionError !== "" ? Theme.colors.error
                                              : questionField.activeFocus ? Theme.colors.primary : Theme.colors.outline
                            }
                            text: page.model.question
                            onTextChanged: {
                                if (text === page.model.question)
                                    return
                                const kept = page.model.editQuestion(text)
                                if (kept !== text)
                                    text = kept
                            }
                            // The keyboard's action goes on to the first option.
                            Keys.onReturnPressed: questionField.nextItemInFocusChain().forceActiveFocus()
                            Keys.onEnterPressed: questionField.nextItemInFocusChain().forceActiveFocus()
                        }
                        Label {
                            objectName: "poll-question-error"
                            visible: page.model.questionError !== ""
                            topPadding: 4
                            text: page.model.questionError
                            color: Theme.colors.error
                            font.family: Theme.fontFamily
                            font.pixelSize: 12 * Theme.textScale
                        }
                        Item {
                            width: 1
                            height: 24
                        }
                        Label {
                            text: qsTr("Opções de resposta")
                            color: Theme.colors.onSurface
                            font.family: Theme.fontFamily
                            font.pixelSize: 16 * Theme.textScale
                            font.weight: Font.DemiBold
                        }
                        Item {
                            width: 1
                            height: 4
                        }
                        Label {
                            text: qsTr("Cada pessoa pode escolher uma opção.")
                            color: Theme.colors.onSurfaceVariant
                            font.family: Theme.fontFamily
                            font.pixelSize: 12 * Theme.textScale
                        }
                        Item {
                            width: 1
                            height: 12
                        }
                        Column {
                            width: fields.width
                            spacing: 10

                            Repeater {
                                id: optionRows
                                model: page.model.options
                                delegate: Column {
                                    id: optionRow
                                    required property int index
                                    required property string rowKey
                                    required property string text
                                    required property string fieldKey
                                    required property string label
                                    required property string removeTooltip
                                    required property string error

                                    width: fields.width // qmllint disable unqualified
                                    spacing: 4

                                    Label {
                                        text: optionRow.label
                                        color: Theme.colors.onSurfaceVariant
                                        font.family: Theme.fontFamily
                                        font.pixelSize: 12 * Theme.textScale
                                    }
                                    RowLayout {
                                        width: parent.width
                                        spacing: 4
                                        TextField {
                                            id: optionField
                                            objectName: optionRow.fieldKey
                                            Layout.fillWidth: true
                                            enabled: !page.model.sending // qmllint disable unqualified
                                            placeholderText: optionRow.label
                                            text: optionRow.text
                                            font.family: Theme.fontFamily
                                            font.pixelSize: 15 * Theme.textScale
                                            color: Theme.colors.onSurface
                                            Accessible.name: optionRow.label
                                            background: Rectangle {
                                                implicitHeight: 44
                                                radius: 8
                                                color: Theme.colors.surfaceContainerHighest
                                                border.width: optionField.activeFocus ? 2 : 1
                                                border.color: optionRow.error !== "" ? Theme.colors.error
                                                              : optionField.activeFocus ? Theme.colors.primary
                                                                                        : Theme.colors.outline
                                            }
                                            onTextEdited: {
                                                const kept = page.model.editOption(optionRow.rowKey, text) // qmllint disable unqualified
                                                if (kept !== text)
                                                    text = kept
                                            }
                                            onAccepted: {
                                                if (optionRow.index === optionRows.count - 1) // qmllint disable unqualified
                                                    page.forceActiveFocus() // qmllint disable unqualified
                                                else
                                                    nextItemInFocusChain().forceActiveFocus()
                                            }
                                        }
                                        ToolButton {
                                            objectName: "poll-remove-option-" + optionRow.index
                                            visible: page.model.canRemoveOptions // qmllint disable unqualified
                                            enabled: !page.model.sending // qmllint disable unqualified
                                            ToolTip.visible: hovered
                                            ToolTip.text: optionRow.removeTooltip
                                            Accessible.name: optionRow.removeTooltip
                                            contentItem: TrivaloIcon {
                                                kind: TrivaloIcon.Close
                                                size: 20
                                                color: Theme.colors.onSurfaceVariant
                                            }
                                            onClicked: page.model.removeOption(optionRow.rowKey) // qmllint disable unqualified
                                        }
                                    }
                                    Label {
                                        objectName: "poll-option-error-" + optionRow.index
                                        visible: optionRow.error !== ""
                                        text: optionRow.error
                                        color: Theme.colors.error
                                        font.family: Theme.fontFamily
                                        font.pixelSize: 12 * Theme.textScale
                                    }
                                }
                            }
                        }
                        Item {
                            width: 1
                            height: 8
                        }
                        Button {
                            objectName: "poll-add-option"
                            visible: page.model.canAddOption
                            enabled: !page.model.sending
                            flat: true
                            palette.windowText: Theme.colors.primary
                            contentItem: Row {
                                spacing: 6
                                Label {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "+"
                                    color: Theme.colors.primary
                                    font.pixelSize: 20 * Theme.textScale
                                }
                                Label {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: qsTr("Adicionar opção")
                                    color: Theme.colors.primary
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 14 * Theme.textScale
                                    font.weight: Font.Medium
                                }
                            }
                            Accessible.name: qsTr("Adicionar opção")
                            onClicked: page.model.addOption()
                        }
                    }
                }

                Column {
                    id: sendArea
                    x: 16
                    width: body.width - 32
                    spacing: 8
                    bottomPadding: 16
                    topPadding: 8

                    Label {
                        objectName: "poll-send-error"
                        visible: page.model.error !== ""
                        width: parent.width
                        text: page.model.error
                        wrapMode: Text.Wrap
                        color: Theme.colors.error
                        font.family: Theme.fontFamily
                        font.pixelSize: 13 * Theme.textScale
                        Accessible.role: Accessible.AlertMessage
                        Accessible.name: text
                    }
                    Button {
                        id: send
                        objectName: "poll-send"
                        width: parent.width
                        height: 48
                        enabled: !page.model.sending
                        Accessible.name: page.model.sending ? qsTr("Enviando…") : qsTr("Enviar enquete")
                        background: Rectangle {
                            radius: 24
                            color: page.model.sending ? Theme.colors.surfaceContainerHighest : Theme.colors.primary
                        }
                        contentItem: Item {
                            implicitWidth: 200
                            implicitHeight: 24
                            Row {
                                anchors.centerIn: parent
                                spacing: 8
                                Item {
                                    width: 18
                                    height: 18
                                    anchors.verticalCenter: parent.verticalCenter
                                    TrivaloIcon {
                                        anchors.centerIn: parent
                                        visible: !page.model.sending
                                        kind: TrivaloIcon.Send
                                        size: 18
                                        color: Theme.colors.onPrimary
                                    }
                                    AvatarProgressRing {
                                        objectName: "poll-send-progress"
                                        anchors.fill: parent
                                        visible: page.model.sending
                                        strokeWidth: 2
                                        color: Theme.colors.primary
                                        RotationAnimator on rotation {
                                            from: 0
                                            to: 360
                                            duration: 1000
                                            loops: Animation.Infinite
                                            running: page.model.sending
                                        }
                                    }
                                }
                                Label {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: page.model.sending ? qsTr("Enviando…") : qsTr("Enviar enquete")
                                    color: page.model.sending ? Theme.colors.onSurfaceVariant : Theme.colors.onPrimary
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 15 * Theme.textScale
                                    font.weight: Font.DemiBold
                                }
                            }
                        }
                        onClicked: page.model.submit()
                    }
                }
            }
        }
    }
}
