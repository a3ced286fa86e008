/*
 * Stands in for the sign-in API in tests that must control when and how each call is answered.
 * Every call is written to a log and gets a completer at the back of the queue for its kind, and
 * the task it returns waits on that completer. A test answers by completing the entry, or fails
 * whatever is still open in one go.
 */
#pragma once

// A passwordless sign-in API whose calls wait until the test answers them.

#include "core/async/completer.h"
#include "features/auth/data/configured_login_api.h"

#include <QStringList>

#include <deque>
#include <memory>
#include <ostream>
#include <stdexcept>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace trivalo::auth::testing {

class FakeConfiguredLoginApi final : public ConfiguredLoginApi {
public:
    // The overrides below never reach into the base, so they need neither of its two arguments.
    FakeConfiguredLoginApi() : ConfiguredLoginApi(nullptr, nullptr) {}

    QStringList calls;  // "policy", "start:<method>:<destination>[:sms]", "verify:<id>:<code>", "onboard:..."
    // One completer per call, in call order, so index 0 answers the first call. Answered ones stay
    // in the queue, which keeps the indexes steady.
    std::deque<async::Completer<LoginPolicy>> policies;
    std::deque<async::Completer<QString>> starts;
    std::deque<async::Completer<LoginDecision>> verifies;
    std::deque<async::Completer<AuthResponse>> onboards;

    // Not a coroutine itself, so the log entry and the completer exist as soon as it is called,
    // even before the task is awaited. The other three overrides work the same way.
    QCoro::Task<LoginPolicy> policy() override {
        calls << QStringLiteral("policy");
        policies.emplace_back();
        return wait(policies.back().future());
    }
    QCoro::Task<QString> start(QString platform, QString method, QString destination, bool bySms) override {
        // The platform comes first in the entry, as in "start:windows:email:x", and ":sms" is
        // added only when bySms is set.
        calls << QStringLiteral("start:%1:%2:%3%4").arg(platform, method, destination, bySms ? ":sms" : "");
        starts.emplace_back();
        return wait(starts.back().future());
    }
    QCoro::Task<LoginDecision> verify(QString challengeId, QString value, bool) override {
        calls << QStringLiteral("verify:%1:%2").arg(challengeId, value);
        verifies.emplace_back();
        return wait(verifies.back().future());
    }
    QCoro::Task<AuthResponse> onboard(QString profileToken, QString name, QString username,
                                      std::optional<QString> phone) override {
        // A missing phone is logged as "-", which tells it apart from an empty one.
        calls << QStringLiteral("onboard:%1:%2:%3:%4").arg(profileToken, name, username, phone.value_or("-"));
        onboards.emplace_back();
        return wait(onboards.back().future());
    }

    // Fails every call still unanswered, as a closed connection would: a caller left waiting
    // forever would never end.
    void dropHeld() {
        const auto closed = std::make_exception_ptr(std::runtime_error("connection closed"));
        failAll(policies, closed);
        failAll(starts, closed);
        failAll(verifies, closed);
        failAll(onboards, closed);
    }

private:
    template <class T>
    static void failAll(std::deque<async::Completer<T>>& held, const std::exception_ptr& error) {
        for (auto& completer : held) {
            // Calls already answered are skipped, so this can run after a test has completed some
            // of them.
            if (!completer.isCompleted()) completer.completeError(error);
        }
    }

    // The future is taken by value and so lives in the coroutine frame for as long as the caller
    // waits.
    template <class T>
    static QCoro::Task<T> wait(async::Future<T> future) {
        co_return co_await future;
    }
};

// A configured policy with email on both platforms. Tests that need to tell two policies apart can
// pass different revisions.
inline LoginPolicy emailPolicy(int64_t revision = 1) {
    LoginPolicy policy;
    policy.configured = true;
    policy.mobileMethod = QStringLiteral("email");
    policy.windowsMethod = QStringLiteral("email");
    policy.revision = revision;
    return policy;
}

}  // namespace trivalo::auth::testing
