import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Conversations

// The composer's emoji button: opens the emoji sheet and puts the chosen emoji into `editor` at
// the place the caret had, then hands the composer the new text through `textEdited`.
ToolButton {
    id: button

    // The composer's field; the button does nothing without one.
    property TextEdit editor: null
    // Whether the field takes the focus after an insertion.
    property bool focusesEditor: true
    // False while the page holding the composer is not the navigator's current route.
    property bool onCurrentRoute: true
    // The field the open sheet was opened for: a choice only lands in that same field.
    property TextEdit openedFor: null

    signal textEdited(string text)

    objectName: "chat-emoji-picker"
    implicitWidth: 48
    implicitHeight: 48
    ToolTip.visible: hovered
    ToolTip.text: qsTr("Inserir emoji")
    Accessible.name: qsTr("Inserir emoji")

    background: Rectangle {
        radius: width / 2
        color: Theme.colors.onSurface
        opacity: button.down ? 0.12 : button.hovered ? 0.08 : 0
    }
    contentItem: ChatVisualGlyph {
        kind: ChatVisualGlyph.Smile
        implicitWidth: 24
        implicitHeight: 24
        color: button.enabled ? Theme.colors.onSurfaceVariant : Theme.colors.outline
    }

    onClicked: {
        if (editor === null)
            return
        openedFor = editor
        insertion.remember(editor.text, editor.selectionStart, editor.selectionEnd)
        sheet.open()
    }

    // The choice lands only while this button is still shown on the current page, enabled and
    // bound to the field it opened for: the composer may have gone, been disabled or swapped its
    // field meanwhile.
    function insertChosen(emoji: string) {
        const field = openedFor
        openedFor = null
        if (field === null || field !== editor || !enabled || !visible || !onCurrentRoute)
            return
        const edit = insertion.insert(emoji, field.text, field.selectionStart, field.selectionEnd)
        field.text = edit.text
        field.cursorPosition = edit.caret
        textEdited(edit.text)
        if (focusesEditor)
            field.forceActiveFocus()
    }

    ChatEmojiInsertion {
        id: insertion
    }
    ChatEmojiSheet {
        id: sheet
        onChosen: emoji => button.insertChosen(emoji)
    }
}
