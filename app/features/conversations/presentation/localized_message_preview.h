#pragma once

#include <QString>

#include <optional>

namespace trivalo::conversations {

class ChatMessage;

// The one-line text of a message wherever a message is summed up: the conversation list's rows
// and group preview, the chat's quotes and the retained chat. Location labels are shown in the
// interface language; any other content is shown as it was written.
struct LocalizedMessagePreview {
    // "Localização em tempo real" for a live location, "Localização" for a shared map point (read
    // from `displayedContent` when given, else from the content); none for a deleted or hidden
    // message and for everything else.
    static std::optional<QString> locationPreviewLabel(const ChatMessage& message,
                                                       const std::optional<QString>& displayedContent = std::nullopt);
    // The location label, else the content unchanged (a deleted message gives whatever its
    // content field holds).
    static QString previewIn(const ChatMessage& message);
};

}  // namespace trivalo::conversations
