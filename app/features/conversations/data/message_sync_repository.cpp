/*
 * Fetches one page of the message sync feed and checks it strictly. fetchPage sends the cursor,
 * turns API failures into user texts through syncTextFor and hands the body to readSyncPage, which
 * either returns a complete page or throws. To continue, a caller passes the nextCursor of one
 * page as the `after` of the next call.
 */
#include "features/conversations/data/message_sync_repository.h"

#include <QSet>

namespace trivalo::conversations {

using network::ApiErrorKind;
using network::ApiException;
using network::Json;
namespace texts = message_sync_texts;

namespace {

MessageSyncPage readSyncPage(const Json& data) {
    if (!data.is_object()) throw MessageSyncException(texts::invalidAnswer);
    const Json* messages = formatting::findField(data, "messages");
    if (messages == nullptr || !messages->is_array()) throw MessageSyncException(texts::invalidAnswer);
    MessageSyncPage page;
    QSet<QString> seen;
    for (const Json& element : *messages) {
        if (!element.is_object()) throw MessageSyncException(texts::invalidAnswer);
        // Declared outside the try so that the message built inside it can still be used for the
        // duplicate check and the append.
        std::optional<ChatMessage> message;
        try {
            message = ChatMessage::fromJson(element);
        } catch (const formatting::FormatException&) {
            throw MessageSyncException(texts::invalidAnswer);
        } catch (const formatting::JsonTypeError&) {
            throw MessageSyncException(texts::invalidAnswer);
        }
        // The sync service applies a page as one set of changes; two versions of one message in
        // it would leave which one wins to chance.
        if (seen.contains(message->id())) throw MessageSyncException(texts::duplicateMessage);
        seen.insert(message->id());
        page.messages.append(std::move(*message));
    }
    // A missing or null cursor is valid and leaves nextCursor unset; any other type than a string
    // fails the page.
    if (const Json* cursor = formatting::findField(data, "nextCursor"); cursor != nullptr && !cursor->is_null()) {
        if (!cursor->is_string()) throw MessageSyncException(texts::invalidCursor);
        page.nextCursor = formatting::toQString(*cursor);
    }
    // Unlike the cursor, this flag is required: taking a missing one as false could end a sync
    // early with no sign that messages are left.
    const Json* hasMore = formatting::findField(data, "hasMore");
    if (hasMore == nullptr || !hasMore->is_boolean()) throw MessageSyncException(texts::invalidAnswer);
    page.hasMore = hasMore->get<bool>();
    return page;
}

QString syncTextFor(const ApiException& failure) {
    // The status goes first, so 401 and 429 keep their own texts whatever the kind. A failure
    // without a status matches neither and is judged by its kind.
    if (failure.statusCode() == 401) return texts::sessionExpired;
    if (failure.statusCode() == 429) return texts::tooManyAttempts;
    if (failure.kind() == ApiErrorKind::network || failure.kind() == ApiErrorKind::timeout) return texts::cannotConnect;
    return texts::syncFailed;
}

}  // namespace

RemoteMessageSyncRepository::RemoteMessageSyncRepository(std::shared_ptr<network::ApiClient> client)
    : _client(std::move(client)) {}

QCoro::Task<MessageSyncPage> RemoteMessageSyncRepository::fetchPage(std::optional<QString> after) {
    network::QueryParameters query{{QStringLiteral("limit"), QStringLiteral("30")}};
    // An empty cursor counts as none and asks for the first page.
    if (after && !after->isEmpty()) query.append({QStringLiteral("after"), *after});
    network::GetOptions options;
    options.queryParameters = std::move(query);
    // Held for the call, so a repository released while a page is in flight keeps its transport.
    const std::shared_ptr<network::ApiClient> client = _client;
    Json data;
    try {
        const auto response = co_await client->get(QStringLiteral("/api/v1/sync/messages"), std::move(options));
        data = response.data;
    } catch (const ApiException& failure) {
        throw MessageSyncException(syncTextFor(failure));
    }
    co_return readSyncPage(data);
}

}  // namespace trivalo::conversations
