/*
 * Wraps calls to the conversation, message, poll, contact and user endpoints so that a result is
 * handed on only while the session that asked is still current. Conversation and message calls go
 * through guarded(), which runs a lambda that calls the chosen data source. Search, polls and
 * contact cards bypass the sources: they are free coroutines that talk to a client directly and
 * repeat the same session check before the request and after the answer. The presence of the API
 * client picks the sources in the first constructor and the transport for polls. The coroutines
 * receive copies of the guard and the shared pointers, so none of them refers back to the
 * repository object.
 */
#include "features/conversations/data/conversation_repository.h"

#include "core/async/async_errors.h"
#include "features/conversations/data/conversations_local_data_source.h"
#include "features/conversations/data/conversations_remote_data_source.h"
#include "features/conversations/data/messages_local_data_source.h"
#include "features/conversations/data/messages_remote_data_source.h"

#include <functional>

namespace trivalo::conversations {

using network::ApiClient;
using network::IsCurrent;
using network::Json;
using network::SecondaryHttpClient;

namespace {

// Base of the poll paths, and itself the target when a poll or a contact card is posted.
const QString messagesPath = QStringLiteral("/api/v1/messages");
const QString usersPath = QStringLiteral("/api/v1/users");

// Selects only the error code that ensureCurrent() reports; it does not change how a request is
// sent.
enum class Access { read, write };

// What a result of an ended session becomes: the same refusal the session's own client gives.
void ensureCurrent(const auth::SessionGuard& guard, Access access) {
    // Asked afresh on each call, because the session can end during any suspension between two
    // checks.
    if (guard.isCurrent()) return;
    throw network::ApiException(network::ApiErrorKind::network, QString::fromLatin1(network::api_texts::sessionNotCurrent),
                                std::nullopt,
                                QString::fromLatin1(access == Access::read ? network::api_codes::readSuperseded
                                                                           : network::api_codes::mutationSuperseded));
}

// Nothing is started for an ended session, and nothing it answers is handed on.
template<class T>
QCoro::Task<T> guarded(auth::SessionGuard guard, Access access, std::function<QCoro::Task<T>()> start) {
    // This check has to precede start(): a QCoro task begins running as soon as it is called, so
    // checking afterwards would let the request out first.
    ensureCurrent(guard, access);
    // `start` is a by-value parameter and therefore lives in this coroutine's frame. The lambda's
    // captures, among them the data source, stay alive until the task has finished.
    QCoro::Task<T> task = start();
    // An exception from the task leaves from here unchanged; the check below is reached only with
    // a value.
    T value = co_await task;
    // For a write, this can throw although the server has already carried out the change. The
    // exception means that the result no longer belongs to this session, not that nothing
    // happened.
    ensureCurrent(guard, access);
    co_return value;
}

// Used by the poll and contact card writes before their session check, so an inactive conversation
// is reported as StateError even when the session has ended as well.
void requireActive(const IsCurrent& isCurrent) {
    // The test is called without looking whether it is empty, so callers pass it through
    // orAlways() first.
    if (!isCurrent()) throw async::StateError(repository_texts::inactiveConversation);
}

// A caller that gives no test never loses currency.
IsCurrent orAlways(IsCurrent isCurrent) {
    // Lets vote(), postPoll() and postContactCard() call the test unconditionally.
    if (isCurrent) return isCurrent;
    return [] { return true; };
}

// The id goes through pathSegment() before it is joined. For a segment "m1" the result is
// "/api/v1/messages/m1/poll", to which vote() appends "/vote".
QString pollPath(const QString& messageId) {
    return messagesPath + QLatin1Char('/') + network::pathSegment(messageId) + QStringLiteral("/poll");
}

// Shared by reading and voting, so both refuse an answer without the personal choice instead of
// returning a poll whose choice is unknown.
MessagePoll personalPoll(const Json& data) {
    MessagePoll poll = MessagePoll::fromJson(data);
    if (!poll.hasPersonalChoice) throw formatting::FormatException(repository_texts::missingPersonalChoice);
    return poll;
}

// All or nothing: no element is skipped, and an exception from one of them discards the contacts
// read so far. An empty array gives an empty list.
QList<Contact> readContacts(const Json& data) {
    if (!data.is_array()) throw formatting::JsonTypeError();
    QList<Contact> contacts;
    contacts.reserve(static_cast<qsizetype>(data.size()));
    for (const Json& element : data) contacts.append(Contact::fromJson(formatting::requireObject(element)));
    return contacts;
}

// The parameters are taken by value because the coroutine outlives the call that started it;
// references to the caller's arguments could dangle after the first suspension.
QCoro::Task<QList<Contact>> searchUsers(auth::SessionGuard guard,
                                        std::shared_ptr<SecondaryHttpClient> client,
                                        QString query) {
    ensureCurrent(guard, Access::read);
    // Built in its own statement: g++ 12 miscompiles a braced list inside a co_await's arguments.
    network::QueryParameters parameters{{QStringLiteral("q"), query}};
    const network::SecondaryHttpResponse response = co_await client->get(usersPath, std::move(parameters));
    ensureCurrent(guard, Access::read);
    // Parsed after the session check, so an ended session is reported as such even if the answer
    // would also fail to parse.
    co_return readContacts(response.data);
}

// Does its own session checks instead of using guarded(), since two clients with different
// response types have to be brought to one Json value first.
QCoro::Task<MessagePoll> readPollFrom(auth::SessionGuard guard,
                                      std::shared_ptr<ApiClient> api,
                                      std::shared_ptr<SecondaryHttpClient> secondary,
                                      QString messageId) {
    ensureCurrent(guard, Access::read);
    const QString path = pollPath(messageId);
    Json data;
    // A null `api` means that the secondary client serves this configuration, so `secondary` must
    // be set in that case.
    if (api) {
        const network::ApiResponse<Json> response = co_await api->get(path);
        data = response.data;
    } else {
        const network::SecondaryHttpResponse response = co_await secondary->get(path);
        data = response.data;
    }
    ensureCurrent(guard, Access::read);
    co_return personalPoll(data);
}

// Sends the choice and returns the poll from the server's answer, so the caller gets the updated
// state without a second read.
QCoro::Task<MessagePoll> vote(auth::SessionGuard guard,
                              std::shared_ptr<ApiClient> api,
                              std::shared_ptr<SecondaryHttpClient> secondary,
                              IsCurrent isCurrent,
                              QString messageId,
                              QString optionId) {
    // Tested before anything is built or sent: a vote from a conversation that is no longer active
    // makes no request.
    requireActive(isCurrent);
    ensureCurrent(guard, Access::write);
    const QString path = pollPath(messageId) + QStringLiteral("/vote");
    Json body = Json::object();
    body["optionId"] = formatting::toUtf8(optionId);
    Json data;
    if (api) {
        // `isCurrent` is moved away here and must not be called below. The operation is kept in a
        // named local so that it outlives the wait for its response.
        auto operation = api->putWithDrain(path, std::move(isCurrent), std::move(body));
        const network::ApiResponse<Json> response = co_await operation.response;
        data = response.data;
    } else {
        // This branch hands no conversation test to the client, so on this path `isCurrent` counts
        // only at the start.
        network::SecondaryHttpRequest request;
        request.method = "PUT";
        request.path = path;
        request.body = std::move(body);
        const network::SecondaryHttpResponse response = co_await secondary->send(std::move(request));
        data = response.data;
    }
    // Repeats the session test only; whether the conversation is still active is not asked again
    // after the answer.
    ensureCurrent(guard, Access::write);
    co_return personalPoll(data);
}

// Creates the poll as an ordinary message post with a "poll" object in the body, then compares the
// answer with the ids that were sent.
QCoro::Task<ChatMessage> postPoll(auth::SessionGuard guard,
                                  std::shared_ptr<ApiClient> api,
                                  std::shared_ptr<SecondaryHttpClient> secondary,
                                  QString clientId,
                                  QString conversationId,
                                  IsCurrent isCurrent,
                                  QStringList options,
                                  QString question) {
    requireActive(isCurrent);
    ensureCurrent(guard, Access::write);
    Json optionList = Json::array();
    // Trimming changes the text but never the number of options: " Yes " goes out as "Yes", and an
    // option of three spaces goes out as an empty string in its place.
    for (const QString& option : options) optionList.push_back(formatting::toUtf8(option.trimmed()));
    Json poll = Json::object();
    poll["question"] = formatting::toUtf8(question.trimmed());
    poll["options"] = std::move(optionList);
    Json body = Json::object();
    body["conversationId"] = formatting::toUtf8(conversationId);
    body["clientId"] = formatting::toUtf8(clientId);
    body["poll"] = std::move(poll);
    Json data;
    if (api) {
        // Gives up `isCurrent` for good, which is possible because nothing after the answer asks
        // it, unlike in postContactCard().
        const network::ApiResponse<Json> response =
            co_await network::postForCurrentSession(*api, messagesPath, std::move(isCurrent), std::move(body));
        data = response.data;
    } else {
        const network::SecondaryHttpResponse response = co_await secondary->post(messagesPath, std::move(body));
        data = response.data;
    }
    ensureCurrent(guard, Access::write);
    // Checked before ChatMessage::fromJson() so that an answer of the wrong shape gets this text
    // rather than an error from the parser.
    if (!data.is_object()) throw formatting::FormatException(repository_texts::invalidPollMessage);
    ChatMessage message = ChatMessage::fromJson(data);
    // `conversationId` and `clientId` were only copied into the body, so they are still intact
    // here. The question and options of the answer are not compared with those sent.
    if (message.conversationId() != conversationId || message.clientId() != clientId || !message.poll()) {
        throw formatting::FormatException(repository_texts::invalidPollConfirmation);
    }
    co_return message;
}

// Follows postPoll() but takes no secondary client, and it asks `isCurrent` a second time once the
// answer is in.
QCoro::Task<ChatMessage> postContactCard(auth::SessionGuard guard,
                                         std::shared_ptr<ApiClient> api,
                                         QString clientId,
                                         QString conversationId,
                                         IsCurrent isCurrent,
                                         QString userId) {
    requireActive(isCurrent);
    // Comes after the activity test and before the session check, so without an API client the
    // caller gets this StateError whether or not the session is current.
    if (!api) throw async::StateError(repository_texts::contactSharingNeedsConnection);
    ensureCurrent(guard, Access::write);
    Json body = Json::object();
    body["conversationId"] = formatting::toUtf8(conversationId);
    body["clientId"] = formatting::toUtf8(clientId);
    body["content"] = "";
    body["contactCard"] = Json{{"userId", formatting::toUtf8(userId)}};
    // `isCurrent` is passed as a copy, not moved, because it is needed again after the wait.
    const network::ApiResponse<Json> response =
        co_await network::postForCurrentSession(*api, messagesPath, isCurrent, std::move(body));
    ensureCurrent(guard, Access::write);
    // The card may have been accepted, but the conversation that asked has moved on: it must not
    // be shown as confirmed there.
    if (!response.data.is_object() || !isCurrent()) {
        throw async::StateError(repository_texts::contactConfirmationUnavailable);
    }
    ChatMessage message = ChatMessage::fromJson(response.data);
    // The order matters: contactCard() is tested for presence before its userId is read in the
    // last condition.
    if (message.conversationId() != conversationId || message.clientId() != clientId || !message.contactCard()
        || message.contactCard()->userId != userId) {
        throw formatting::FormatException(repository_texts::invalidContactConfirmation);
    }
    co_return message;
}

// Keeps the order and number of the summaries.
QList<Conversation> toConversations(const QList<ConversationSummary>& summaries) {
    QList<Conversation> conversations;
    conversations.reserve(summaries.size());
    for (const ConversationSummary& summary : summaries) conversations.append(summary.toConversation());
    return conversations;
}

// Takes the task by value so that it lives in this frame while it is awaited. The task is already
// running when it arrives here; this only adds the conversion.
QCoro::Task<QList<Conversation>> asConversations(QCoro::Task<QList<ConversationSummary>> summaries) {
    const QList<ConversationSummary> read = co_await summaries;
    co_return toConversations(read);
}

}  // namespace

ConversationRepository::ConversationRepository(std::shared_ptr<SecondaryHttpClient> secondaryClient,
                                               std::shared_ptr<ApiClient> apiClient,
                                               auth::SessionGuard guard)
    : _secondaryClient(std::move(secondaryClient)), _apiClient(std::move(apiClient)), _guard(std::move(guard)) {
    // Tests the member, not the parameter: `apiClient` was moved from in the initializer list and
    // is null by now.
    if (_apiClient) {
        _conversations = std::make_shared<RemoteConversationsDataSource>(_apiClient);
        _messages = std::make_shared<RemoteMessagesDataSource>(_apiClient);
    } else {
        _conversations = std::make_shared<LocalConversationsDataSource>(_secondaryClient);
        _messages = std::make_shared<LocalMessagesDataSource>(_secondaryClient);
    }
}

// The sources are taken as given, yet `apiClient` still decides how polls and contact cards travel
// and what usesApiServices() answers. Pass sources that fit the client, or the two halves will use
// different transports.
ConversationRepository::ConversationRepository(std::shared_ptr<SecondaryHttpClient> secondaryClient,
                                               std::shared_ptr<ApiClient> apiClient,
                                               std::shared_ptr<ConversationsDataSource> conversations,
                                               std::shared_ptr<MessagesDataSource> messages,
                                               auth::SessionGuard guard)
    : _secondaryClient(std::move(secondaryClient)),
      _apiClient(std::move(apiClient)),
      _conversations(std::move(conversations)),
      _messages(std::move(messages)),
      _guard(std::move(guard)) {}

// The lambda captures the source's shared pointer instead of `this`, which is what lets the task
// go on after the repository is destroyed. The other guarded() calls below follow the same
// pattern, and new ones must too.
QCoro::Task<QList<Conversation>> ConversationRepository::list() {
    return guarded<QList<Conversation>>(_guard, Access::read, [source = _conversations] {
        return asConversations(source->listSummaries());
    });
}

QCoro::Task<QList<ConversationSummary>> ConversationRepository::listSummaries() {
    return guarded<QList<ConversationSummary>>(_guard, Access::read,
                                               [source = _conversations] { return source->listSummaries(); });
}

QCoro::Task<QList<ConversationSummary>> ConversationRepository::listSummariesForScope(ConversationListScope scope) {
    return guarded<QList<ConversationSummary>>(_guard, Access::read, [source = _conversations, scope] {
        return source->listSummaries(scope, true);
    });
}

// `isCurrent` goes to the source exactly as given, possibly empty; it is not wrapped by orAlways()
// or tested here.
QCoro::Task<QList<Conversation>> ConversationRepository::listForInitialRecovery(IsCurrent isCurrent) {
    return guarded<QList<Conversation>>(_guard, Access::read, [source = _conversations, isCurrent] {
        return asConversations(source->listSummariesForInitialRecovery(isCurrent));
    });
}

// Makes the same source call as listForInitialRecovery() but returns the summaries without
// converting them.
QCoro::Task<QList<ConversationSummary>> ConversationRepository::listSummariesForDisplay(IsCurrent isCurrent) {
    return guarded<QList<ConversationSummary>>(_guard, Access::read, [source = _conversations, isCurrent] {
        return source->listSummariesForInitialRecovery(isCurrent);
    });
}

// An empty optional from the source counts as a normal value and is passed on; only an ended
// session turns it into an exception.
QCoro::Task<std::optional<ConversationSummary>> ConversationRepository::findForScope(QString conversationId,
                                                                                    ConversationListScope scope) {
    return guarded<std::optional<ConversationSummary>>(
        _guard, Access::read,
        [source = _conversations, conversationId, scope] { return source->findForScope(conversationId, scope); });
}

// Runs as a write, so a session that ends midway gives the mutation code: the conversation may
// exist on the server although the caller receives no result.
QCoro::Task<Conversation> ConversationRepository::createDirect(QString recipientId) {
    return guarded<Conversation>(_guard, Access::write,
                                 [source = _conversations, recipientId] { return source->createDirect(recipientId); });
}

// The page limit is not set here; `before` goes to the source unchanged, including when it is
// absent.
QCoro::Task<MessagePage> ConversationRepository::messagesPage(QString conversationId, std::optional<QString> before) {
    return guarded<MessagePage>(_guard, Access::read, [source = _messages, conversationId, before] {
        return source->messagesPage(conversationId, before);
    });
}

// The source takes the conversation id first, this method the client id. All three are QString, so
// the compiler would not notice a swap in the lambda.
QCoro::Task<ChatMessage> ConversationRepository::sendText(QString clientId,
                                                          QString content,
                                                          QString conversationId,
                                                          OutgoingMessageParts parts) {
    return guarded<ChatMessage>(_guard, Access::write, [source = _messages, clientId, content, conversationId, parts] {
        return source->sendText(conversationId, clientId, content, parts);
    });
}

// Here too the argument order is reversed on the way to the source: content and message id come
// in, message id and content go out.
QCoro::Task<ChatMessage> ConversationRepository::editText(QString content, QString messageId) {
    return guarded<ChatMessage>(_guard, Access::write,
                                [source = _messages, content, messageId] { return source->editText(messageId, content); });
}

QCoro::Task<ChatMessage> ConversationRepository::deleteMessage(IsCurrent isCurrent, QString messageId) {
    // Only the REST source binds the deletion to the caller's conversation.
    return guarded<ChatMessage>(_guard, Access::write, [source = _messages, isCurrent, messageId] {
        return source->deleteMessage(messageId, isCurrent);
    });
}

QCoro::Task<ChatMessage> ConversationRepository::addReaction(QString emoji, QString messageId) {
    return guarded<ChatMessage>(_guard, Access::write,
                                [source = _messages, emoji, messageId] { return source->addReaction(emoji, messageId); });
}

QCoro::Task<ChatMessage> ConversationRepository::removeReaction(QString messageId) {
    return guarded<ChatMessage>(_guard, Access::write,
                                [source = _messages, messageId] { return source->removeReaction(messageId); });
}

// Uses the secondary client even when an API client is present, so `_secondaryClient` must be set
// in both modes.
QCoro::Task<QList<Contact>> ConversationRepository::search(QString query) {
    return searchUsers(_guard, _secondaryClient, std::move(query));
}

QCoro::Task<MessagePoll> ConversationRepository::readPoll(QString messageId) {
    return readPollFrom(_guard, _apiClient, _secondaryClient, std::move(messageId));
}

// orAlways() fills in a missing test here, before vote() calls it for the first time.
QCoro::Task<MessagePoll> ConversationRepository::votePoll(IsCurrent isCurrent, QString messageId, QString optionId) {
    return vote(_guard, _apiClient, _secondaryClient, orAlways(std::move(isCurrent)), std::move(messageId),
                std::move(optionId));
}

QCoro::Task<ChatMessage> ConversationRepository::createPoll(QString clientId,
                                                            QString conversationId,
                                                            IsCurrent isCurrent,
                                                            QStringList options,
                                                            QString question) {
    return postPoll(_guard, _apiClient, _secondaryClient, std::move(clientId), std::move(conversationId),
                    orAlways(std::move(isCurrent)), std::move(options), std::move(question));
}

// Only the API client is handed over, so there is no fallback: without it the returned task fails
// with StateError.
QCoro::Task<ChatMessage> ConversationRepository::shareContact(QString clientId,
                                                              QString conversationId,
                                                              IsCurrent isCurrent,
                                                              QString userId) {
    return postContactCard(_guard, _apiClient, std::move(clientId), std::move(conversationId),
                           orAlways(std::move(isCurrent)), std::move(userId));
}

}  // namespace trivalo::conversations
