#pragma once

#include "core/network/api_client.h"
#include "core/network/secondary_http_client.h"
#include "core/session/session_guard.h"
#include "features/conversations/data/conversations_data_source.h"
#include "features/conversations/data/messages_data_source.h"
#include "features/conversations/domain/conversation.h"
#include "features/conversations/domain/conversation_summary.h"
#include "features/conversations/domain/message_poll.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace trivalo::conversations {

namespace repository_texts {
inline const QString inactiveConversation = QStringLiteral("Inactive conversation.");
inline const QString missingPersonalChoice = QStringLiteral("Missing personal poll choice.");
inline const QString invalidPollMessage = QStringLiteral("Invalid poll message.");
inline const QString invalidPollConfirmation = QStringLiteral("Invalid poll confirmation.");
inline const QString contactSharingNeedsConnection = QStringLiteral("Contact sharing requires an active connection.");
inline const QString contactConfirmationUnavailable = QStringLiteral("Contact confirmation unavailable.");
inline const QString invalidContactConfirmation = QStringLiteral("Invalid contact confirmation.");
}  // namespace repository_texts

// The one way from controllers and pages to the server's conversations and messages. It hides
// which pair of sources serves the running configuration: with the API services, the REST sources
// over the session's client, whose errors pass through unchanged; otherwise the local sources over
// the secondary client. User search always goes through the secondary client; polls and contact
// cards use the session's client directly.
//
// It belongs to one signed-in session: once that session has ended, no result reaches a caller
// (the session-ended ApiException instead). Operations hold no state between calls, so a call in
// flight stays valid after the repository itself is released.
class ConversationRepository {
public:
    // `apiClient` given exactly in API mode; the sources are built to match.
    ConversationRepository(std::shared_ptr<network::SecondaryHttpClient> secondaryClient,
                           std::shared_ptr<network::ApiClient> apiClient,
                           auth::SessionGuard guard);
    // With sources of the caller's choice (tests).
    ConversationRepository(std::shared_ptr<network::SecondaryHttpClient> secondaryClient,
                           std::shared_ptr<network::ApiClient> apiClient,
                           std::shared_ptr<ConversationsDataSource> conversations,
                           std::shared_ptr<MessagesDataSource> messages,
                           auth::SessionGuard guard);

    bool usesApiServices() const { return _apiClient != nullptr; }

    QCoro::Task<QList<Conversation>> list();
    QCoro::Task<QList<ConversationSummary>> listSummaries();
    QCoro::Task<QList<ConversationSummary>> listSummariesForScope(ConversationListScope scope);
    QCoro::Task<QList<Conversation>> listForInitialRecovery(network::IsCurrent isCurrent);
    QCoro::Task<QList<ConversationSummary>> listSummariesForDisplay(network::IsCurrent isCurrent);
    QCoro::Task<std::optional<ConversationSummary>> findForScope(QString conversationId, ConversationListScope scope);
    QCoro::Task<Conversation> createDirect(QString recipientId);

    // Always a page of at most 30.
    QCoro::Task<MessagePage> messagesPage(QString conversationId, std::optional<QString> before = std::nullopt);
    QCoro::Task<ChatMessage> sendText(QString clientId,
                                      QString content,
                                      QString conversationId,
                                      OutgoingMessageParts parts = {});
    QCoro::Task<ChatMessage> editText(QString content, QString messageId);
    QCoro::Task<ChatMessage> deleteMessage(network::IsCurrent isCurrent, QString messageId);
    QCoro::Task<ChatMessage> addReaction(QString emoji, QString messageId);
    QCoro::Task<ChatMessage> removeReaction(QString messageId);

    // The server's matches in its order; the query goes out as given, even empty.
    QCoro::Task<QList<Contact>> search(QString query);

    // The poll with the user's own choice; an answer that does not state that choice (the key
    // "myOptionId", null when the user has not voted) fails.
    QCoro::Task<MessagePoll> readPoll(QString messageId);
    // `isCurrent` answers whether the conversation that asked is still the active one.
    QCoro::Task<MessagePoll> votePoll(network::IsCurrent isCurrent, QString messageId, QString optionId);
    // Question and options are sent trimmed; the answer must be this conversation's poll message
    // with this client id.
    QCoro::Task<ChatMessage> createPoll(QString clientId,
                                        QString conversationId,
                                        network::IsCurrent isCurrent,
                                        QStringList options,
                                        QString question);
    // Needs the API services. The answer counts only while `isCurrent` still holds when it arrives,
    // and must be this conversation's card of this user with this client id.
    QCoro::Task<ChatMessage> shareContact(QString clientId,
                                          QString conversationId,
                                          network::IsCurrent isCurrent,
                                          QString userId);

private:
    std::shared_ptr<network::SecondaryHttpClient> _secondaryClient;
    std::shared_ptr<network::ApiClient> _apiClient;
    std::shared_ptr<ConversationsDataSource> _conversations;
    std::shared_ptr<MessagesDataSource> _messages;
    auth::SessionGuard _guard;
};

}  // namespace trivalo::conversations
