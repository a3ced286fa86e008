/*
 * Drives voice-note takes over a method channel and turns the host's untyped answers and calls
 * into typed results and signals. Outgoing calls are free coroutines that own copies of the
 * channel and their arguments, so they do not depend on the recorder that started them. Incoming
 * calls pass through one handler to receive(), which emits an event or ignores what it cannot
 * read. The provider ties that handler to its own lifetime through dispose().
 */
#include "core/platform/voice_note_recorder.h"

#include "base/json_reading.h"
#include "core/platform/device_region_client.h"

namespace trivalo::platform {

namespace {

QString invalidRecordingText() { return QStringLiteral("Gravação inválida."); }

EncodableValue idArguments(const QString& id) { return EncodableMap{{QStringLiteral("id"), id}}; }

// A free coroutine over a copy of the channel: the recorder may be gone before the host answers.
QCoro::Task<EncodableValue> invoke(MethodChannel channel, QString method, QString id) {
    auto call = channel.invokeMethod(method, idArguments(id));
    co_return co_await call;
}

QCoro::Task<void> invokeExpectingNothing(MethodChannel channel, QString method, QString id) {
    auto call = invoke(std::move(channel), std::move(method), std::move(id));
    co_await call;
}

// Waits for the host's answer and validates it in the same task, so a malformed take reaches the
// caller as a FormatException from awaiting stop().
QCoro::Task<RecordedVoiceNote> invokeStop(MethodChannel channel, QString id) {
    auto call = invoke(std::move(channel), QStringLiteral("stop"), std::move(id));
    const EncodableValue answer = co_await call;
    co_return RecordedVoiceNote::fromPlatform(answer);
}

std::optional<VoiceNoteEventKind> eventKindOf(const QString& method) {
    if (method == QLatin1String("interrupted")) return VoiceNoteEventKind::interrupted;
    if (method == QLatin1String("playbackEnded")) return VoiceNoteEventKind::playbackEnded;
    if (method == QLatin1String("limitReached")) return VoiceNoteEventKind::limitReached;
    // An unknown method name is no error here: receive() drops it, so a host that sends further
    // events does not disturb the app.
    return std::nullopt;
}

}  // namespace

QCoro::Task<std::optional<QByteArray>> readVoiceNoteWaveform(MethodChannel channel, QString path, std::int64_t durationMs) {
    auto call = channel.invokeMethod(QStringLiteral("readWaveform"),
                                     EncodableMap{{QStringLiteral("path"), path}, {QStringLiteral("durationMs"), durationMs}});
    const EncodableValue answer = co_await call;
    const QByteArray* bytes = answer.getIf<QByteArray>();
    // An answer that is not a byte array becomes none, but an exception from the call itself still
    // passes to the caller.
    co_return bytes ? std::optional(*bytes) : std::nullopt;
}

// The default for recorders without host levels: it ignores both arguments and answers none
// without asking anyone.
QCoro::Task<std::optional<QByteArray>> VoiceNoteRecorder::readWaveform(QString, std::int64_t) { co_return std::nullopt; }

RecordedVoiceNote RecordedVoiceNote::fromPlatform(const EncodableValue& answer) {
    const EncodableMap* map = answer.getIf<EncodableMap>();
    if (map == nullptr) throw formatting::FormatException(invalidRecordingText());
    // The three values stay in named locals because the getIf pointers below point into them;
    // calling getIf on the temporary would leave the pointers dangling.
    const EncodableValue path = map->value(QStringLiteral("path"));
    const EncodableValue duration = map->value(QStringLiteral("durationMs"));
    const EncodableValue size = map->value(QStringLiteral("size"));
    const QString* pathText = path.getIf<QString>();
    const int64_t* durationValue = duration.getIf<int64_t>();
    const int64_t* sizeValue = size.getIf<int64_t>();
    // Each null test comes before the dereference it guards. Both limits are inclusive: a duration
    // of 300000 passes, while 0 and 300001 are refused.
    if (pathText == nullptr || pathText->isEmpty() || durationValue == nullptr || *durationValue <= 0 ||
        *durationValue > maxDurationMs || sizeValue == nullptr || *sizeValue <= 0 || *sizeValue > maxSize) {
        throw formatting::FormatException(invalidRecordingText());
    }
    return RecordedVoiceNote(*pathText, *durationValue, *sizeValue);
}

NativeVoiceNoteRecorder::NativeVoiceNoteRecorder(BinaryMessenger& host, QObject* parent)
    : VoiceNoteRecorder(parent), _channel(channelName, host) {
    // The handler captures this, so it must be removed before the recorder goes away. The host
    // gets a success answer after the listeners have run, also for calls that receive() ignored.
    _channel.setMethodCallHandler([this](MethodCall call, std::unique_ptr<MethodResult> result) {
        receive(call);
        result->success();
    });
}

NativeVoiceNoteRecorder::~NativeVoiceNoteRecorder() { dispose(); }

void NativeVoiceNoteRecorder::dispose() {
    // Both the provider's cleanup and the destructor come here, so the second call must do
    // nothing. Only incoming calls stop; the flag does not block outgoing ones.
    if (_disposed) return;
    _disposed = true;
    _channel.setMethodCallHandler({});
}

void NativeVoiceNoteRecorder::receive(const MethodCall& call) {
    const EncodableMap* arguments = call.arguments.getIf<EncodableMap>();
    if (arguments == nullptr) return;
    const EncodableValue id = arguments->value(QStringLiteral("id"));
    const QString* idText = id.getIf<QString>();
    if (idText == nullptr) return;
    const std::optional<VoiceNoteEventKind> kind = eventKindOf(call.method);
    if (!kind) return;
    // idText points into the local id above, which stays alive for the whole synchronous emit.
    emit event(*idText, *kind);
}

QCoro::Task<void> NativeVoiceNoteRecorder::start(QString id) {
    // Not a coroutine itself: the channel is copied into the task, so nothing in it refers back to
    // this object once the call is made.
    return invokeExpectingNothing(_channel, QStringLiteral("start"), std::move(id));
}

QCoro::Task<RecordedVoiceNote> NativeVoiceNoteRecorder::stop(QString id) { return invokeStop(_channel, std::move(id)); }

QCoro::Task<std::optional<QByteArray>> NativeVoiceNoteRecorder::readWaveform(QString path, std::int64_t durationMs) {
    return readVoiceNoteWaveform(_channel, std::move(path), durationMs);
}

QCoro::Task<void> NativeVoiceNoteRecorder::discard(QString id) {
    return invokeExpectingNothing(_channel, QStringLiteral("discard"), std::move(id));
}

QCoro::Task<void> NativeVoiceNoteRecorder::play(QString id) {
    return invokeExpectingNothing(_channel, QStringLiteral("play"), std::move(id));
}

QCoro::Task<void> NativeVoiceNoteRecorder::stopPlayback(QString id) {
    return invokeExpectingNothing(_channel, QStringLiteral("stopPlayback"), std::move(id));
}

// The desktop host records on every platform this program is built for.
bool supportsVoiceNoteRecording() { return true; }

const state::Provider<std::shared_ptr<VoiceNoteRecorder>> voiceNoteRecorderProvider{
    [](state::Ref& ref) -> std::shared_ptr<VoiceNoteRecorder> {
        BinaryMessenger* host = ref.watch(hostChannelsProvider);
        // Consumers must expect null, since without a messenger there is no channel to build the
        // recorder on.
        if (!supportsVoiceNoteRecording() || host == nullptr) return nullptr;
        auto recorder = std::make_shared<NativeVoiceNoteRecorder>(*host);
        // The captured pointer keeps the recorder alive until cleanup, and the explicit dispose()
        // removes the handler even while others still hold the recorder.
        ref.onDispose([recorder] { recorder->dispose(); });
        return recorder;
    },
    {.name = QStringLiteral("voiceNoteRecorder")}};

}  // namespace trivalo::platform
