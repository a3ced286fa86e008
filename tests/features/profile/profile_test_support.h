#pragma once

#include "core/async/completer.h"
#include "core/session/session_guard.h"
#include "features/profile/application/current_profile_controller.h"
#include "features/profile/data/profile.h"
#include "features/profile/data/profile_repository.h"

#include "support/fake_clock.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <stdexcept>

namespace trivalo::profile::testing {

inline Profile profileOf(const QString& id, std::optional<QString> avatarUrl = std::nullopt,
                         const QString& displayName = QStringLiteral("Ana"), const QString& about = QString()) {
    return Profile{id, displayName, std::nullopt, about, std::move(avatarUrl),
                   formatting::Instant::fromMillisecondsSinceEpoch(1'700'000'000'000)};
}

// Every call waits until the test answers it, so a test decides the order of answers.
class GatedProfileRepository final : public ProfileRepository {
public:
    struct Call {
        QString kind;  // "get" or "update"
        QString displayName;
        QString about;
        async::Completer<Profile> answer;
    };

    QCoro::Task<Profile> getMyProfile() override { return wait(Call{QStringLiteral("get"), {}, {}, {}}); }
    QCoro::Task<Profile> updateMyProfile(QString displayName, QString about) override {
        return wait(Call{QStringLiteral("update"), std::move(displayName), std::move(about), {}});
    }

    // Fails what the test left unanswered, so that no caller stays suspended past the test.
    void failUnanswered() {
        for (Call& call : calls)
            if (!call.answer.isCompleted())
                call.answer.completeError(std::make_exception_ptr(std::runtime_error("test over")));
    }

    std::deque<Call> calls;

private:
    QCoro::Task<Profile> wait(Call call) {
        async::Future<Profile> answer = call.answer.future();
        calls.push_back(std::move(call));
        co_return co_await answer;
    }
};

// A task started now whose outcome the test reads once the clock has run what was queued.
template <typename T>
class Started {
public:
    explicit Started(QCoro::Task<T> task) : _outcome(std::make_shared<trivalo::testing::detail::TaskOutcome<T>>()) {
        _settling.emplace(trivalo::testing::detail::settle(std::move(task), _outcome));
    }
    bool done() const { return _outcome->done; }
    bool failed() const { return _outcome->error != nullptr; }
    std::exception_ptr error() const { return _outcome->error; }
    const auto& value() const { return _outcome->value; }

private:
    std::shared_ptr<trivalo::testing::detail::TaskOutcome<T>> _outcome;
    std::optional<QCoro::Task<void>> _settling;
};

template <typename T>
QCoro::Task<T> awaitFuture(async::Future<T> future) {
    co_return co_await future;
}

// The own profile's controller over a gated client: every session it looks up is open (the last
// one is `life`), and the test answers each request in the order it likes.
class CurrentProfileTest : public ::testing::Test {
protected:
    // Requests a test left unanswered end here, so no load is left suspended.
    void TearDown() override {
        profiles->failUnanswered();
        clock.flushMicrotasks();
    }

    Started<std::optional<Profile>> load(bool force = false) {
        return Started<std::optional<Profile>>(awaitFuture(current.load(force)));
    }
    void answer(size_t call, const Profile& profile) {
        profiles->calls.at(call).answer.complete(profile);
        clock.flushMicrotasks();
    }
    void fail(size_t call, std::exception_ptr error) {
        profiles->calls.at(call).answer.completeError(error);
        clock.flushMicrotasks();
    }
    void answerLast(const Profile& profile) { answer(profiles->calls.size() - 1, profile); }
    void failLast(std::exception_ptr error) { fail(profiles->calls.size() - 1, std::move(error)); }

    async::FakeClock clock;
    std::shared_ptr<GatedProfileRepository> profiles = std::make_shared<GatedProfileRepository>();
    std::optional<auth::SessionLife> life;
    CurrentProfileController current{[this](const QString& userId, int64_t generation)
                                         -> std::optional<CurrentProfileController::SessionAccess> {
        life.emplace(auth::AuthenticatedSessionIdentity{userId, generation});
        return CurrentProfileController::SessionAccess{profiles, life->guard()};
    }};
};

}  // namespace trivalo::profile::testing
