import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Contacts

// The privacy picker: search, the count of chosen people, the loaded contacts with a box each,
// and the apply button, in a column at most 600 wide. Layout and bindings only.
Control {
    id: page
    objectName: "privacy-contact-picker"
    required property PrivacyContactPickerModel model

    palette.window: Theme.colors.surface
    palette.windowText: Theme.colors.onSurface
    palette.text: Theme.colors.onSurface
    palette.buttonText: Theme.colors.onSurface
    palette.base: Theme.colors.surface
    palette.highlight: Theme.colors.primary
    palette.highlightedText: Theme.colors.onPrimary

    background: Rectangle { color: Theme.colors.surface }

    Component.onCompleted: page.model.shown()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ContactAppBar {
            Layout.fillWidth: true
            title: qsTr(page.model.title)
            onBack: page.model.back()
        }

        Item {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: true

            Label {
                objectName: "privacy-picker-session-ended"
                visible: page.model.sessionEnded
                anchors.centerIn: parent
                text: qsTr("Sessão encerrada.")
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 16 * Theme.textScale
            }

            ColumnLayout {
                visible: !page.model.sessionEnded
                width: Math.min(600, body.width)
                height: body.height
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8

                TextField {
                    id: search
                    objectName: "privacy-picker-search"
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    leftPadding: 44
                    placeholderText: qsTr("Buscar contatos")
                    placeholderTextColor: Theme.colors.onSurfaceVariant
                    color: Theme.colors.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 16 * Theme.textScale
                    Accessible.name: qsTr("Buscar contatos")
                    onTextChanged: page.model.setQuery(text)
                    background: Rectangle {
                        implicitHeight: 48
                        radius: 24
                        color: Theme.fieldFill
                        border.width: search.activeFocus ? 2 : 1
                        border.color: search.activeFocus ? Theme.colors.primary : Theme.colors.outline
                        TrivaloIcon {
                            x: 14
                            anchors.verticalCenter: parent.verticalCenter
                            kind: TrivaloIcon.Search
                            size: 20
                            color: Theme.colors.onSurfaceVariant
                        }
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 8
                    Label {
                        objectName: "privacy-picker-count"
                        Layout.fillWidth: true
                        text: page.model.selectedCount === 1 ? qsTr("1 selecionado")
                                                             : page.model.selectedCount + qsTr(" selecionados")
                        color: Theme.colors.onSurface
                        font.family: Theme.fontFamily
                        font.pixelSize: 14 * Theme.textScale
                        font.weight: Font.Medium
                    }
                    ContactActionButton {
                        objectName: "privacy-picker-clear"
                        enabled: page.model.selectedCount > 0
                        tone: "text"
                        text: qsTr("Limpar")
                        onClicked: page.model.clear()
                    }
                }

                ProgressBar {
                    objectName: "privacy-picker-progress"
                    visible: page.model.loading
                    Layout.fillWidth: true
                    indeterminate: true
                    palette.dark: Theme.colors.primary
                    palette.midlight: Theme.colors.surfaceContainerHighest
                }

                Button {
                    id: retryButton
                    objectName: "privacy-picker-retry"
                    visible: page.model.failed
                    flat: true
                    Layout.fillWidth: true
                    Layout.leftMargin: 8
                    Layout.rightMargin: 8
                    text: qsTr("Não foi possível carregar todos os contatos. Tentar novamente")
                    Accessible.name: text
                    onClicked: page.model.retry()
                    contentItem: RowLayout {
                        spacing: 8
                        TrivaloIcon {
                            kind: TrivaloIcon.Refresh
                            size: 20
                            color: Theme.colors.primary
                        }
                        Label {
                            Layout.fillWidth: true
                            text: retryButton.text
                            wrapMode: Text.Wrap
                            color: Theme.colors.primary
                            font.family: Theme.fontFamily
                            font.pixelSize: 14 * Theme.textScale
                            font.weight: Font.Medium
                        }
                    }
                    background: Item { implicitHeight: 40 }
                }

                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    ListView {
                        id: list
                        objectName: "privacy-picker-list"
                        anchors.fill: parent
                        clip: true
                        model: page.model.contacts
                        delegate: Item {
                            id: row
                            required property string contactId
                            required property string name
                            required property bool chosen
                            objectName: "privacy-picker-row-" + row.contactId
                            width: ListView.view.width
                            implicitHeight: 52

                            CheckBox {
                                id: box
                                objectName: "privacy-picker-box-" + row.contactId
                                x: 12
                                anchors.verticalCenter: parent.verticalCenter
                                checked: row.chosen
                                Accessible.name: row.name
                                indicator: Rectangle {
                                    x: box.leftPadding
                                    y: (box.height - height) / 2
                                    implicitWidth: 20
                                    implicitHeight: 20
                                    radius: 4
                                    color: box.checked ? Theme.colors.primary : "transparent"
                                    border.width: box.checked ? 0 : 2
                                    border.color: Theme.colors.outline
                                    TrivaloIcon {
                                        anchors.centerIn: parent
                                        visible: box.checked
                                        kind: TrivaloIcon.Check
                                        size: 16
                                        color: Theme.colors.onPrimary
                                    }
                                }
                                onToggled: {
                                    page.model.select(row.contactId, box.checked) // qmllint disable unqualified
                                    // The model may refuse: the box shows what it holds.
                                    box.checked = Qt.binding(() => row.chosen)
                                }
                            }
                            Label {
                                x: box.x + box.width + 8
                                width: Math.max(1, row.width - x - 16)
                                anchors.verticalCenter: parent.verticalCenter
                                text: row.name
                                elide: Text.ElideRight
                                color: Theme.colors.onSurface
                                font.family: Theme.fontFamily
                                font.pixelSize: 16 * Theme.textScale
                            }
                        }
                    }

                    Label {
                        objectName: "privacy-picker-empty"
                        visible: page.model.showsNoMatch
                        anchors.centerIn: parent
                        text: qsTr("Nenhum contato encontrado.")
                        color: Theme.colors.onSurfaceVariant
                        font.family: Theme.fontFamily
                        font.pixelSize: 16 * Theme.textScale
                    }
                }

                ContactActionButton {
                    objectName: "privacy-picker-apply"
                    enabled: page.model.canApply
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.bottomMargin: 16
                    text: qsTr("Aplicar seleção")
                    onClicked: page.model.apply()
                }
            }
        }
    }
}
