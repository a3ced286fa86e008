#pragma once

// Ids that a server or a person could hand to a repository and that must never leave the one path
// segment they are put in, and a probe that sends each through the real REST transport to see
// exactly which address would be reached.

#include "core/network/http_api_client.h"
#include "support/fake_clock.h"
#include "support/fake_http_client.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace trivalo::testing {

struct HostilePathId {
    QString id;
    // How the id appears in the address; empty when it must be refused before anything is sent.
    QString encoded;
};

inline const std::vector<HostilePathId>& hostilePathIds() {
    static const std::vector<HostilePathId> ids = {
        {QStringLiteral(".."), {}},
        {QStringLiteral("."), {}},
        {QString(), {}},
        {QStringLiteral("a/b"), QStringLiteral("a%2Fb")},
        {QStringLiteral("%2e%2e"), QStringLiteral("%252e%252e")},
        {QStringLiteral("?x"), QStringLiteral("%3Fx")},
        {QStringLiteral("#x"), QStringLiteral("%23x")},
    };
    return ids;
}

// The REST transport over a FakeHttpClient that answers every request at once.
class HostileIdProbe {
public:
    using Refusal = std::function<bool(std::exception_ptr)>;

    static inline const QString base = QStringLiteral("https://api.example.test");

    HostileIdProbe() {
        _http->responder = [](const network::HttpRequest&) { return FakeHttpClient::reply(200, "{}"); };
    }

    std::shared_ptr<network::ApiClient> client() const { return _client; }

    // A refusal of type E that `check` accepts.
    template<class E, class Check>
    static Refusal refusedAs(Check check) {
        return [check](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const E& failure) {
                return static_cast<bool>(check(failure));
            } catch (...) {
                return false;
            }
        };
    }

    // Runs `call(id)` for every hostile id. An id with an encoded form must reach exactly one
    // request, `method` to `pathPattern` with the encoded id in place of "%1"; any other id (every
    // one when `refuseAll`, for callers that accept only their own id shape) must fail with what
    // `isRefusal` accepts and send nothing. How a sent request's answer is read is not checked.
    template<class Call>
    void check(const char* operation, const QByteArray& method, const QString& pathPattern, Call call,
               const Refusal& isRefusal, bool refuseAll = false) {
        for (const HostilePathId& hostile : hostilePathIds()) {
            SCOPED_TRACE(std::string(operation) + " with id \"" + hostile.id.toStdString() + "\"");
            const std::size_t before = _http->count();
            auto outcome = std::make_shared<Outcome>();
            QCoro::Task<void> running = settle(call(hostile.id), outcome);
            _clock.pump();
            EXPECT_TRUE(outcome->done);
            if (refuseAll || hostile.encoded.isEmpty()) {
                EXPECT_EQ(_http->count(), before);
                EXPECT_TRUE(outcome->error && isRefusal(outcome->error)) << "not refused with the caller's error";
            } else if (_http->count() != before + 1) {
                ADD_FAILURE() << "sent " << _http->count() - before << " requests";
            } else {
                const network::HttpRequest& sent = _http->at(before).request;
                EXPECT_EQ(sent.method, method);
                EXPECT_EQ(sent.url.toString(QUrl::FullyEncoded), base + pathPattern.arg(hostile.encoded));
            }
        }
    }

private:
    struct Outcome {
        bool done = false;
        std::exception_ptr error;
    };

    template<class T>
    static QCoro::Task<void> settle(QCoro::Task<T> task, std::shared_ptr<Outcome> outcome) {
        try {
            co_await task;
        } catch (...) {
            outcome->error = std::current_exception();
        }
        outcome->done = true;
    }

    async::FakeClock _clock;
    std::shared_ptr<FakeHttpClient> _http = std::make_shared<FakeHttpClient>();
    std::shared_ptr<network::HttpApiClient> _client =
        std::make_shared<network::HttpApiClient>(_http, QUrl(base + u'/'), _clock);
};

}  // namespace trivalo::testing
