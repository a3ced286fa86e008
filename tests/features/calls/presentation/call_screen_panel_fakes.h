#pragma once

#include "base/exception.h"
#include "core/async/completer.h"
#include "features/calls/presentation/screen_share/call_screen_panel_runtime.h"
#include "quorvel/video_renderer.h"

#include <QList>
#include <QStringList>

#include <functional>

#include <optional>

namespace trivalo::calls {

// A presented controller whose consent is active and idle, with `edit` applied.
inline CallScreenPanelFacts activeScreenFacts(const std::function<void(CallScreenPanelFacts&)>& edit = {}) {
    CallScreenPanelFacts facts;
    facts.controller = 1;
    facts.consentActive = true;
    facts.status = CallScreenPanelStatus::Idle;
    if (edit) edit(facts);
    return facts;
}

// A screen-sharing runtime whose facts the test sets. Every operation is written down by name
// (the request with its source) and ends when the test says: at once, or when `hold` is set,
// once the test completes `held`. `failing` names operations that throw.
class FakeCallScreenRuntime : public CallScreenPanelRuntime {
public:
    CallScreenPanelFacts now;
    quorvel::RTCVideoRenderer* frame = nullptr;
    QStringList ran;
    QList<CallScreenCaptureSelection> requested;
    QStringList failing;
    int showCalls = 0;
    int showScreens = 0;
    int listings = 0;
    // The catalogue: sources, or none for a listing that fails; `listingGate` holds it open.
    std::optional<std::vector<CallScreenCaptureSelection>> sources = std::vector<CallScreenCaptureSelection>{};
    std::optional<async::Completer<void>> listingGate;
    // Told the name of every operation as it starts.
    std::function<void(const QString&)> onRun;

    void set(CallScreenPanelFacts facts) {
        now = facts;
        emit changed();
    }

    CallScreenPanelFacts facts() const override { return now; }
    quorvel::RTCVideoRenderer* renderer() const override { return frame; }

    QCoro::Task<void> request(CallScreenCaptureSelection selection) override {
        requested.append(selection);
        return finish(QStringLiteral("request"));
    }
    QCoro::Task<void> accept() override { return finish(QStringLiteral("accept")); }
    QCoro::Task<void> decline() override { return finish(QStringLiteral("decline")); }
    QCoro::Task<void> stop() override { return finish(QStringLiteral("stop")); }
    QCoro::Task<void> refresh() override { return finish(QStringLiteral("refresh")); }
    QCoro::Task<void> synchronize() override { return finish(QStringLiteral("synchronize")); }
    void showCall() override { ++showCalls; }
    void showScreen() override { ++showScreens; }

    QCoro::Task<std::vector<CallScreenCaptureSelection>> listSources() override {
        ++listings;
        if (listingGate) co_await listingGate->future();
        if (!sources) throw Exception(QStringLiteral("listing failed"));
        // A copy: a returned lvalue is moved from by the task.
        std::vector<CallScreenCaptureSelection> listed = *sources;
        co_return listed;
    }

private:
    QCoro::Task<void> finish(QString name) {
        ran.append(name);
        if (onRun) onRun(name);
        if (failing.contains(name)) throw Exception(name + QStringLiteral(" failed"));
        co_return;
    }
};

}  // namespace trivalo::calls
