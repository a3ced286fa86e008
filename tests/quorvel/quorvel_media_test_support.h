#pragma once

#include "quorvel/local_audio_control.h"
#include "quorvel/media_stream.h"
#include "quorvel/webrtc.h"
#include "quorvel_test_support.h"

#include <QStringList>

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace trivalo::quorvel {

// The method calls after the engine's "initialize".
inline std::vector<QString> callsBesidesInitialize(const FakeQuorvelEngine& engine) {
    std::vector<QString> names;
    for (const QString& name : engine.methodNames()) {
        if (name != QLatin1String("initialize")) names.push_back(name);
    }
    return names;
}

// How a media operation ended, with the binding's state and argument errors told apart.
inline QString mediaFailure(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const QuorvelStateError& failure) {
        return QStringLiteral("state: ") + failure.message();
    } catch (const QuorvelArgumentError& failure) {
        return QStringLiteral("argument %1: %2").arg(failure.name(), failure.message());
    } catch (...) {
        return failureText(std::current_exception());
    }
}

template <typename T>
QString ending(const std::shared_ptr<Outcome<T>>& outcome) {
    if (!outcome->done) return QStringLiteral("pending");
    return outcome->error ? mediaFailure(outcome->error) : QStringLiteral("ok");
}

// The binding's time limits run on the test's clock.
class QuorvelMediaTest : public QuorvelTest {
protected:
    void SetUp() override { WebRTC::bindClock(&clock); }
    void TearDown() override {
        clock.pump();
        WebRTC::bindClock(nullptr);
    }
};

// A microphone track map as local capture sends it.
inline EncodableMap micMap(const QString& id, EncodableValue token, EncodableValue version = 1) {
    EncodableMap map = trackMap(id, "audio");
    map.insert("localAudioControlToken", std::move(token));
    map.insert("localAudioControlVersion", std::move(version));
    return map;
}

// The engine's exact echo of a change request.
inline EncodableMap echoOf(const QString& trackId, const QString& token, const QString& operationId, bool enabled) {
    return EncodableMap{{"version", 1}, {"trackId", trackId}, {"token", token}, {"operationId", operationId},
                        {"enabled", enabled}};
}

}  // namespace trivalo::quorvel
