/*
 * Carries out the message calls over the REST client and turns their failures into texts for the
 * user. Each method builds a path and, where needed, a body, awaits the client inside a try that
 * maps ApiException through messagesExceptionFor, and reads the answer after it with readPage or
 * readMessage. Ids pass through idSegment before they enter a path. Sending can be tied to the
 * session check given at construction, whereas deleting uses the one passed with the call.
 */
#include "features/conversations/data/messages_remote_data_source.h"

namespace trivalo::conversations {

using network::ApiErrorKind;
using network::ApiException;
using network::Json;

namespace {

const QString messagesPath = QStringLiteral("/api/v1/messages");

// An id that cannot stay inside its segment is refused before anything is sent: "." or ".."
// would make the request name another resource.
QString idSegment(const QString& id) {
    // This exception is not an ApiException, so it passes unchanged through the catch blocks of
    // the methods that build their path inside the try.
    if (!network::isPathSegmentId(id)) throw MessagesException(messages_texts::invalidData);
    return network::pathSegment(id);
}

QString messagePath(const QString& messageId) {
    return messagesPath + QLatin1Char('/') + idSegment(messageId);
}

// Returns its argument and not a copy, so the parsed answer must outlive the reference.
const Json& requireObjectAnswer(const Json& data) {
    if (!data.is_object()) throw MessagesException(messages_texts::invalidMessagesAnswer);
    return data;
}

// Two texts are possible: an answer that is no object gives the general invalidMessagesAnswer, and
// an object that cannot be read as a message gives the caller's own text, such as
// invalidEditAnswer.
ChatMessage readMessage(const Json& data, const QString& invalidText) {
    const Json& object = requireObjectAnswer(data);
    try {
        return ChatMessage::fromJson(object);
    } catch (const formatting::FormatException&) {
        throw MessagesException(invalidText);
    }
}

// Strict about the frame and lenient about the content: without an "items" array the call fails,
// but of three elements with one unreadable the other two are returned. The page can therefore
// hold fewer messages than the server sent, even none, and its size says nothing about whether
// more follow; hasMore and nextCursor do.
MessagePage readPage(const Json& data) {
    const Json& object = requireObjectAnswer(data);
    const auto items = object.find("items");
    if (items == object.end() || !items->is_array()) throw MessagesException(messages_texts::invalidMessagesAnswer);
    MessagePage page;
    for (const Json& element : *items) {
        // One unreadable message must not hide the rest of the page.
        if (!element.is_object()) continue;
        try {
            page.items.append(ChatMessage::fromJson(element));
        } catch (const formatting::FormatException&) {
        }
    }
    // Missing and null both mean no cursor. A value of another type fails the page, because a
    // paging position, unlike a single message, cannot be skipped.
    if (const Json* cursor = formatting::findField(object, "nextCursor"); cursor != nullptr && !cursor->is_null()) {
        if (!cursor->is_string()) throw formatting::JsonTypeError();
        page.nextCursor = formatting::toQString(*cursor);
    }
    if (const Json* hasMore = formatting::findField(object, "hasMore"); hasMore != nullptr && !hasMore->is_null()) {
        if (!hasMore->is_boolean()) throw formatting::JsonTypeError();
        page.hasMore = hasMore->get<bool>();
    }
    return page;
}

}  // namespace

MessagesException messagesExceptionFor(const ApiException& failure) {
    // A failure without a code becomes the empty string, which equals none of the codes below, so
    // the status and then the kind decide.
    const QString code = failure.code().value_or(QString());
    std::optional<DirectConnectionAvailability> availability;
    if (code == QLatin1String("DIRECT_CONNECTION_PAUSED_BY_CURRENT_USER")) {
        availability = DirectConnectionAvailability::pausedByCurrentUser;
    } else if (code == QLatin1String("DIRECT_CONNECTION_UNAVAILABLE")) {
        availability = DirectConnectionAvailability::unavailable;
    }
    // The code is tested before the status because it says more: a 403 with
    // DIRECT_CONNECTION_UNAVAILABLE shows connectionUnavailable and carries the availability,
    // while a 403 without a known code shows forbidden and carries none. The lambda is called on
    // the spot, so each case can simply return its text.
    const auto text = [&]() -> QString {
        if (code == QLatin1String("MESSAGE_DELETE_WINDOW_EXPIRED")) return messages_texts::deleteWindowExpired;
        if (code == QLatin1String("MESSAGE_DELETE_TIME_UNAVAILABLE")) return messages_texts::deleteTimeUnavailable;
        if (availability == DirectConnectionAvailability::pausedByCurrentUser) return messages_texts::connectionPaused;
        if (availability == DirectConnectionAvailability::unavailable) return messages_texts::connectionUnavailable;
        // Zero stands for no status and matches no case. Such a failure goes on to the kind test,
        // as does a status without a text of its own: a 500 that is neither a network nor a
        // timeout failure ends as sendFailed.
        switch (failure.statusCode().value_or(0)) {
        case 401: return messages_texts::sessionExpired;
        case 403: return messages_texts::forbidden;
        case 404: return messages_texts::conversationNotFound;
        case 409: return messages_texts::alreadySent;
        case 422: return messages_texts::invalidData;
        case 429: return messages_texts::tooManyAttempts;
        default: break;
        }
        if (failure.kind() == ApiErrorKind::network || failure.kind() == ApiErrorKind::timeout) {
            return messages_texts::cannotConnect;
        }
        return messages_texts::sendFailed;
    }();
    return MessagesException(text, availability);
}

// An empty isCurrent is allowed; sendText then posts without a session check.
RemoteMessagesDataSource::RemoteMessagesDataSource(std::shared_ptr<network::ApiClient> client,
                                                   network::IsCurrent isCurrent)
    : _client(std::move(client)), _isCurrent(std::move(isCurrent)) {}

QCoro::Task<MessagePage> RemoteMessagesDataSource::messagesPage(QString conversationId, std::optional<QString> before) {
    network::GetOptions options;
    network::QueryParameters query{{QStringLiteral("limit"), QStringLiteral("30")}};
    if (before) query.append({QStringLiteral("before"), *before});
    options.queryParameters = std::move(query);
    // Built before the try and the request, so a refused id costs no call to the server.
    const QString path = QStringLiteral("/api/v1/conversations/") + idSegment(conversationId)
        + QStringLiteral("/messages");
    Json data;
    try {
        const auto response = co_await _client->get(path, std::move(options));
        data = response.data;
    } catch (const ApiException& failure) {
        throw messagesExceptionFor(failure);
    }
    co_return readPage(data);
}

QCoro::Task<ChatMessage> RemoteMessagesDataSource::sendText(QString conversationId,
                                                            QString clientId,
                                                            QString content,
                                                            OutgoingMessageParts parts) {
    const QString text = content.trimmed();
    // Tested on the trimmed text, so a message of spaces counts as empty. With at least one
    // attachment it is accepted and goes out with "content" as an empty string.
    if (text.isEmpty() && parts.attachmentIds.isEmpty()) throw MessagesException(messages_texts::emptyMessage);
    Json body = Json::object();
    body["conversationId"] = formatting::toUtf8(conversationId);
    body["clientId"] = formatting::toUtf8(clientId);
    body["content"] = formatting::toUtf8(text);
    if (parts.replyTo) body["replyTo"] = parts.replyTo->toJson();
    if (parts.forwardedFrom) body["forwardedFrom"] = parts.forwardedFrom->toJson();
    if (!parts.attachmentIds.isEmpty()) body["attachments"] = formatting::textListJson(parts.attachmentIds);

    Json data;
    try {
        // Both branches only fill `data`, so the answer is read in one place below. The body is
        // moved in the second branch alone, where it is not used again.
        if (_isCurrent) {
            const auto response = co_await network::postForCurrentSession(*_client, messagesPath, _isCurrent, body);
            data = response.data;
        } else {
            network::PostOptions options;
            options.body = std::move(body);
            const auto response = co_await _client->post(messagesPath, std::move(options));
            data = response.data;
        }
    } catch (const ApiException& failure) {
        throw messagesExceptionFor(failure);
    }
    co_return readMessage(data, messages_texts::invalidSendAnswer);
}

QCoro::Task<ChatMessage> RemoteMessagesDataSource::editText(QString messageId, QString content) {
    Json body = Json::object();
    body["content"] = formatting::toUtf8(content.trimmed());
    Json data;
    try {
        // The path is evaluated inside the try, yet an invalid id still surfaces as invalidData,
        // since the catch takes only ApiException.
        const auto response = co_await _client->patch(messagePath(messageId), std::move(body));
        data = response.data;
    } catch (const ApiException& failure) {
        throw messagesExceptionFor(failure);
    }
    co_return readMessage(data, messages_texts::invalidEditAnswer);
}

QCoro::Task<ChatMessage> RemoteMessagesDataSource::deleteMessage(QString messageId, network::IsCurrent isCurrent) {
    const QString path = messagePath(messageId) + QStringLiteral("/delete");
    Json data;
    try {
        // Tests the argument of this call, not the `_isCurrent` member that sendText uses; a
        // caller that wants the deletion tied to a session must pass the check each time.
        if (isCurrent) {
            const auto response = co_await _client->patchForSession(path, std::move(isCurrent));
            data = response.data;
        } else {
            const auto response = co_await _client->patch(path);
            data = response.data;
        }
    } catch (const ApiException& failure) {
        throw messagesExceptionFor(failure);
    }
    co_return readMessage(data, messages_texts::invalidDeleteAnswer);
}

// The emoji comes before the message id. Both are QString, so swapped arguments would compile and
// put the emoji into the path.
QCoro::Task<ChatMessage> RemoteMessagesDataSource::addReaction(QString emoji, QString messageId) {
    Json body = Json::object();
    body["emoji"] = formatting::toUtf8(emoji);
    Json data;
    try {
        // The path names the message but no emoji, which is why removeReaction can address the
        // same resource with the message id alone.
        const auto response = co_await _client->put(messagePath(messageId) + QStringLiteral("/reaction"),
                                                    std::move(body));
        data = response.data;
    } catch (const ApiException& failure) {
        throw messagesExceptionFor(failure);
    }
    co_return readMessage(data, messages_texts::invalidReactionAnswer);
}

QCoro::Task<ChatMessage> RemoteMessagesDataSource::removeReaction(QString messageId) {
    Json data;
    try {
        const auto response = co_await _client->del(messagePath(messageId) + QStringLiteral("/reaction"));
        data = response.data;
    } catch (const ApiException& failure) {
        throw messagesExceptionFor(failure);
    }
    // The deletion must answer with the message as well: an answer that is not a JSON object fails
    // the call, although the request itself went through.
    co_return readMessage(data, messages_texts::invalidReactionAnswer);
}

}  // namespace trivalo::conversations
