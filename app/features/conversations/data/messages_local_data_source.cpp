/*
 * Implements the message calls as thin methods that are not coroutines themselves: they pass their
 * arguments to the free coroutines readPage, postText and refuse, and return the task. Each
 * request holds the client through its own shared_ptr, so it does not depend on the data source
 * object staying alive. Nothing is caught here, so errors from the client and from reading the
 * JSON reach whoever awaits the task.
 */
#include "features/conversations/data/messages_local_data_source.h"

namespace trivalo::conversations {

using network::Json;

namespace {

// The parameters are taken by value because a coroutine keeps such copies in its frame; references
// could dangle once the caller has returned at the first co_await.
QCoro::Task<MessagePage> readPage(std::shared_ptr<network::SecondaryHttpClient> client,
                                  QString conversationId,
                                  std::optional<QString> before) {
    network::QueryParameters query{{QStringLiteral("limit"), QStringLiteral("30")}};
    if (before) query.append({QStringLiteral("before"), *before});
    const QString path = QStringLiteral("/api/v1/conversations/") + network::pathSegment(conversationId)
        + QStringLiteral("/messages");
    const network::SecondaryHttpResponse response = co_await client->get(path, std::move(query));
    const Json& object = formatting::requireObject(response.data);
    const Json* items = formatting::findField(object, "items");
    if (items == nullptr || !items->is_array()) throw formatting::JsonTypeError();
    MessagePage page;
    // An element that is not a readable message throws out of the loop, so no partial page is
    // returned.
    for (const Json& element : *items) page.items.append(ChatMessage::fromJson(formatting::requireObject(element)));
    page.nextCursor = formatting::optionalTextField(object, "nextCursor");
    // A missing flag counts as no further page.
    page.hasMore = formatting::optionalBoolField(object, "hasMore").value_or(false);
    co_return page;
}

QCoro::Task<ChatMessage> postText(std::shared_ptr<network::SecondaryHttpClient> client, Json body) {
    const network::SecondaryHttpResponse response =
        co_await client->post(QStringLiteral("/api/v1/messages"), std::move(body));
    co_return ChatMessage::fromJson(formatting::requireObject(response.data));
}

// The co_return is never reached, but it makes this function a coroutine: the exception is stored
// in the task and thrown where the task is awaited, just as a failed request would be. Without it
// the call itself would throw.
QCoro::Task<ChatMessage> refuse(QString text) {
    throw MessagesException(std::move(text));
    co_return ChatMessage(ChatMessage::Fields{});
}

}  // namespace

LocalMessagesDataSource::LocalMessagesDataSource(std::shared_ptr<network::SecondaryHttpClient> client)
    : _client(std::move(client)) {}

QCoro::Task<MessagePage> LocalMessagesDataSource::messagesPage(QString conversationId, std::optional<QString> before) {
    return readPage(_client, std::move(conversationId), std::move(before));
}

QCoro::Task<ChatMessage> LocalMessagesDataSource::sendText(QString conversationId,
                                                           QString clientId,
                                                           QString content,
                                                           OutgoingMessageParts parts) {
    Json body = Json::object();
    body["conversationId"] = formatting::toUtf8(conversationId);
    body["clientId"] = formatting::toUtf8(clientId);
    body["content"] = formatting::toUtf8(content.trimmed());
    // Both fields are left out when there is nothing to send, rather than sent as null or an empty
    // list.
    if (parts.replyTo) body["replyTo"] = parts.replyTo->toJson();
    if (!parts.attachmentIds.isEmpty()) body["attachments"] = formatting::textListJson(parts.attachmentIds);
    return postText(_client, std::move(body));
}

QCoro::Task<ChatMessage> LocalMessagesDataSource::editText(QString, QString) {
    return refuse(messages_texts::remoteEditUnavailable);
}

QCoro::Task<ChatMessage> LocalMessagesDataSource::deleteMessage(QString, network::IsCurrent) {
    return refuse(messages_texts::remoteDeleteUnavailable);
}

QCoro::Task<ChatMessage> LocalMessagesDataSource::addReaction(QString, QString) {
    return refuse(messages_texts::remoteReactionsUnavailable);
}

QCoro::Task<ChatMessage> LocalMessagesDataSource::removeReaction(QString) {
    return refuse(messages_texts::remoteReactionsUnavailable);
}

}  // namespace trivalo::conversations
