/*
 * Fetches conversation lists and creates direct conversations over the REST client, turning its
 * ApiException into a ConversationsException with a text to show. The public list calls go through
 * readList, which gets raw JSON from fetchList and parses it strictly. A first read is bound to a
 * session check and is drained before its result or failure is released; it is the one path that
 * can mark a failure as retryable. Creation uses the preview in the answer when there is one, and
 * otherwise looks the new conversation up in the active list.
 */
#include "features/conversations/data/conversations_remote_data_source.h"

namespace trivalo::conversations {

using network::ApiErrorKind;
using network::ApiException;
using network::Json;

namespace {

const QString conversationsPath = QStringLiteral("/api/v1/conversations");
const QString directPath = QStringLiteral("/api/v1/conversations/direct");

ConversationsException invalidList() {
    return ConversationsException(conversations_texts::invalidListAnswer);
}

// Only a passing fault of the first read, seen before any token refresh, is worth an automatic
// retry: a refusal, a superseded read or a failure after a refresh would only fail again.
bool isTransientFailure(const ApiException& failure) {
    const auto& code = failure.code();
    const auto status = failure.statusCode();
    // A failure with a specific error code is a deliberate answer and is not retried. The generic
    // INTERNAL_ERROR counts as a plain fault, but only with status 500: a 503 without a code
    // passes, a 503 carrying INTERNAL_ERROR does not.
    const bool plainFault = !code.has_value()
        || (*code == QLatin1String("INTERNAL_ERROR") && failure.kind() == ApiErrorKind::server && status == 500);
    if (!plainFault) return false;
    // Without a status no answer was received, so only the kind can tell a connection fault or a
    // timeout.
    if ((failure.kind() == ApiErrorKind::network || failure.kind() == ApiErrorKind::timeout) && !status) return true;
    if (failure.kind() != ApiErrorKind::server || !status) return false;
    switch (*status) {
    case 408:
    case 500:
    case 502:
    case 503:
    case 504: return true;
    default: return false;
    }
}

// Accepts a bare array or an object holding the array under "items". Parsing is all or nothing:
// one element that is not an object, or that fails to parse, rejects the whole list, so a caller
// never gets a silently shortened one.
QList<ConversationSummary> readSummaries(const Json& data) {
    const Json* items = nullptr;
    if (data.is_array()) {
        items = &data;
    } else if (data.is_object()) {
        const auto found = data.find("items");
        if (found != data.end() && found->is_array()) items = &*found;
    }
    if (items == nullptr) throw invalidList();
    QList<ConversationSummary> summaries;
    summaries.reserve(static_cast<qsizetype>(items->size()));
    for (const Json& element : *items) {
        if (!element.is_object()) throw invalidList();
        try {
            summaries.append(ConversationSummary::fromJson(element));
        } catch (const formatting::FormatException&) {
            throw invalidList();
        }
    }
    return summaries;
}

// "_id" is consulted only when "id" is absent or null. An "id" that is present but unusable does
// not fall back: {"id": null, "_id": "a"} gives a, while {"id": "", "_id": "a"} gives none.
std::optional<QString> answerId(const Json& answer) {
    const auto id = answer.find("id");
    const Json* value = id != answer.end() && !id->is_null() ? &*id : nullptr;
    if (value == nullptr) {
        const auto fallback = answer.find("_id");
        if (fallback != answer.end()) value = &*fallback;
    }
    if (value == nullptr || !value->is_string() || value->get_ref<const std::string&>().empty()) return std::nullopt;
    return formatting::toQString(*value);
}

}  // namespace

QString conversationsTextFor(const ApiException& failure) {
    // A missing status becomes 0, which matches no case and leaves the choice to the kind below.
    switch (failure.statusCode().value_or(0)) {
    case 401: return conversations_texts::sessionExpired;
    case 403: return conversations_texts::forbidden;
    case 404: return conversations_texts::contactNotFound;
    case 409: return conversations_texts::alreadyExists;
    case 422: return conversations_texts::invalidData;
    case 429: return conversations_texts::tooManyAttempts;
    default: break;
    }
    if (failure.kind() == ApiErrorKind::network || failure.kind() == ApiErrorKind::timeout) {
        return conversations_texts::cannotConnect;
    }
    return conversations_texts::operationFailed;
}

std::optional<Conversation> readDirectPreview(const Json& answer, const QString& recipientId) {
    if (!answer.is_object()) throw ConversationsException(conversations_texts::invalidConversationAnswer);
    const auto preview = answer.find("preview");
    // Only an absent key means there is no preview. A key that is present with null goes on to the
    // object check and is refused.
    if (preview == answer.end()) return std::nullopt;
    if (!preview->is_object()) throw ConversationsException(conversations_texts::invalidConversationAnswer);
    std::optional<Conversation> conversation;
    try {
        // A parse failure is swallowed here because it leaves the conversation empty, which the
        // match below rejects with the same error as any other bad preview.
        conversation = Conversation::fromJson(*preview);
    } catch (const formatting::FormatException&) {
    } catch (const formatting::JsonTypeError&) {
    }
    const auto id = answerId(answer);
    // The id is compared with the one in the enclosing answer, not just checked for presence, so a
    // preview of some other conversation with the same recipient is refused.
    const bool matches = conversation && id && conversation->id == *id && !conversation->isGroup()
        && std::any_of(conversation->members.cbegin(), conversation->members.cend(),
                       [&recipientId](const Contact& member) { return member.id == recipientId; });
    if (!matches) throw ConversationsException(conversations_texts::invalidConversationAnswer);
    return conversation;
}

RemoteConversationsDataSource::RemoteConversationsDataSource(std::shared_ptr<network::ApiClient> client)
    : _client(std::move(client)) {}

QCoro::Task<QList<ConversationSummary>> RemoteConversationsDataSource::listSummaries(ConversationListScope scope,
                                                                                     bool includeScope) {
    co_return co_await readList(scope, includeScope, std::nullopt, {});
}

QCoro::Task<QList<ConversationSummary>> RemoteConversationsDataSource::listSummariesForInitialRecovery(
    network::IsCurrent isCurrent) {
    // fetchList takes an empty check to mean a plain read. Substituting one that always agrees
    // keeps this call on the drained path, where retryable failures are recognised.
    if (!isCurrent) isCurrent = [] { return true; };
    co_return co_await readList(ConversationListScope::active, false, std::nullopt, std::move(isCurrent));
}

QCoro::Task<std::optional<ConversationSummary>> RemoteConversationsDataSource::findForScope(
    QString conversationId, ConversationListScope scope) {
    const QList<ConversationSummary> summaries = co_await readList(scope, true, conversationId, {});
    // The search is needed even though the id went into the query, since readList may have fallen
    // back to the unfiltered scope.
    for (const ConversationSummary& summary : summaries) {
        if (summary.id() == conversationId) co_return summary;
    }
    co_return std::nullopt;
}

QCoro::Task<Json> RemoteConversationsDataSource::fetchList(ConversationListScope scope,
                                                           bool includeScope,
                                                           std::optional<QString> conversationId,
                                                           network::IsCurrent isCurrent) {
    std::optional<network::QueryParameters> query;
    if (includeScope || scope == ConversationListScope::archived) {
        network::QueryParameters parameters{{QStringLiteral("scope"), toWire(scope)}};
        // The id travels only together with the scope, so a lookup has to set includeScope;
        // findForScope does.
        if (conversationId) parameters.append({QStringLiteral("conversationId"), *conversationId});
        query = std::move(parameters);
    }
    if (!isCurrent) {
        network::GetOptions options;
        options.queryParameters = std::move(query);
        const auto response = co_await _client->get(conversationsPath, std::move(options));
        co_return response.data;
    }

    auto operation = _client->getWithDrain(conversationsPath, std::move(isCurrent), std::move(query));
    std::exception_ptr failure;
    Json data;
    try {
        const auto response = co_await operation.response;
        data = response.data;
    } catch (...) {
        // The exception is stored because C++ does not allow co_await inside a handler, and the
        // drain below has to run after a failure too.
        failure = std::current_exception();
    }
    // A caller that retries must never overlap what is still arriving for this read.
    co_await operation.drained;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const ApiException& apiFailure) {
            // Once the read has entered a token refresh it is not retryable, whatever the failure.
            // For example, a 503 without a code is retryable before a refresh and final after one.
            const bool retryable = !operation.enteredTokenRefresh() && isTransientFailure(apiFailure);
            // This type passes through the ApiException handler in readList, so the retryable flag
            // reaches the caller unchanged. Failures of other types are rethrown as they were.
            throw ConversationsException(conversationsTextFor(apiFailure), retryable);
        }
    }
    co_return data;
}

