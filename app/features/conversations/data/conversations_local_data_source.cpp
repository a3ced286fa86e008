/*
 * Reads conversation lists and creates direct conversations through the secondary HTTP client. The
 * list calls share one reader that builds the query, requires an array and turns its objects into
 * summaries; a lookup by id fetches a whole scope through it and searches the result. Creation
 * prefers the preview inside the answer and otherwise parses the answer itself.
 */
#include "features/conversations/data/conversations_local_data_source.h"

namespace trivalo::conversations {

using network::Json;

namespace {

const QString conversationsPath = QStringLiteral("/api/v1/conversations");
const QString directPath = QStringLiteral("/api/v1/conversations/direct");

// The client is taken by value so that the coroutine owns a reference while it waits, even if the
// data source that started it is gone.
QCoro::Task<QList<ConversationSummary>> readSummaries(std::shared_ptr<network::SecondaryHttpClient> client,
                                                      ConversationListScope scope,
                                                      bool includeScope) {
    std::optional<network::QueryParameters> query;
    // The active scope is left out unless asked for: active with includeScope false sends no
    // query, while archived always names its scope.
    if (includeScope || scope == ConversationListScope::archived) {
        query = network::QueryParameters{{QStringLiteral("scope"), toWire(scope)}};
    }
    const network::SecondaryHttpResponse response = co_await client->get(conversationsPath, std::move(query));
    if (!response.data.is_array()) throw ConversationsException(conversations_texts::invalidListAnswer);
    QList<ConversationSummary> summaries;
    for (const Json& element : response.data) {
        // Elements that are not objects are skipped: an array of one object and the number 3 gives
        // one summary. An object that cannot be parsed still fails the whole list.
        if (!element.is_object()) continue;
        summaries.append(ConversationSummary::fromJson(element));
    }
    co_return summaries;
}

}  // namespace

LocalConversationsDataSource::LocalConversationsDataSource(std::shared_ptr<network::SecondaryHttpClient> client)
    : _client(std::move(client)) {}

QCoro::Task<QList<ConversationSummary>> LocalConversationsDataSource::listSummaries(ConversationListScope scope,
                                                                                    bool includeScope) {
    return readSummaries(_client, scope, includeScope);
}

QCoro::Task<QList<ConversationSummary>> LocalConversationsDataSource::listSummariesForInitialRecovery(
    network::IsCurrent) {
    return readSummaries(_client, ConversationListScope::active, false);
}

QCoro::Task<std::optional<ConversationSummary>> LocalConversationsDataSource::findForScope(
    QString conversationId, ConversationListScope scope) {
    const QList<ConversationSummary> summaries = co_await readSummaries(_client, scope, true);
    for (const ConversationSummary& summary : summaries) {
        if (summary.id() == conversationId) co_return summary;
    }
    co_return std::nullopt;
}

QCoro::Task<Conversation> LocalConversationsDataSource::createDirect(QString recipientId) {
    std::shared_ptr<network::SecondaryHttpClient> client = _client;
    Json body = Json::object();
    body["recipientId"] = formatting::toUtf8(recipientId);
    const network::SecondaryHttpResponse response = co_await client->post(directPath, std::move(body));
    const Json& answer = formatting::requireObject(response.data);
    std::optional<Conversation> preview;
    try {
        // Parse errors and mismatched ids both arrive as ConversationsException, so catching that
        // one type covers them.
        preview = readDirectPreview(answer, recipientId);
    } catch (const ConversationsException&) {
        // An unusable preview leaves the answer itself as the conversation.
    }
    if (preview) co_return std::move(*preview);
    co_return Conversation::fromJson(answer);
}

}  // namespace trivalo::conversations
