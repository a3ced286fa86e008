#pragma once

#include "features/conversations/domain/conversation.h"

#include <QString>

#include <functional>
#include <optional>

namespace trivalo::conversations {

// What the opener of a chat gives it; fixed for the life of one page state (another conversation
// id goes through ChatPageModel::setParameters, which drops what must not carry over).
struct ChatPageParameters {
    Conversation conversation;
    // Offered in the suggestion tile; applying it appends it to the composer text.
    QString suggestedText;
    // The tile offers choosing a photo to review instead of a text.
    bool suggestPhotoReview = false;
    // "pt", "en" or "es": the language of the suggestion tile's texts.
    QString assistantLanguageCode = QStringLiteral("pt");
    // Given by the contact-link host: the header menu offers "Adicionar aos contatos".
    std::function<void()> onAddToContacts;
    // The contact-link state: saved (true) or still being added (false).
    std::optional<bool> contactSaved;
    // Shown in the header instead of `conversation` (the retained view passes the list's copy).
    std::optional<Conversation> displayConversation;
    // The close action of the home's pane: with it the header has a back button, and every step
    // that leaves the chat calls it instead of popping routes.
    std::function<void()> onClose;
    // The retained rendering of the conversation is available to show while the server messages
    // load, and instead of an empty list when the last load failed.
    bool historyTimeline = false;
};

}  // namespace trivalo::conversations
