/*
 * Fetches pages of a conversation's shared content and ties each answer to the session that asked
 * for it. The data source checks the id, builds the query and parses the response. The repository
 * wraps it with a session record that activateSession and clearSession change, and fetchPage
 * compares that record before and after the request. A session must be activated before the first
 * fetch.
 */
#include "features/conversations/data/shared_content_remote_source.h"

#include <QRegularExpression>

namespace trivalo::conversations {

using network::ApiErrorKind;
using network::ApiException;
using network::Json;

namespace {

bool isObjectId(const QString& id) {
    // Fully anchored: a "$" would also match before a trailing line break.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-fA-F]{24}")));
    return pattern.match(id).hasMatch();
}

}  // namespace

RemoteSharedContentDataSource::RemoteSharedContentDataSource(std::shared_ptr<network::ApiClient> client)
    : _client(std::move(client)) {}

QCoro::Task<SharedContentPage> RemoteSharedContentDataSource::fetchSharedContent(QString conversationId,
                                                                                 SharedContentFilter filter,
                                                                                 std::optional<QString> after) {
    // Runs before any request is made. As this is a coroutine, the exception reaches the caller
    // when the task is awaited.
    if (!isObjectId(conversationId)) throw formatting::ArgumentError(QStringLiteral("Invalid conversation id."));
    network::QueryParameters query{{QStringLiteral("limit"), QStringLiteral("30")},
                                   {QStringLiteral("kind"), toWire(filter)}};
    // A missing or blank cursor sends no "after" at all; any other is passed on untrimmed.
    if (after && !after->trimmed().isEmpty()) query.append({QStringLiteral("after"), *after});
    network::GetOptions options;
    options.queryParameters = std::move(query);
    const QString path = QStringLiteral("/api/v1/conversations/") + network::pathSegment(conversationId)
        + QStringLiteral("/shared-content");
    // Held for the call, so a source released while a page is in flight keeps its transport.
    const std::shared_ptr<network::ApiClient> client = _client;
    // Stays outside the try block, so the client's own exceptions pass through unchanged and only
    // parsing failures become invalidResponse.
    const auto response = co_await client->get(path, std::move(options));
    try {
        if (!response.data.is_object()) {
            throw formatting::FormatException(QStringLiteral("Invalid shared content response."));
        }
        co_return SharedContentPage::fromJson(response.data);
    } catch (const formatting::FormatException&) {
        throw ApiException(ApiErrorKind::invalidResponse, QStringLiteral("O servidor devolveu dados inválidos."));
    }
}

RemoteSharedContentRepository::RemoteSharedContentRepository(std::shared_ptr<RemoteSharedContentDataSource> source)
    : _source(std::move(source)) {}

void RemoteSharedContentRepository::activateSession(const auth::AuthenticatedSessionIdentity& identity) {
    // Changes the shared record in place, because running fetches hold the same record and must
    // see the change. Each activation allocates a new identity object, even for equal values.
    _session->identity = std::make_shared<const auth::AuthenticatedSessionIdentity>(identity);
    _session->generation += 1;
}

void RemoteSharedContentRepository::clearSession() {
    _session->identity.reset();
    _session->generation += 1;
}

QCoro::Task<SharedContentPage> RemoteSharedContentRepository::fetchPage(QString conversationId,
                                                                        SharedContentFilter filter,
                                                                        std::optional<QString> after) {
    // The local copies keep the record and the source alive across the await, so nothing after it
    // needs the repository itself.
    const std::shared_ptr<Session> session = _session;
    const auto identity = session->identity;
    if (!identity) throw SharedContentSessionChangedException();
    const std::int64_t generation = session->generation;
    const std::shared_ptr<RemoteSharedContentDataSource> source = _source;
    std::exception_ptr failure;
    SharedContentPage page;
    try {
        page = co_await source->fetchSharedContent(std::move(conversationId), filter, std::move(after));
    } catch (...) {
        // Kept rather than rethrown here, so that the session check comes first: a failure from an
        // ended session is reported as a session change, not as its own error.
        failure = std::current_exception();
    }
    // The very same identity object, not an equal one: a re-activation for the same user is a
    // new session whose screen must not receive this answer.
    if (session->identity != identity || session->generation != generation) {
        throw SharedContentSessionChangedException();
    }
    if (failure) std::rethrow_exception(failure);
    co_return page;
}

}  // namespace trivalo::conversations
