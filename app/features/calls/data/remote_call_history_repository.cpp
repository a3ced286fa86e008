/*
 * Fetches pages of call history over HTTP and refuses an answer once the session it was asked for
 * is no longer the bound one. Binding and unbinding change one Binding object that the repository
 * shares with its running requests. A request notes the session object and the generation before
 * it is sent, compares both when the answer or an error arrives, and hands out the page only if
 * neither moved. A session must be activated before the first fetch, or the fetch fails without
 * sending anything.
 */
#include "features/calls/data/remote_call_history_repository.h"

#include "core/network/api_exception.h"

namespace trivalo::calls {

// What a request compares after its answer: a new session object per binding, so that binding the
// same identity again still ends the requests of the earlier binding.
struct RemoteCallHistoryRepository::Binding {
    std::shared_ptr<const auth::AuthenticatedSessionIdentity> session;
    std::int64_t generation = 0;
};

namespace {

using Binding = RemoteCallHistoryRepository::Binding;

// A free coroutine that takes both pointers by value, so its frame keeps the client and the
// binding alive without touching the repository.
QCoro::Task<CallHistoryPage> fetchPage(std::shared_ptr<network::ApiClient> client, std::shared_ptr<Binding> binding,
                                       std::optional<QString> after) {
    if (after && after->isEmpty()) {
        throw CallHistoryArgumentError(QStringLiteral("after"), QStringLiteral("Cursor must not be empty."));
    }
    if (!binding->session) throw CallHistorySessionChangedException::instance();
    // Holding the pointer keeps the old identity object alive, so a later binding cannot get the
    // same address and pass for this one.
    const std::shared_ptr<const auth::AuthenticatedSessionIdentity> session = binding->session;
    const std::int64_t generation = binding->generation;
    const auto unchanged = [&] { return binding->session == session && binding->generation == generation; };

    std::exception_ptr failure;
    try {
        network::GetOptions options;
        // The server chooses the page size.
        if (after) options.queryParameters = network::QueryParameters{{QStringLiteral("after"), *after}};
        auto request = client->get(RemoteCallHistoryRepository::path, std::move(options));
        const network::ApiResponse<formatting::Json> response = co_await std::move(request);
        CallHistoryPage page = CallHistoryPage::fromJson(response.data);
        if (unchanged()) co_return page;
        // Stored instead of thrown, because a throw inside this try would land in the catch-all
        // below.
        failure = std::make_exception_ptr(CallHistorySessionChangedException::instance());
    } catch (const CallHistoryFormatException& error) {
        failure = unchanged() ? std::make_exception_ptr(network::ApiException(
                                    network::ApiErrorKind::invalidResponse,
                                    QStringLiteral("The server returned invalid call history."), std::nullopt,
                                    std::nullopt, std::nullopt, error.message()))
                              : std::make_exception_ptr(CallHistorySessionChangedException::instance());
    } catch (...) {
        // A changed binding outranks the real error: a timeout that arrives after sign-out is
        // reported as a session change.
        failure = unchanged() ? std::current_exception()
                              : std::make_exception_ptr(CallHistorySessionChangedException::instance());
    }
    std::rethrow_exception(failure);
}

}  // namespace

RemoteCallHistoryRepository::RemoteCallHistoryRepository(std::shared_ptr<network::ApiClient> client)
    : _client(std::move(client)), _binding(std::make_shared<Binding>()) {}

QCoro::Task<CallHistoryPage> RemoteCallHistoryRepository::getCallHistory(std::optional<QString> after) {
    return fetchPage(_client, _binding, std::move(after));
}

void RemoteCallHistoryRepository::activateSession(const auth::AuthenticatedSessionIdentity& identity) {
    _binding->session = std::make_shared<const auth::AuthenticatedSessionIdentity>(identity);
    // Bind, clear and bind again give generations 1, 2 and 3, so a request started at 1 is refused
    // at 3.
    ++_binding->generation;
}

void RemoteCallHistoryRepository::clearSession() {
    _binding->session.reset();
    ++_binding->generation;
}

std::optional<auth::AuthenticatedSessionIdentity> RemoteCallHistoryRepository::boundSession() const {
    if (!_binding->session) return std::nullopt;
    return *_binding->session;
}

std::int64_t RemoteCallHistoryRepository::sessionGeneration() const { return _binding->generation; }

}  // namespace trivalo::calls
