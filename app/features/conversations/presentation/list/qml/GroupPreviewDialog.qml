import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// The preview of a group over the list page, centred over the item it is declared in. Open while
// the model asks; every way of closing it answers the model once. While the model has nothing to
// show (the session or the configuration moved on, the group left the list) only the dimmed
// barrier remains, and a tap on it closes the preview.
Popup {
    id: preview
    objectName: "group-preview-dialog"
    required property GroupPreviewDialogModel model

    anchors.centerIn: parent
    // Taken from the screen, never from the popup's own geometry, which its content drives.
    readonly property real dialogWidth: parent ? Math.min(420, parent.width - 32) : 420
    readonly property real maxHeight: parent ? parent.height * 0.82 : 600
    width: preview.model.empty ? 0 : preview.dialogWidth
    height: preview.model.empty ? 0 : Math.min(preview.maxHeight, body.implicitHeight + 2 * preview.padding)
    padding: 0
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: preview.model.dismiss()
    // Followed rather than bound: closing the popup itself would break a binding of `visible`.
    function follow() {
        if (preview.model.open)
            preview.open()
        else
            preview.close()
    }
    Component.onCompleted: preview.follow()

    // One line of the group preview: a leading glyph and its text. A destructive entry that is
    // enabled is drawn in the error colour; a disabled one is greyed and cannot be chosen.
    component Entry: ItemDelegate {
        id: entry
        required property string value
        // A ConversationGlyph kind; without one (-1) the entry leads with the app's trash icon.
        property int glyph: -1
        property bool destructive: false

        signal chosen(string value)

        objectName: "group-preview-" + entry.value
        Layout.fillWidth: true
        leftPadding: 16
        rightPadding: 16
        topPadding: 10
        bottomPadding: 10
        font.family: Theme.fontFamily
        font.pixelSize: 15 * Theme.textScale
        Accessible.name: entry.text

        readonly property color tint: !entry.enabled ? Theme.colors.onSurfaceVariant
                                                     : entry.destructive ? Theme.colors.error : Theme.colors.onSurface

        background: Rectangle {
            color: entry.down ? Theme.colors.surfaceContainerHighest
                              : entry.hovered ? Theme.colors.surfaceContainer : "transparent"
        }
        contentItem: RowLayout {
            spacing: 16
            opacity: entry.enabled ? 1 : 0.38
            Item {
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                TrivaloIcon {
                    anchors.centerIn: parent
                    visible: entry.glyph < 0
                    kind: TrivaloIcon.Trash
                    size: 22
                    color: entry.tint
                }
                ConversationGlyph {
                    anchors.fill: parent
                    visible: entry.glyph >= 0
                    // Hidden without a kind, but its kind must still be one of the enumeration's.
                    kind: entry.glyph >= 0 ? entry.glyph : ConversationGlyph.Pin
                    outlined: true
                    color: entry.tint
                }
            }
            Text {
                Layout.fillWidth: true
                text: entry.text
                font: entry.font
                color: entry.tint
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
            }
        }
        onClicked: entry.chosen(entry.value)
    }

    Connections {
        target: preview.model
        function onOpenChanged() { preview.follow() }
    }

    background: Rectangle {
        visible: !preview.model.empty
        radius: 16
        color: Theme.colors.surfaceContainerHigh
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        visible: !preview.model.empty
        clip: true
        contentWidth: width
        contentHeight: body.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: scroller.contentHeight > scroller.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

        ColumnLayout {
            id: body
            width: scroller.width
            spacing: 0

            RowLayout {
                objectName: "group-preview-header"
                Layout.fillWidth: true
                Layout.margins: 16
                Layout.bottomMargin: 12
                spacing: 12

                Rectangle {
                    objectName: "group-preview-initials"
                    Layout.preferredWidth: 44
                    Layout.preferredHeight: 44
                    radius: 22
                    color: Theme.colors.primaryContainer
                    Accessible.ignored: true
                    Text {
                        anchors.centerIn: parent
                        text: preview.model.initials
                        color: Theme.colors.onPrimaryContainer
                        font.family: Theme.fontFamily
                        font.pixelSize: 16 * Theme.textScale
                        font.weight: Font.DemiBold
                    }
                }
                Label {
                    objectName: "group-preview-name"
                    Layout.fillWidth: true
                    text: preview.model.name
                    elide: Text.ElideRight
                    maximumLineCount: 2
                    wrapMode: Text.WordWrap
                    color: Theme.colors.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 16 * Theme.textScale
                    font.weight: Font.DemiBold
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                ToolButton {
                    id: closeButton
                    objectName: "group-preview-close"
                    Layout.preferredWidth: 40
                    Layout.preferredHeight: 40
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Fechar prévia")
                    Accessible.name: qsTr("Fechar prévia")
                    contentItem: TrivaloIcon { kind: TrivaloIcon.Close; size: 22; color: Theme.colors.onSurfaceVariant }
                    background: Rectangle {
                        radius: 20
                        color: closeButton.down || closeButton.hovered ? Theme.colors.surfaceContainerHighest : "transparent"
                    }
                    onClicked: preview.model.dismiss()
                }
            }

            Label {
                objectName: "group-preview-no-message"
                visible: !preview.model.hasMessage
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.bottomMargin: 12
                text: qsTr("Nenhuma mensagem disponível na prévia.")
                wrapMode: Text.WordWrap
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 14 * Theme.textScale
            }

            Rectangle {
                objectName: "group-preview-message"
                visible: preview.model.hasMessage
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.bottomMargin: 12
                implicitHeight: message.implicitHeight + 24
                radius: 12
                color: Theme.colors.surfaceContainerHighest
                ColumnLayout {
                    id: message
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 6
                    Label {
                        objectName: "group-preview-text"
                        Layout.fillWidth: true
                        text: preview.model.previewText
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 8
                        elide: Text.ElideRight
                        color: Theme.colors.onSurface
                        font.family: Theme.fontFamily
                        font.pixelSize: 14 * Theme.textScale
                    }
                    Label {
                        objectName: "group-preview-time"
                        Layout.fillWidth: true
                        text: preview.model.timeText
                        color: Theme.colors.onSurfaceVariant
                        font.family: Theme.fontFamily
                        font.pixelSize: 12 * Theme.textScale
                    }
                }
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: Theme.colors.outlineVariant
            }

            Entry {
                value: "pin"
                glyph: ConversationGlyph.Pin
                text: preview.model.pinLabel
                onChosen: (value) => preview.model.choose(value)
            }
            Entry {
                value: "mute"
                glyph: ConversationGlyph.Muted
                text: preview.model.muteLabel
                onChosen: (value) => preview.model.choose(value)
            }
            Entry {
                value: "archive"
                glyph: ConversationGlyph.Archive
                text: preview.model.archiveLabel
                onChosen: (value) => preview.model.choose(value)
            }
            Entry {
                value: "favorite"
                glyph: ConversationGlyph.Star
                text: preview.model.favoriteLabel
                onChosen: (value) => preview.model.choose(value)
            }
            Entry {
                value: "select"
                glyph: ConversationGlyph.Select
                text: qsTr("Selecionar conversa")
                onChosen: (value) => preview.model.choose(value)
            }
            Entry {
                value: "clear"
                text: qsTr("Limpar conversa")
                destructive: true
                enabled: preview.model.clearEnabled
                onChosen: (value) => preview.model.choose(value)
            }
            Entry {
                value: "leave"
                glyph: ConversationGlyph.Leave
                text: qsTr("Sair do grupo…")
                destructive: true
                Layout.bottomMargin: 8
                onChosen: (value) => preview.model.choose(value)
            }
        }
    }
}
