#pragma once

#include "features/conversations/domain/conversation.h"

#include <QList>
#include <QString>

#include <optional>

// The small rules of the chat's title block and bar, kept apart so they read as one table each.
namespace trivalo::conversations::chat_header {

// The letters that stand in for a missing picture: the first character of each of the first two
// words of the trimmed title, in upper case; "•" when there is no word. A character outside the
// basic plane counts as one character: cutting it in half would draw a broken glyph.
QString monogram(const QString& title);

// The other person of a direct conversation: the first member with an id that is not the
// current user's. None when there is no such member.
std::optional<Contact> peerContact(const QList<Contact>& members, const std::optional<QString>& currentUserId);
std::optional<QString> directTargetUserId(const QList<Contact>& members, const std::optional<QString>& currentUserId);

// What the page knows when it names the user's own notes conversation.
struct PersonalTitleInputs {
    // The signed-in session is still the one the page was opened for.
    bool liveIsPageIdentity = false;
    // The conversation the header shows, and the one the page was given.
    Conversation displayed;
    Conversation given;
    std::optional<QString> currentUserId;
    // The signed-in profile's names, when the profile belongs to the same user and session.
    std::optional<QString> displayName;
    std::optional<QString> username;
};
// The personal conversation's title ("@" and the user name, else the display name, else the
// member's name, else "Você"); none for any other conversation, and none once another session
// took over, so a new user never sees the previous user's name.
std::optional<QString> personalTitle(const PersonalTitleInputs& inputs);

// The bar leaves room for its actions under the title on a narrow window, and when the user's
// text size would crowd a single row.
bool isCompact(double width, double textScale);
// The bar's height for the user's text size.
double toolbarHeight(double textScale);

}  // namespace trivalo::conversations::chat_header
