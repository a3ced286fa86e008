import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Auth

// The public demonstration, shown over the sign-in page. `demo` holds the fictional rooms, the
// simulated code and every text.
// Lines marked "qmllint disable unqualified" read this file's ids inside an inline component or
// delegate: Qt 6.4's qmllint cannot tell that it is made in this file's context.
Control {
    id: root
    required property PublicDemoModel demo

    objectName: "public-demo"
    // The Basic style draws flat buttons in windowText and filled ones in dark/brightText.
    palette.windowText: Theme.colors.primary
    palette.dark: Theme.colors.primary
    palette.brightText: Theme.colors.onPrimary
    palette.button: Theme.colors.surfaceContainerHigh
    palette.buttonText: Theme.colors.onSurface
    palette.mid: Theme.colors.primaryContainer
    background: Rectangle { color: Theme.colors.scaffoldBackground }
    focus: true
    Keys.onEscapePressed: root.demo.openRoom >= 0 ? root.demo.closeRoom() : root.demo.close()

    // Entry screen.
    ColumnLayout {
        anchors.fill: parent
        visible: !root.demo.entered
        spacing: 0
        ToolBar {
            Layout.fillWidth: true
            background: Rectangle { color: Theme.colors.surfaceContainer }
            RowLayout {
                anchors.fill: parent
                ToolButton { text: "✕"; onClicked: root.demo.close() }
                Label { text: qsTr("Acesso de demonstração"); color: Theme.colors.onSurface; font.pixelSize: 18 }
            }
        }
        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ColumnLayout {
                width: Math.min(480, parent.width - 48)
                x: (parent.width - width) / 2
                y: 24
                spacing: 12
                Label {
                    text: root.demo.headline
                    font.pixelSize: 26; font.bold: true
                    color: Theme.colors.onSurface
                    Accessible.role: Accessible.Heading
                }
                Label {
                    text: qsTr("Esta visita usa dados fictícios. O código é simulado e nenhum e-mail ou SMS é enviado. As mensagens desta visita desaparecem ao sair.")
                    color: Theme.colors.onSurfaceVariant
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
                TextEdit { text: root.demo.visitorEmail; readOnly: true; selectByMouse: true; color: Theme.colors.onSurface }
                TextEdit { text: root.demo.visitorPhone; readOnly: true; selectByMouse: true; color: Theme.colors.onSurface }
                TextEdit {
                    objectName: "public-demo-code-line"
                    text: root.demo.demoCodeLine; readOnly: true; selectByMouse: true
                    color: Theme.colors.primary; font.bold: true
                }
                SignInField {
                    objectName: "public-demo-code"
                    visible: root.demo.editingCode
                    label: qsTr("Código da demonstração")
                    text: root.demo.code
                    error: root.demo.codeError
                    input.maximumLength: 6
                    input.inputMethodHints: Qt.ImhDigitsOnly
                    input.validator: RegularExpressionValidator { regularExpression: /[0-9]{0,6}/ }
                    input.onTextEdited: root.demo.code = input.text
                    onAccepted: root.demo.enter()
                }
                Button {
                    objectName: "public-demo-primary"
                    Layout.fillWidth: true
                    highlighted: true
                    text: root.demo.primaryLabel
                    onClicked: root.demo.enter()
                }
                Button {
                    visible: !root.demo.editingCode
                    flat: true
                    text: qsTr("Digitar o código")
                    onClicked: root.demo.startEditingCode()
                }
            }
        }
    }

    // Inside the demo: the list of rooms or the visitor's profile.
    ColumnLayout {
        anchors.fill: parent
        visible: root.demo.entered && root.demo.openRoom < 0
        spacing: 0
        ToolBar {
            Layout.fillWidth: true
            background: Rectangle { color: Theme.colors.surfaceContainer }
            RowLayout {
                anchors.fill: parent
                ToolButton {
                    text: "✕"
                    ToolTip.text: qsTr("Sair da demonstração")
                    ToolTip.visible: hovered
                    onClicked: root.demo.close()
                }
                Label {
                    text: root.demo.tab === 1 ? qsTr("Meu perfil") : qsTr("Conversas")
                    color: Theme.colors.onSurface
                    font.pixelSize: 18
                }
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 12
            spacing: 8
            Label { text: qsTr("Demonstração local"); color: Theme.colors.primary }
            Repeater {
                objectName: "public-demo-rooms"
                model: root.demo.tab === 0 ? root.demo.rooms : null
                delegate: ItemDelegate {
                    id: room
                    required property int index
                    required property string name
                    required property string avatar
                    required property string subtitle
                    objectName: "public-demo-room-" + index
                    Layout.fillWidth: true
                    contentItem: RowLayout {
                        spacing: 12
                        Rectangle {
                            width: 40; height: 40; radius: 20
                            color: Theme.colors.primaryContainer
                            TrivaloIcon {
                                anchors.centerIn: parent
                                visible: room.avatar === "camera"
                                kind: TrivaloIcon.Camera
                                size: 22
                                color: Theme.colors.onPrimaryContainer
                            }
                            Label {
                                anchors.centerIn: parent
                                visible: room.avatar !== "camera"
                                text: room.name.charAt(0)
                                color: Theme.colors.onPrimaryContainer
                                font.bold: true
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            Label { text: room.name; color: Theme.colors.onSurface; font.bold: true }
                            Label {
                                text: room.subtitle
                                color: Theme.colors.onSurfaceVariant
                                wrapMode: Text.WordWrap; maximumLineCount: 2; elide: Text.ElideRight
                                Layout.fillWidth: true
                            }
                        }
                        Label { text: "›"; color: Theme.colors.onSurfaceVariant; font.pixelSize: 20 }
                    }
                    onClicked: root.demo.showRoom(room.index) // qmllint disable unqualified
                }
            }
            ColumnLayout {
                visible: root.demo.tab === 1
                spacing: 8
                Label { text: root.demo.visitorName; color: Theme.colors.onSurface; font.bold: true }
                Label { text: qsTr("Conta de demonstração"); color: Theme.colors.onSurfaceVariant }
                Label { text: qsTr("E-mail"); color: Theme.colors.onSurface }
                TextEdit { text: root.demo.visitorEmail; readOnly: true; selectByMouse: true; color: Theme.colors.onSurfaceVariant }
                Label { text: qsTr("Telefone fictício"); color: Theme.colors.onSurface }
                TextEdit { text: root.demo.visitorPhone; readOnly: true; selectByMouse: true; color: Theme.colors.onSurfaceVariant }
                Button { flat: true; text: qsTr("Sair da demonstração"); onClicked: root.demo.close() }
            }
            Item { Layout.fillHeight: true }
        }
        TabBar {
            Layout.fillWidth: true
            palette.window: Theme.colors.primaryContainer
            palette.dark: Theme.colors.surfaceContainer
            palette.windowText: Theme.colors.onPrimaryContainer
            palette.brightText: Theme.colors.onSurfaceVariant
            currentIndex: root.demo.tab
            TabButton { text: qsTr("Conversas"); onClicked: root.demo.tab = 0 }
            TabButton { text: qsTr("Perfil"); onClicked: root.demo.tab = 1 }
        }
    }

    // A demo conversation.
    ColumnLayout {
        anchors.fill: parent
        visible: root.demo.entered && root.demo.openRoom >= 0
        spacing: 0
        ToolBar {
            Layout.fillWidth: true
            background: Rectangle { color: Theme.colors.surfaceContainer }
            RowLayout {
                anchors.fill: parent
                ToolButton {
                    contentItem: TrivaloIcon { kind: TrivaloIcon.ArrowBack; size: 22; color: Theme.colors.onSurface }
                    onClicked: root.demo.closeRoom()
                }
                ColumnLayout {
                    spacing: 0
                    Label { text: root.demo.openRoomName; color: Theme.colors.onSurface; font.pixelSize: 18 }
                    Label { text: qsTr("Conversa de demonstração"); color: Theme.colors.onSurfaceVariant }
                }
            }
        }
        ListView {
            id: lines
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 3
            topMargin: 12; bottomMargin: 12; leftMargin: 12; rightMargin: 12
            model: root.demo.lines
            // Once the new line is laid out.
            onCountChanged: scrollToEnd.restart()

            Timer {
                id: scrollToEnd
                interval: 0
                onTriggered: lines.positionViewAtEnd()
            }
            delegate: Item {
                id: line
                required property string text
                required property bool own
                width: ListView.view.width - 24
                height: bubble.height
                Rectangle {
                    id: bubble
                    radius: 14
                    color: line.own ? Theme.colors.primaryContainer : Theme.colors.surfaceContainerHighest
                    width: Math.min(lineText.implicitWidth + 24, parent.width * 0.78)
                    height: lineText.implicitHeight + 18
                    x: line.own ? parent.width - width : 0
                    Label {
                        id: lineText
                        x: 12; y: 9
                        width: parent.width - 24
                        text: line.text
                        wrapMode: Text.WordWrap
                        color: line.own ? Theme.colors.onPrimaryContainer : Theme.colors.onSurface
                    }
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            TextArea {
                id: message
                objectName: "public-demo-message"
                Layout.fillWidth: true
                placeholderText: qsTr("Mensagem de demonstração")
                wrapMode: TextEdit.Wrap
                onTextChanged: if (length > 1000) remove(1000, length)
                Keys.onReturnPressed: event => { if (root.demo.send(text)) clear(); event.accepted = true }
            }
            ToolButton {
                contentItem: TrivaloIcon { kind: TrivaloIcon.Send; size: 22; color: Theme.colors.primary }
                ToolTip.text: qsTr("Enviar nesta demonstração")
                ToolTip.visible: hovered
                onClicked: if (root.demo.send(message.text)) message.clear()
            }
        }
    }
}
