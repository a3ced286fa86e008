#include "quorvel_engine/quorvel_host.h"

#include "quorvel_engine/host_audio_output.h"
#include "quorvel_engine/host_context.h"
#include "quorvel_engine/host_desktop_capture.h"
#include "quorvel_engine/host_event_stream.h"
#include "quorvel_engine/peer_connection_host.h"
#include "quorvel_engine/host_media.h"

#include "core/platform/method_channel.h"

#include "rtc_base/logging.h"

#include <optional>

namespace trivalo::quorvel_engine {

namespace {

const QString kMethodChannel = QStringLiteral("Quorvel.Method");

// The binding's log levels; anything else leaves the level as it is.
std::optional<rtc::LoggingSeverity> severityFrom(const QString& text) {
    if (text == QLatin1String("verbose")) return rtc::LS_VERBOSE;
    if (text == QLatin1String("info")) return rtc::LS_INFO;
    if (text == QLatin1String("warning")) return rtc::LS_WARNING;
    if (text == QLatin1String("error")) return rtc::LS_ERROR;
    if (text == QLatin1String("none")) return rtc::LS_NONE;
    return std::nullopt;
}

// The synthetic device is the engine's own (null), so that its counters stay readable.
rtc::scoped_refptr<webrtc::AudioDeviceModule> audioDeviceFor(AudioDeviceChoice choice) {
    if (choice == AudioDeviceChoice::synthetic) return nullptr;
    return createAudioDevice(choice, nullptr);
}

}  // namespace

// The engine itself: its threads, the audio device and the factory, the connections and the media.
// Built at the first request, so that an app that never calls starts and runs without it.
struct QuorvelHost::Running {
    Running(platform::BinaryMessenger& messenger, const QuorvelHostOptions& options, HostMethodTable& methods,
            HostEventStream& generalEvents)
        : core(std::make_shared<EngineCore>(audioDeviceFor(options.audioDevice))),
          engine(core),
          context{*core, messenger, methods, nullptr, nullptr, &generalEvents} {
        peerConnections = std::make_unique<PeerConnectionHost>(context, engine);
        media = std::make_unique<HostMedia>(context, options.camera);
        desktop = std::make_unique<HostDesktopCapture>(context, *media, options.desktop);
        audioOutput = std::make_unique<HostAudioOutput>(context);
    }
    ~Running() {
        audioOutput.reset();
        desktop.reset();
        media.reset();
        peerConnections.reset();
    }

    std::shared_ptr<EngineCore> core;
    Engine engine;
    HostContext context;
    std::unique_ptr<PeerConnectionHost> peerConnections;
    // Built after the connections and destroyed before them: renderers let go of remote tracks
    // and local tracks stop before the connections that send them close.
    std::unique_ptr<HostMedia> media;
    // Its captures are local tracks of the media half, which stops them.
    std::unique_ptr<HostDesktopCapture> desktop;
    std::unique_ptr<HostAudioOutput> audioOutput;
};

struct QuorvelHost::Private {
    Private(platform::BinaryMessenger& messenger, QuorvelHostOptions options)
        : messenger(messenger), options(options), generalEvents(messenger, QStringLiteral("Quorvel.Event")) {}

    Running& running() {
        if (!engine) engine = std::make_unique<Running>(messenger, options, methods, generalEvents);
        return *engine;
    }

    platform::BinaryMessenger& messenger;
    QuorvelHostOptions options;
    HostMethodTable methods;
    // Engine-wide events: the app listens from its first request on; the halves report there.
    HostEventStream generalEvents;
    std::unique_ptr<Running> engine;
};

QuorvelHost::QuorvelHost(platform::BinaryMessenger& hostSide, QuorvelHostOptions options)
    : _d(std::make_unique<Private>(hostSide, options)) {
    _d->methods.add(QStringLiteral("initialize"), [](const platform::EncodableMap& arguments,
                                                     std::unique_ptr<platform::MethodResult> result) {
        // A repeated "initialize" is answered like the first.
        const auto* options = arguments.find("options");
        const auto* map = options ? options->getIf<platform::EncodableMap>() : nullptr;
        const auto* severity = map ? map->find("logSeverity") : nullptr;
        if (const auto* text = severity ? severity->getIf<QString>() : nullptr) {
            if (const auto level = severityFrom(*text)) rtc::LogMessage::LogToDebug(*level);
        }
        result->success();
    });
    platform::MethodChannel(kMethodChannel, hostSide)
        .setMethodCallHandler([d = _d.get()](platform::MethodCall call, std::unique_ptr<platform::MethodResult> result) {
            // The halves add their methods when they are built.
            d->running();
            if (!d->methods.dispatch(call.method, call.arguments, result)) result->notImplemented();
        });
}

QuorvelHost::~QuorvelHost() {
    platform::MethodChannel(kMethodChannel, _d->messenger).setMethodCallHandler({});
    _d->engine.reset();
}

bool QuorvelHost::isEngineRunning() const { return _d->engine != nullptr; }

AudioDeviceCounters QuorvelHost::audioDeviceCounters() const {
    return _d->engine ? _d->engine->core->audioDeviceCounters() : AudioDeviceCounters{};
}

std::size_t QuorvelHost::openPeerConnectionCount() const {
    return _d->engine ? _d->engine->peerConnections->connectionCount() : 0;
}

std::size_t QuorvelHost::textureCount() const { return _d->engine ? _d->engine->media->textureCount() : 0; }

}  // namespace trivalo::quorvel_engine
