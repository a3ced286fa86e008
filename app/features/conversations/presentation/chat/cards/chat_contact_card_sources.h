#pragma once

#include "core/session/auth_state.h"
#include "features/contacts/data/contact_directory.h"
#include "features/conversations/domain/chat_message.h"
#include "features/conversations/domain/conversation.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace trivalo::conversations {

// Everything the contact cards of one chat reach outside themselves. Left empty, a source answers
// "no": no session, no message, no server, no call.
struct ChatContactCardSources {
    template <class F>
    using Fn = std::function<F>;

    Fn<std::optional<auth::AuthenticatedSessionIdentity>()> identity;
    Fn<bool()> useApiServices;
    // The message the chat shows under a chat identity now.
    Fn<std::optional<ChatMessage>(const QString& chatIdentity)> message;
    // Whether the chat's route is the navigator's top one; none counts as on top.
    Fn<bool()> routeIsCurrent;

    // The session's directory: a received card read (or, with `save`, stored among the contacts),
    // and the direct conversation with the card's person.
    Fn<QCoro::Task<contacts::SharedContactCard>(QString messageId, QString userId, bool save)> sharedContact;
    Fn<QCoro::Task<Conversation>(QString messageId, QString userId)> openSharedChat;
    // The frequent contacts read again (a save may have added one).
    Fn<void()> frequentContactsChanged;

    // The call controller: whether a voice call may start now (a controller and an idle state),
    // and the start itself, which completes when the controller's starting operation ends.
    Fn<bool()> canStartVoiceCall;
    Fn<QCoro::Task<void>(QString userId)> startVoiceCall;

    // Pushes the chat of `conversation` and completes once that page is closed.
    Fn<QCoro::Task<void>(Conversation conversation)> openChat;
    Fn<void(const QString& text)> showNotice;
};

}  // namespace trivalo::conversations
