/*
 * Runs Quorvel coroutines inside a GoogleTest fixture and turns their results into something a
 * test can compare. `start` wraps a task in `settleInto`, which writes the value or the exception
 * into a shared `Outcome`; `run` does the same and then pumps the fake clock once. The fixture
 * owns the clock, the fake engine and the wrapped tasks, so a reply is scripted first and
 * delivered by a later pump. The free functions at the end build engine-shaped maps out of one
 * another, and `with` derives variants from them.
 */
#pragma once

#include "core/platform/channel_exceptions.h"
#include "quorvel/peer_connection.h"
#include "quorvel/quorvel_errors.h"
#include "support/fake_clock.h"
#include "support/fake_quorvel_engine.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <ostream>
#include <type_traits>
#include <vector>

namespace trivalo::platform {
// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in this namespace;
// a failed comparison then shows the value's text instead of raw bytes.
inline void PrintTo(const EncodableValue& value, std::ostream* out) {
    *out << value.debugString().toStdString();
}
}  // namespace trivalo::platform

namespace trivalo::quorvel {

// How an operation ended, as one comparable text: the value's own summary, or the failure's kind
// and text ("failed: Unable to ...", "format error", "platform error <code>", "missing").
inline QString failureText(std::exception_ptr error) {
    // Rethrowing is the way to get back the concrete type behind an exception_ptr. Handlers are
    // tried from top to bottom, so a type derived from a listed one would have to stand above it.
    try {
        std::rethrow_exception(error);
    } catch (const QuorvelException& failure) {
        return QStringLiteral("failed: ") + failure.message();
    } catch (const QuorvelFormatException&) {
        return QStringLiteral("format error");
    } catch (const platform::PlatformException& failure) {
        return QStringLiteral("platform error ") + failure.code();
    } catch (const platform::MissingPluginException&) {
        return QStringLiteral("missing");
    } catch (...) {
        return QStringLiteral("other error");
    }
}

// Shared by the test and the wrapping coroutine. While `done` is false, neither an empty `value`
// nor a null `error` says anything about how the task will end.
template <typename T>
struct Outcome {
    bool done = false;
    // A void task has no value to keep, so a bool stands in and turns true on success. Other
    // results sit in an optional, which needs no default constructor of T.
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;

    QString failure() const { return error ? failureText(error) : QString(); }
};

// Both parameters are taken by value so that they live in the coroutine frame; a reference could
// dangle once the caller returns while the task is still suspended.
template <typename T>
QCoro::Task<void> settleInto(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            outcome->value = true;
        } else {
            outcome->value = co_await task;
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    // Reached after success and after failure alike, because the handler above swallows the
    // exception. Set last, so a true `done` means the result is already in place.
    outcome->done = true;
}

// A fake engine on a fake clock: nothing is answered until the test pumps.
class QuorvelTest : public ::testing::Test {
protected:
    template <typename T>
    std::shared_ptr<Outcome<T>> start(QCoro::Task<T> task) {
        auto outcome = std::make_shared<Outcome<T>>();
        // The wrapper is kept with the fixture because the caller receives only the outcome and
        // has nothing else that holds the coroutine.
        _running.push_back(settleInto(std::move(task), outcome));
        return outcome;
    }

    // For operations that one pump can finish. With a held reply the expectation fails, but the
    // outcome is still returned; such tests use `start` and pump themselves.
    template <typename T>
    std::shared_ptr<Outcome<T>> run(QCoro::Task<T> task) {
        auto outcome = start(std::move(task));
        clock.pump();
        EXPECT_TRUE(outcome->done);
        return outcome;
    }

    // A connection the engine calls "pc1", with the log cleared after its creation.
    RTCPeerConnectionPtr connect(const QString& id = QStringLiteral("pc1")) {
        engine.script(QStringLiteral("createPeerConnection"),
                      FakeQuorvelEngine::Reply::success(EncodableMap{{"peerConnectionId", id}}));
        auto outcome = run(createPeerConnection(EncodableMap{}));
        // Two checks in one: the optional must be filled and the pointer inside it must not be
        // null.
        EXPECT_TRUE(outcome->value && *outcome->value) << outcome->failure().toStdString();
        engine.clearRequests();
        // The finished task still holds its outcome: the test must own the only reference.
        RTCPeerConnectionPtr connection = outcome->value ? std::move(*outcome->value) : nullptr;
        // Moving out of the optional leaves it engaged with a moved-from pointer; the reset makes
        // it plainly empty.
        outcome->value.reset();
        return connection;
    }

    // Members are destroyed in reverse order: the stored tasks go first, then the engine, then the
    // clock. Reordering them would let tasks outlive the objects they were started against.
    async::FakeClock clock;
    FakeQuorvelEngine engine;

private:
    std::vector<QCoro::Task<void>> _running;
};

// Engine maps as the engine sends them.
inline EncodableMap trackMap(const QString& id, const QString& kind) {
    return EncodableMap{{"id", id}, {"label", id + QStringLiteral("-label")}, {"kind", kind}, {"enabled", true}};
}

inline EncodableMap rtpParameters() {
    return EncodableMap{{"encodings", EncodableList{EncodableMap{{"active", true}, {"maxBitrate", 500000}}}},
                        {"headerExtensions", EncodableList{EncodableMap{{"uri", "urn:x"}, {"id", 1}}}},
                        {"codecs", EncodableList{EncodableMap{{"payloadType", 111}, {"name", "opus"}}}},
                        {"rtcp", EncodableMap{{"reducedSize", true}, {"cname", "c"}}}};
}

// Without a track argument the "track" key is still present and holds an empty map.
inline EncodableMap senderMap(const QString& id, EncodableMap track = {}) {
    return EncodableMap{{"senderId", id}, {"track", std::move(track)}, {"rtpParameters", rtpParameters()},
                        {"ownsTrack", false}};
}

inline EncodableMap receiverMap(const QString& id, EncodableMap track) {
    return EncodableMap{{"receiverId", id}, {"track", std::move(track)}, {"rtpParameters", rtpParameters()}};
}

// The nested ids derive from `id`: "t1" gives mid "t1-mid", sender "t1-s", receiver "t1-r" and the
// video track "t1-t". The sender carries no track.
inline EncodableMap transceiverMap(const QString& id, const QString& direction) {
    return EncodableMap{{"transceiverId", id},
                        {"direction", direction},
                        {"mid", id + QStringLiteral("-mid")},
                        {"sender", senderMap(id + QStringLiteral("-s"))},
                        {"receiver", receiverMap(id + QStringLiteral("-r"), trackMap(id + QStringLiteral("-t"), "video"))}};
}

// A copy of `map` with `key` set to `value` (or removed when `value` is none).
inline EncodableMap with(EncodableMap map, const char* key, std::optional<EncodableValue> value) {
    if (value) {
        map.insert(key, *value);
    } else {
        map.remove(EncodableValue(key));
    }
    return map;
}

}  // namespace trivalo::quorvel
