/*
 * Builds and tears down the threads, audio device and factory that connections run on. The
 * EngineCore constructor starts the threads first, picks the audio device, then creates the
 * factory over them; the destructor goes the opposite way. Engine is a thin holder of a shared
 * EngineCore and hands that same share to each connection it creates, so the threads stop when the
 * last holder lets go.
 */
#include "quorvel_engine/engine.h"

#include "quorvel_engine/engine_core.h"
#include "quorvel_engine/peer_connection.h"

#include "api/audio_codecs/builtin_audio_decoder_factory.h"
#include "api/audio_codecs/builtin_audio_encoder_factory.h"
#include "api/create_peerconnection_factory.h"
#include "api/make_ref_counted.h"
#include "api/video_codecs/builtin_video_decoder_factory.h"
#include "api/video_codecs/builtin_video_encoder_factory.h"
#include "modules/audio_processing/include/audio_processing.h"
#include "rtc_base/logging.h"
#include "rtc_base/ssl_adapter.h"

#include <mutex>

namespace trivalo::quorvel_engine {

namespace {

// Takes ownership and gives it back only once the thread runs; on a throw the unique_ptr frees the
// thread that did not start.
std::unique_ptr<rtc::Thread> startThread(std::unique_ptr<rtc::Thread> thread, const char* name) {
    thread->SetName(name, nullptr);
    if (!thread->Start()) throw EngineException(QStringLiteral("The engine's %1 thread did not start.").arg(QLatin1String(name)));
    return thread;
}

}  // namespace

EngineCore::EngineCore(rtc::scoped_refptr<webrtc::AudioDeviceModule> device) {
    static std::once_flag once;
    // Logging and SSL setup are process-wide, so a second EngineCore in the same process skips
    // them.
    std::call_once(once, [] {
        // The engine logs to standard error at its informational level otherwise.
        rtc::LogMessage::LogToDebug(rtc::LS_WARNING);
        rtc::InitializeSSL();
    });
    // Sockets live on the network thread only; the others are plain task queues.
    networkThread = startThread(rtc::Thread::CreateWithSocketServer(), "quorvel-network");
    workerThread = startThread(rtc::Thread::Create(), "quorvel-worker");
    signalingThread = startThread(rtc::Thread::Create(), "quorvel-signaling");
    // A device passed in leaves syntheticAudioDevice null, which audioDeviceCounters and
    // captureAudioOptions test to tell the two cases apart.
    if (device) {
        audioDevice = std::move(device);
    } else {
        syntheticAudioDevice = rtc::make_ref_counted<SyntheticAudioDevice>();
        audioDevice = syntheticAudioDevice;
    }
    // The factory gets raw thread pointers and owns none of them, so the threads must be running
    // now and must outlive it.
    factory = webrtc::CreatePeerConnectionFactory(
        networkThread.get(), workerThread.get(), signalingThread.get(), audioDevice,
        webrtc::CreateBuiltinAudioEncoderFactory(), webrtc::CreateBuiltinAudioDecoderFactory(),
        webrtc::CreateBuiltinVideoEncoderFactory(), webrtc::CreateBuiltinVideoDecoderFactory(),
        nullptr /* default mixer */, webrtc::AudioProcessingBuilder().Create());
    // When this throws, the destructor body does not run; the members already built are released
    // in reverse order of declaration.
    if (!factory) throw EngineException(QStringLiteral("The engine's peer connection factory could not be created."));
}

EngineCore::~EngineCore() {
    // The factory's last release runs its teardown on the signaling and worker threads, which
    // must still run; the audio device is terminated on the worker thread during it.
    factory = nullptr;
    // Both pointers may hold the same device, so both must be cleared to drop this object's
    // references while the threads still run.
    syntheticAudioDevice = nullptr;
    audioDevice = nullptr;
    signalingThread->Stop();
    workerThread->Stop();
    networkThread->Stop();
}

// Passes no device, so an engine made this way runs on the synthetic one.
Engine::Engine() : _core(std::make_shared<EngineCore>()) {}

Engine::Engine(std::shared_ptr<EngineCore> core) : _core(std::move(core)) {}

Engine::~Engine() = default;

std::unique_ptr<PeerConnection> Engine::createPeerConnection(const PeerConnectionConfiguration& configuration) {
    return std::unique_ptr<PeerConnection>(new PeerConnection(_core, configuration));
}

// All zeros with a device passed in, since only the synthetic one counts. The three values are
// read one after another, so they need not belong to the same instant.
AudioDeviceCounters EngineCore::audioDeviceCounters() const {
    if (!syntheticAudioDevice) return {};
    return {syntheticAudioDevice->capturedFrames(), syntheticAudioDevice->playedFrames(),
            syntheticAudioDevice->audiblePlayedFrames()};
}

// With a device passed in, the options stay unset, which leaves the choice of audio processing to
// the engine.
cricket::AudioOptions EngineCore::captureAudioOptions() const {
    cricket::AudioOptions options;
    if (syntheticAudioDevice) {
        options.echo_cancellation = false;
        options.auto_gain_control = false;
        options.noise_suppression = false;
        options.highpass_filter = false;
    }
    return options;
}

AudioDeviceCounters Engine::audioDeviceCounters() const {
    return _core->audioDeviceCounters();
}

}  // namespace trivalo::quorvel_engine
