#pragma once

// Helpers shared by the session tests: a key store that can pause or fail single operations,
// and a way to start a task and look at its outcome later while FakeClock runs the loop.

#include "core/async/completer.h"
#include "core/platform/secure_store.h"
#include "support/fake_secure_store.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace trivalo::auth::testing {

// The outcome of a task started with launch(): pending until the task ends.
template <class T>
struct Outcome {
    bool done = false;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;

    bool failed() const { return done && error; }
    bool succeeded() const { return done && !error; }
    QString errorMessage() const {
        if (!error) {
            return {};
        }
        try {
            std::rethrow_exception(error);
        } catch (const trivalo::Exception& e) {
            return e.message();
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        } catch (...) {
            return QStringLiteral("?");
        }
    }
};

namespace detail {
template <class T>
QCoro::Task<void> collect(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome->value = true;
        } else {
            outcome->value = co_await std::move(task);
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}
}  // namespace detail

template <class T>
std::shared_ptr<Outcome<T>> launch(QCoro::Task<T> task) {
    auto outcome = std::make_shared<Outcome<T>>();
    detail::collect<T>(std::move(task), outcome);
    return outcome;
}

// A FakeSecureStore that can hold an operation on one key until the test lets it go, or fail
// the removal of one key, so tests can look inside a running mutation.
class ScriptedSecureStore final : public platform::SecureStore {
public:
    enum class Op { read, write, remove };

    QCoro::Task<std::optional<QString>> read(QString key) override {
        co_await gate(Op::read, key);
        co_return co_await _inner.read(key);
    }
    QCoro::Task<void> write(QString key, QString value) override {
        co_await gate(Op::write, key);
        if (_failingWrites.contains(key)) {
            throw platform::SecureStoreException(QStringLiteral("injected write failure of ") + key);
        }
        co_await _inner.write(key, value);
    }
    QCoro::Task<void> remove(QString key) override {
        co_await gate(Op::remove, key);
        if (_failingRemovals.contains(key)) {
            throw platform::SecureStoreException(QStringLiteral("injected remove failure of ") + key);
        }
        co_await _inner.remove(key);
    }

    // The next `op` on `key` waits until resume(op, key).
    void pauseNext(Op op, const QString& key) { _paused[{op, key}] = async::Completer<void>(); }
    bool isPaused(Op op, const QString& key) const { return _waiting.count({op, key}) > 0; }
    void resume(Op op, const QString& key) {
        auto found = _waiting.find({op, key});
        if (found != _waiting.end()) {
            auto completer = found->second;
            _waiting.erase(found);
            completer.complete();
        }
    }

    void failRemovalOf(const QString& key) { _failingRemovals.insert(key); }
    void failWritesOf(const QString& key) { _failingWrites.insert(key); }
    void healAll() {
        _failingRemovals.clear();
        _failingWrites.clear();
    }

    platform::FakeSecureStore& inner() { return _inner; }
    QHash<QString, QString>& entries() { return _inner.entries(); }

private:
    QCoro::Task<void> gate(Op op, QString key) {
        auto found = _paused.find({op, key});
        if (found == _paused.end()) {
            co_return;
        }
        async::Completer<void> completer = found->second;
        _paused.erase(found);
        _waiting[{op, key}] = completer;
        const async::Future<void> released = completer.future();
        co_await released;
    }

    platform::FakeSecureStore _inner;
    std::map<std::pair<Op, QString>, async::Completer<void>> _paused;
    std::map<std::pair<Op, QString>, async::Completer<void>> _waiting;
    QSet<QString> _failingRemovals;
    QSet<QString> _failingWrites;
};

}  // namespace trivalo::auth::testing
