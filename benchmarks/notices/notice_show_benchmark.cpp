/*
 * Times how long a notice takes from a "show" call on the app side of a channel link until the
 * notification service sees the Notify, and sets that against a bare D-Bus Notify to the same
 * service. Both benchmarks read the service's count of notices, start a clock, send, and spin the
 * event loop until the count rises. The raw one runs first and leaves its median in a global, from
 * which the second works out its ratio. Everything runs on a private desktop, which has to be up
 * before the Qt application connects.
 */
#include "linux_system_notices.h"
#include "qt_native_window.h"

#include "core/platform/local_channel_link.h"
#include "core/platform/method_channel.h"
#include "support/notification_service.h"
#include "support/private_desktop.h"
#include "support/task_waiting.h"

#include <benchmark/benchmark.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace trivalo;
using platform::EncodableMap;
using platform::EncodableValue;

constexpr const char* kAccount = "0123456789abcdef01234567";
constexpr const char* kConversation = "aaaaaaaaaaaaaaaaaaaaaaaa";

// Breaks a circle: the window wants its sink at creation, while the bridge can only be made from a
// finished window. Until the bridge is set, messages are reported as not handled.
struct BridgeSink final : host::HostMessageSink {
    host::NoticesBridge* bridge = nullptr;
    bool dispatchMessage(const host::HostMessage& message) override {
        return bridge != nullptr && bridge->handleWindowMessage(message);
    }
};

// Takes a copy, so sorting leaves the caller's samples in order. An even count gives the upper of
// the two middle values: with 300 samples, index 150, the 151st smallest.
double medianOf(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs the loop without sleeping until the service has seen `count` Notify calls.
bool pumpUntilNotified(const testing::NotificationService& service, std::size_t count) {
    QElapsedTimer bound;
    bound.start();
    while (service.notices().size() < count) {
        // With no events waiting, processEvents returns at once, so the loop spins and no wake-up
        // delay enters the measured time. The ten-second bound keeps a lost Notify from hanging
        // the run.
        if (bound.elapsed() > 10'000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

// In microseconds; stays 0 when the raw benchmark was filtered out or skipped, and then no ratio
// is reported.
double g_rawMedianUs = 0;

void BM_RawNotify(benchmark::State& state) {
    testing::NotificationService service;
    if (!service.owns()) {
        state.SkipWithError("the service could not own its name");
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    std::vector<double> times;
    for (auto _ : state) {
        QDBusMessage notify = QDBusMessage::createMethodCall(
            QString::fromLatin1(testing::NotificationService::serviceName),
            QString::fromLatin1(testing::NotificationService::objectPath),
            QString::fromLatin1(testing::NotificationService::serviceName), QStringLiteral("Notify"));
        const QStringList actions{QStringLiteral("default"), QStringLiteral("Abrir")};
        // The order and integer types follow the Notify signature: 0u replaces no earlier notice,
        // and -1 leaves the expiry to the service. Actions come in pairs of key and label.
        notify << QStringLiteral("Trivalo") << 0u << QString() << QStringLiteral("Ana") << QStringLiteral("Oi")
               << actions << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("trivalo")}} << -1;
        const std::size_t before = service.notices().size();
        QElapsedTimer clock;
        clock.start();
        // The reply is not awaited: the sample ends when the call reaches the service.
        bus.asyncCall(notify);
        if (!pumpUntilNotified(service, before + 1)) {
            state.SkipWithError("the Notify never arrived");
            return;
        }
        times.push_back(clock.nsecsElapsed() / 1000.0);
    }
    g_rawMedianUs = medianOf(times);
    state.counters["median_us"] = g_rawMedianUs;
}

void BM_ShowToNotify(benchmark::State& state) {
    testing::NotificationService service;
    if (!service.owns()) {
        state.SkipWithError("the service could not own its name");
        return;
    }
    platform::LocalChannelLink link;
    host::QtNativeWindow window;
    BridgeSink sink;
    if (!window.create("bench", {0, 0, 200, 100}, sink)) {
        state.SkipWithError("no window");
        return;
    }
    std::unique_ptr<host::NoticesBridge> bridge = host::makeSystemNotices(link.hostSide(), window, host::systemClock());
    if (!bridge) {
        state.SkipWithError("no system-notices bridge on this machine");
        return;
    }
    sink.bridge = bridge.get();
    // The sink lets go of the bridge first, so a message sent during teardown can't reach a
    // destroyed object; the bridge then goes before the window it was made with.
    auto finish = [&] {
        sink.bridge = nullptr;
        bridge.reset();
        window.destroy();
    };
    const platform::MethodChannel app(QStringLiteral("trivalo/system_notices"), link.appSide());
    auto configure = [&](bool preview) {
        testing::waitForTask(app.invokeMethod(
            QStringLiteral("configure"),
            EncodableMap{{"accountId", kAccount}, {"messages", true}, {"preview", preview}, {"lockContent", false},
                         {"quietUntil", "0"}, {"language", "pt"}}));
    };
    configure(true);
    // As the app asks at its start; the host meets the notification service meanwhile.
    testing::waitForTask(app.invokeMethod(QStringLiteral("permission"), EncodableMap{{"ask", false}}));
    testing::waitUntil([&] { return service.capabilityQueries() > 0; });
    // The condition never holds, so this simply runs the loop for 200 ms and lets start-up work
    // settle before the first sample.
    testing::waitUntil([] { return false; }, std::chrono::milliseconds(200));

    std::vector<double> times;
    uint64_t message = 0;
    for (auto _ : state) {
        // A fresh id for each show, in hexadecimal padded to 24 digits: the 17th message ends in
        // 11.
        const QString messageId = QStringLiteral("%1").arg(++message, 24, 16, QLatin1Char('0'));
        const EncodableMap show{{"type", "chat.message"}, {"recipientId", kAccount},
                                {"conversationId", kConversation}, {"messageId", messageId},
                                {"title", "Ana"}, {"body", "Oi"}};
        const std::size_t before = service.notices().size();
        QElapsedTimer clock;
        clock.start();
        // The task is held, not awaited, because the clock stops at the Notify; its reply is
        // collected later, with timing paused.
        QCoro::Task<EncodableValue> reply = app.invokeMethod(QStringLiteral("show"), EncodableValue(show));
        if (!pumpUntilNotified(service, before + 1)) {
            state.SkipWithError("the Notify never arrived");
            finish();
            return;
        }
        times.push_back(clock.nsecsElapsed() / 1000.0);
        state.PauseTiming();
        testing::waitForTask(std::move(reply));
        // Switching the preview off and on withdraws every notice, so each show starts alike.
        configure(false);
        configure(true);
        state.ResumeTiming();
    }
    const double median = medianOf(times);
    state.counters["median_us"] = median;
    if (g_rawMedianUs > 0) state.counters["raw_ratio"] = median / g_rawMedianUs;
    finish();
}

// Benchmarks run in the order registered, so the raw median is ready before the ratio needs it.
BENCHMARK(BM_RawNotify)->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShowToNotify)->Iterations(300)->Unit(benchmark::kMicrosecond);

}  // namespace

// On a desktop of the run's own (its bus carries the service), made before the Qt application.
int main(int argc, char** argv) {
    trivalo::testing::PrivateDesktop desktop;
    if (!desktop.start()) {
        std::fprintf(stderr, "no private desktop: %s\n", desktop.failure().c_str());
        return 1;
    }
    QGuiApplication application(argc, argv);
    // Qt has already taken its own options out of argv and this call removes the benchmark ones,
    // so whatever is left counts as unrecognized.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
