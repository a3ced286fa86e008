import QtQuick
import Trivalo.Core
import Trivalo.Conversations

// One emoji as the chat draws every reaction and choice: the text in the bundled colour emoji
// font at `size` points, under the app's text scale. Hidden from the screen reader: what holds it
// says what it is.
Text {
    id: glyph

    required property string emoji
    property real size: 13

    text: emoji
    font.family: ChatEmoji.fontFamily
    font.pixelSize: size * Theme.textScale
    textFormat: Text.PlainText
    Accessible.ignored: true
}