QCoro::Task<QList<ConversationSummary>> RemoteConversationsDataSource::readList(ConversationListScope scope,
                                                                                bool includeScope,
                                                                                std::optional<QString> conversationId,
                                                                                network::IsCurrent isCurrent) {
    Json data;
    bool repeatUnfiltered = false;
    try {
        data = co_await fetchList(scope, includeScope, conversationId, isCurrent);
    } catch (const ApiException& failure) {
        // A server that cannot filter by id refuses the lookup; the caller then filters the
        // whole scope itself.
        repeatUnfiltered = conversationId.has_value() && failure.statusCode() == 422
            && failure.code() == QStringLiteral("VALIDATION_ERROR");
        if (!repeatUnfiltered) throw ConversationsException(conversationsTextFor(failure), false);
    }
    // The second read sits outside the handler because it has to be awaited. It asks for the same
    // scope without the id, and it is tried once: a further refusal becomes the final error.
    if (repeatUnfiltered) {
        try {
            data = co_await fetchList(scope, true, std::nullopt, {});
        } catch (const ApiException& failure) {
            throw ConversationsException(conversationsTextFor(failure), false);
        }
    }
    co_return readSummaries(data);
}

QCoro::Task<Conversation> RemoteConversationsDataSource::createDirect(QString recipientId) {
    // A blank id is refused before any request. Trimming serves the check alone; the id is sent as
    // given.
    if (recipientId.trimmed().isEmpty()) throw ConversationsException(conversations_texts::selectValidContact);
    network::PostOptions options;
    options.body = Json{{"recipientId", formatting::toUtf8(recipientId)}};
    Json answer;
    try {
        const auto response = co_await _client->post(directPath, std::move(options));
        answer = response.data;
    } catch (const ApiException& failure) {
        throw ConversationsException(conversationsTextFor(failure), false);
    }
    if (!answer.is_object()) throw invalidList();
    // An unusable preview throws here and ends the call, so the list lookup below is for answers
    // without the key.
    if (auto preview = readDirectPreview(answer, recipientId)) co_return std::move(*preview);

    const auto id = answerId(answer);
    if (!id) throw invalidList();
    // The server has already accepted the creation at this point, so a failure from here on does
    // not mean that nothing was created.
    const QList<ConversationSummary> active = co_await readList(ConversationListScope::active, false, std::nullopt, {});
    for (const ConversationSummary& summary : active) {
        if (summary.id() == *id) co_return summary.toConversation();
    }
    throw ConversationsException(conversations_texts::createdNotFound);
}

}  // namespace trivalo::conversations
