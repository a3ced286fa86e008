#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace trivalo::conversations {

// A composer text after an emoji went in: the new text and where the caret goes (collapsed).
struct ChatEmojiEdit {
    Q_GADGET
    QML_VALUE_TYPE(chatEmojiEdit)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(int caret MEMBER caret)

public:
    QString text;
    int caret = 0;

    friend bool operator==(const ChatEmojiEdit&, const ChatEmojiEdit&) = default;
};

// A text and a selection of a field (positions in UTF-16 units; start may lie after end).
struct ChatTextSelection {
    QString text;
    int start = -1;
    int end = -1;
};

// Puts `emoji` into the field's current text. The place is the selection taken when the sheet
// opened while the text is still what it was then (a sheet takes the focus, and some fields drop
// their selection with it), else the current one; a selection outside the text appends the emoji.
// The emoji replaces the selected range and the caret lands right after it.
ChatEmojiEdit insertChatEmoji(const QString& emoji, const ChatTextSelection& remembered,
                              const ChatTextSelection& current);

// The emoji button's memory between its tap and the sheet's answer (QML `ChatEmojiInsertion`).
class ChatEmojiInsertion : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    using QObject::QObject;

    // The field as the tap found it.
    Q_INVOKABLE void remember(const QString& text, int selectionStart, int selectionEnd);
    // The field's text with `emoji` in place (see insertChatEmoji).
    Q_INVOKABLE trivalo::conversations::ChatEmojiEdit insert(const QString& emoji, const QString& text,
                                                            int selectionStart, int selectionEnd) const;

private:
    ChatTextSelection _remembered;
};

}  // namespace trivalo::conversations
