#pragma once

#include <QString>

#include <optional>

namespace trivalo::conversations {

class ChatMessage;

// The two names a message goes by in the open chat. The chat identity (the client id, else the
// server id) survives the server's confirmation of a message sent from here, so follow-latest
// bookkeeping, row keys and jump targets do not lose the message when its id arrives. The search
// identity tells apart messages of different senders that reuse a client id, and keys what must
// stay attached to one exact copy: selection, highlight, search results.

// The client id when it is not empty, else the server id.
QString chatMessageIdentity(const ChatMessage& message);

// "server:" and the server id when there is one, else inChatSearchClientIdentity.
QString inChatSearchIdentity(const ChatMessage& message);

// "client:", the sender id's length in decimal, ":", then the sender id and the client id run
// together. The length keeps sender "u1" with client "c-9" apart from sender "u1c" with "-9".
QString inChatSearchClientIdentity(const ChatMessage& message);

// A message without a sender is one this device just made, so it is the user's; otherwise, with
// nobody signed in, nothing is own.
bool isOwnChatMessage(const ChatMessage& message, const std::optional<QString>& currentUserId);

}  // namespace trivalo::conversations
