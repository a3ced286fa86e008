#pragma once

#include "core/config/app_environment.h"
#include "core/session/auth_state.h"
#include "features/conversations/domain/chat_message.h"
#include "features/conversations/domain/conversation.h"
#include "features/conversations/domain/message_reply.h"
#include "features/conversations/presentation/chat/selection/forward_destinations_model.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::conversations {

// What the chat's selection bar does with the selected messages: copy their texts, or forward
// them to conversations chosen in the destination sheet. The forward is bound to what was in
// force when it began (the page's controller, the session identity and the configuration) and
// sends one message at a time, destinations in the order chosen and messages oldest first,
// looking again before each one: a forward that is no longer current stops where it is, and a
// message that stopped being forwardable is skipped.
class MessageSelectionActions : public QObject {
    Q_OBJECT

public:
    struct Sources {
        template <class F>
        using Fn = std::function<F>;
        // The page's selected messages as they stand now, oldest first.
        Fn<QList<ChatMessage>()> selectedMessages;
        Fn<void()> cancelSelection;
        Fn<bool(const ChatMessage& message)> forwardable;
        Fn<void(const QString& text)> setClipboardText;
        // The text of a message's local attachment, when it has one.
        Fn<std::optional<QString>(const ChatMessage& message)> localCopyText;
        // The open conversation and the conversation list now (empty while it loads).
        Fn<Conversation()> openConversation;
        Fn<QList<Conversation>()> listedConversations;
        // The page's controller now, and the controller of a destination.
        Fn<QObject*()> controller;
        Fn<QObject*(const Conversation& destination)> controllerFor;
        Fn<QCoro::Task<bool>(QObject* controller, QStringList attachmentIds, QString clientId, QString text,
                             MessageForwardReference forwardedFrom)>
            sendForwarded;
        Fn<bool()> apiMode;
        Fn<std::optional<auth::AuthenticatedSessionIdentity>()> sessionIdentity;
        Fn<config::AppEnvironment()> environment;
        Fn<QString()> newClientId;
        Fn<void(const QString& text)> showNotice;
    };

    explicit MessageSelectionActions(Sources sources, QObject* parent = nullptr);
    ~MessageSelectionActions() override;

    ForwardDestinationsModel* destinations() const { return _destinations.get(); }
    bool forwarding() const { return _forwarding; }

    // "Copiar": the selected texts to the clipboard, then selection mode ends.
    void copySelectedMessages();
    // "Encaminhar": asks for the destinations and forwards. One forward at a time per page.
    QCoro::Task<void> chooseForwardDestinations();

    // The session identity changed: a forward under way stops before its next message.
    void sessionChanged();
    void dispose();

private:
    using Self = QPointer<MessageSelectionActions>;
    struct Context {
        QPointer<QObject> controller;
        std::optional<auth::AuthenticatedSessionIdentity> identity;
        config::AppEnvironment environment;
        std::uint64_t generation = 0;
    };

    bool current(const Context& context) const;
    static QCoro::Task<void> run(Self self);

    Sources _src;
    std::unique_ptr<ForwardDestinationsModel> _destinations;
    bool _forwarding = false;
    bool _disposed = false;
    std::uint64_t _generation = 0;
};

}  // namespace trivalo::conversations
