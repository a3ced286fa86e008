#pragma once

#include "core/session/auth_state.h"
#include "features/conversations/domain/chat_map_point.h"
#include "features/conversations/domain/chat_message.h"
#include "features/conversations/domain/conversation.h"
#include "features/conversations/presentation/chat/structured/poll_editor_page.h"
#include "features/conversations/presentation/chat/visuals/chat_attachment_action.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace trivalo::conversations {

namespace structured_texts {
inline const QString conversationUnavailable = QStringLiteral("Conversa indisponível");
inline const QString historyUnavailable = QStringLiteral("Histórico indisponível");
inline const QString sendPending = QStringLiteral("Envio pendente");
}  // namespace structured_texts

// What a structured message captured when its composing page opened: everything it sends is
// refused once the chat has moved on from this.
struct ChatStructuredContext {
    QString conversationId;
    QPointer<QObject> controller;
    std::optional<auth::AuthenticatedSessionIdentity> identity;
};

// What the location editor gets: the conversation, the still-current test, the send of a point
// (with the editor's client id, kept across its retries) and the live share's hand-over.
struct ChatLocationEditorInput {
    QString conversationTitle;
    QString conversationId;
    std::function<bool()> isCurrent;
    std::function<QCoro::Task<void>(ChatMapPoint point, QString clientId)> sendPoint;
    std::function<void(ChatMessage message)> liveShare;
};

// What the contact share page gets: the conversation and the still-current test. It shares the
// card itself and answers true when it did.
struct ChatContactShareInput {
    Conversation conversation;
    std::function<bool()> isCurrent;
};

// The chat's polls, contact cards and points: opens the page that composes one and hands it the
// operations that send into this conversation, each refused once the chat is no longer the one it
// was opened from (another conversation, controller or session, a reply or edit chosen, a send
// running, the connection or the group lost). One composing page at a time: the page's
// `uploading` mark is held while it is open.
class ChatStructuredMessages : public QObject {
    Q_OBJECT

public:
    struct Host {
        template <class F>
        using Fn = std::function<F>;
        Fn<bool()> uploading;
        Fn<void(bool)> setUploading;
        // Whether the chat's route is the current one (none: counts as current).
        Fn<bool()> routeIsCurrent;
        // The context as the chat stands now, and whether a captured one still holds.
        Fn<ChatStructuredContext()> capture;
        Fn<bool(const ChatStructuredContext&)> isCurrent;
        Fn<void()> releaseComposerFocus;
        Fn<void(bool animate)> scrollToLatest;
        Fn<Conversation()> conversation;

        // The composing pages, each completing once it has closed; a missing one leaves its entry off.
        Fn<QCoro::Task<void>(PollEditorSubmit submit)> openPollEditor;
        Fn<QCoro::Task<bool>(ChatContactShareInput input)> openContactShare;
        Fn<QCoro::Task<void>(ChatLocationEditorInput input)> openLocationEditor;

        // The controller's poll creation.
        Fn<QCoro::Task<void>(QObject* controller, QString clientId, QStringList options, QString question)> createPoll;
        // Points: through the outbox while the local history is in use, else straight to the
        // controller (false: not accepted).
        Fn<bool()> historyInUse;
        // The outbox view is ready, the draft scope current and the outbox's owner the signed-in one.
        Fn<bool()> outboxReady;
        Fn<QCoro::Task<ChatMessage>(QString conversationId, QString text)> enqueue;
        Fn<QCoro::Task<bool>(QObject* controller, QString clientId, QString text, QString senderId)> sendDirect;
        Fn<std::optional<QString>(QObject* controller)> controllerUserId;
        Fn<void(QObject* controller, const ChatMessage& message)> received;
    };

    explicit ChatStructuredMessages(Host host, QObject* parent = nullptr);

    // Whether the composing page of `action` exists at all.
    bool offers(ChatAttachmentAction action) const;
    // Opens the composing page of `action` and completes when it has closed; nothing happens while
    // another one is open, when the chat is not in a state to send, or when its route is covered.
    QCoro::Task<void> create(ChatAttachmentAction action);

    // The operations handed to the composing pages, bound to `context`.
    QCoro::Task<void> submitPoll(ChatStructuredContext context, QString question, QStringList options, QString clientId);
    QCoro::Task<void> sendPoint(ChatStructuredContext context, ChatMapPoint point, QString clientId);
    void liveShare(const ChatStructuredContext& context, const ChatMessage& message);

private:
    using Self = QPointer<ChatStructuredMessages>;
    static QCoro::Task<void> runPollEditor(Self self, ChatStructuredContext context);
    static QCoro::Task<void> runContactShare(Self self, ChatStructuredContext context);
    static QCoro::Task<void> runLocationEditor(Self self, ChatStructuredContext context);
    bool current(const ChatStructuredContext& context) const;

    Host _host;
};

}  // namespace trivalo::conversations
