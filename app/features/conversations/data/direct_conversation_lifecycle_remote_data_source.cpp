/*
 * Changes the user's own state of a direct conversation, and blocks or unblocks users, over the
 * REST client. Each change builds a checked path and hands it to one helper, which sends PUT to
 * set a state or DELETE to undo or remove something and insists on an empty answer. The block
 * status is the one call that reads a body. Transport failures are translated into a
 * DirectConversationException whose kind selects the text, while status and code are kept for
 * callers that need more detail.
 */
#include "features/conversations/data/direct_conversation_lifecycle_remote_data_source.h"

#include "base/json_reading.h"

namespace trivalo::conversations {

using network::ApiErrorKind;
using network::ApiException;
using network::Json;
using Kind = DirectConversationErrorKind;

namespace {

// An id that cannot stay inside its segment is refused before anything is sent: "." or ".."
// would make the request name another resource.
QString conversationPath(const QString& conversationId, const char* action) {
    if (!network::isPathSegmentId(conversationId)) throw DirectConversationException(Kind::invalidInput);
    return QStringLiteral("/api/v1/conversations/") + network::pathSegment(conversationId) + QLatin1Char('/')
        + QLatin1String(action);
}

QString userPath(const QString& userId, const char* action) {
    // The same check as for conversations, made before the id is placed in the path, so a refused
    // id surfaces as invalidInput with no status code.
    if (!network::isPathSegmentId(userId)) throw DirectConversationException(Kind::invalidInput);
    return QStringLiteral("/api/v1/users/") + network::pathSegment(userId) + QLatin1Char('/') + QLatin1String(action);
}

DirectConversationException mapped(const ApiException& failure) {
    // No message is passed, so the exception takes the standard text of its kind and the server's
    // wording is not shown.
    return DirectConversationException(directConversationErrorKindFor(failure), failure.statusCode(), failure.code());
}

}  // namespace

QString directConversationErrorText(DirectConversationErrorKind kind) {
    // There is no default label, which lets the compiler warn when a new kind has no text. The
    // return after the switch covers values outside the enumeration.
    switch (kind) {
    case Kind::notFound: return QStringLiteral("A conversa não foi encontrada ou não está acessível.");
    case Kind::directOnly: return QStringLiteral("Esta operação está disponível apenas em conversas individuais.");
    case Kind::removed: return QStringLiteral("A conversa foi removida da sua lista.");
    case Kind::archived: return QStringLiteral("Desarquive a conversa antes de a fixar.");
    case Kind::unauthorized: return QStringLiteral("Não tem permissão para esta operação.");
    case Kind::invalidInput: return QStringLiteral("Os dados são inválidos.");
    case Kind::sessionExpired: return QStringLiteral("A sessão expirou. Entre novamente.");
    case Kind::conflict: return QStringLiteral("A conversa foi alterada. Atualize e tente novamente.");
    case Kind::timeout:
    case Kind::network:
    case Kind::unavailable: return QStringLiteral("Não foi possível conectar ao servidor.");
    case Kind::invalidResponse: return QStringLiteral("O servidor devolveu dados inválidos.");
    case Kind::sessionChanged: return QStringLiteral("A sessão mudou antes de concluir a operação.");
    case Kind::reconciliationBusy: return QStringLiteral("A conversa está a mudar rapidamente. Tente novamente.");
    }
    return QStringLiteral("Não foi possível conectar ao servidor.");
}

DirectConversationErrorKind directConversationErrorKindFor(const ApiException& failure) {
    // The kind is examined before the status here, the reverse of conversationsTextFor. A timeout
    // that also carries a status is therefore still reported as a timeout.
    if (failure.kind() == ApiErrorKind::timeout) return Kind::timeout;
    if (failure.kind() == ApiErrorKind::network) return Kind::network;
    switch (failure.statusCode().value_or(0)) {
    case 400:
    case 422: return Kind::invalidInput;
    case 401: return Kind::sessionExpired;
    case 403: return Kind::unauthorized;
    case 404: return Kind::notFound;
    // Status 409 is split by the server's code, because the user has to act differently:
    // CONVERSATION_ARCHIVED leads to the text about unarchiving before pinning, while an absent or
    // unknown code gives the general advice to refresh.
    case 409:
        if (failure.code() == QStringLiteral("CONVERSATION_REMOVED")) return Kind::removed;
        if (failure.code() == QStringLiteral("CONVERSATION_ARCHIVED")) return Kind::archived;
        return Kind::conflict;
    // Everything else ends here, including a missing status (taken as 0), 429 and 500.
    default: return Kind::unavailable;
    }
}

RemoteDirectConversationLifecycleDataSource::RemoteDirectConversationLifecycleDataSource(
    std::shared_ptr<network::ApiClient> client)
    : _client(std::move(client)) {}

// Sends one change and returns nothing on success. The path arrives already checked, since callers
// build it with conversationPath or userPath while evaluating the arguments; a bad id throws
// before this coroutine starts.
QCoro::Task<void> RemoteDirectConversationLifecycleDataSource::empty(QByteArray method,
                                                                     QString path,
                                                                     std::optional<Json> body) {
    network::ApiResponse<Json> response;
    try {
        // Any method other than PUT is sent as DELETE, and a body is forwarded only with PUT, so a
        // new verb needs its own branch here.
        if (method == "PUT") {
            response = co_await _client->put(std::move(path), std::move(body));
        } else {
            response = co_await _client->del(std::move(path));
        }
    } catch (const ApiException& failure) {
        throw mapped(failure);
    }
    // Success means status 204 and no data, both at once: a 200 with an empty body fails, and so
    // does a 204 that carries content. The request has been answered by then, so this error does
    // not prove that the change was not made.
    if (response.statusCode != 204 || !response.data.is_null()) {
        throw DirectConversationException(Kind::invalidResponse, response.statusCode, std::nullopt,
                                          direct_conversation_texts::unexpectedAnswer);
    }
}

QCoro::Task<void> RemoteDirectConversationLifecycleDataSource::archive(QString conversationId) {
    co_await empty("PUT", conversationPath(conversationId, "archive"));
}

QCoro::Task<void> RemoteDirectConversationLifecycleDataSource::unarchive(QString conversationId) {
    // Setting and undoing share one path and differ only in the method, so the action word has to
    // stay the same in both; mute, pin and block follow the same pattern.
    co_await empty("DELETE", conversationPath(conversationId, "archive"));
}

QCoro::Task<void> RemoteDirectConversationLifecycleDataSource::mute(QString conversationId,
                                                                    DirectConversationMuteDuration duration) {
    Json body = Json::object();
    // The duration goes out in its wire form, the only body that any of these changes sends.
    body["duration"] = formatting::toUtf8(toWire(duration));
    co_await empty("PUT", conversationPath(conversationId, "mute"), std::move(body));
}

QCoro::Task<void> RemoteDirectConversationLifecycleDataSource::unmute(QString conversationId) {
    co_await empty("DELETE", conversationPath(conversationId, "mute"));
}

QCoro::Task<void> RemoteDirectConversationLifecycleDataSource::pin(QString conversationId) {
    co_await empty("PUT", conversationPath(conversationId, "pin"));
}

QCoro::Task<void> RemoteDirectConversationLifecycleDataSource::unpin(QString conversationId) {
    co_await empty("DELETE", conversationPath(conversationId, "pin"));
}

QCoro::Task<void> RemoteDirectConversationLifecycleDataSource::removeFromList(QString conversationId) {
    // Removing the list entry and clearing the history are separate resources, and neither call
    // triggers the other from here.
    co_await empty("DELETE", conversationPath(conversationId, "list-entry"));
}

QCoro::Task<void> RemoteDirectConversationLifecycleDataSource::clearHistory(QString conversationId) {
    co_await empty("DELETE", conversationPath(conversationId, "history"));
}

QCoro::Task<void> RemoteDirectConversationLifecycleDataSource::blockUser(QString userId) {
    co_await empty("PUT", userPath(userId, "block"));
}

QCoro::Task<void> RemoteDirectConversationLifecycleDataSource::unblockUser(QString userId) {
    co_await empty("DELETE", userPath(userId, "block"));
}

QCoro::Task<DirectBlockStatus> RemoteDirectConversationLifecycleDataSource::getBlockStatus(QString userId) {
    Json data;
    try {
        // The path is built inside the try block, but a refused id throws
        // DirectConversationException, which the handler below does not catch, so it reaches the
        // caller as invalidInput.
        const auto response = co_await _client->get(userPath(userId, "block-status"));
        data = response.data;
    } catch (const ApiException& failure) {
        throw mapped(failure);
    }
    try {
        // Throwing FormatException sends an answer that is not an object down the same route as
        // one that fails to parse; both end as invalidResponse.
        if (!data.is_object()) throw formatting::FormatException(QStringLiteral("Invalid response."));
        co_return DirectBlockStatus::fromJson(data);
    } catch (const formatting::FormatException&) {
        // Unlike the check in empty, this gives no status or special message, so the standard
        // invalidResponse text is shown.
        throw DirectConversationException(Kind::invalidResponse);
    }
}

}  // namespace trivalo::conversations
