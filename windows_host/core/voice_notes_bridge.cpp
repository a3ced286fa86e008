/*
 * Links the app's method channel to the voice-note session and reads waveforms on a worker thread.
 * Note calls pass from handle, which checks method and id, to handleNoteCall, and errors thrown
 * there become error replies. A waveform read parks its reply in _pendingWaveform; the worker
 * leaves its result in _levels and posts a window message, on which handleWindowMessage sends the
 * answer. Session events travel the other way, through send. Replies and the session are touched
 * on the window's thread alone.
 */
#include "voice_notes_bridge.h"

#include "core/platform/method_channel.h"
#include "core/platform/standard_method_codec.h"
#include "voice/error.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <system_error>
#include <utility>

namespace trivalo::host {
namespace {

const QString kInvalidIdCode = QStringLiteral("invalid_id");
const QString kInvalidIdMessage = QStringLiteral("Invalid voice note id.");
const QString kFailedMessage = QStringLiteral("Voice note operation failed.");
// Counts UTF-8 bytes, not characters: 128 ASCII letters fit, but just 64 letters of two bytes
// each.
constexpr std::size_t kMaxIdBytes = 128;

const platform::EncodableMap* mapOf(const platform::EncodableValue& value) {
    return value.getIf<platform::EncodableMap>();
}

// Gives nothing when the arguments are not a map, "id" is missing or not a string, or the id is
// invalid; handle answers all of these with the same error.
std::optional<std::string> noteIdOf(const platform::EncodableValue& arguments) {
    const platform::EncodableMap* map = mapOf(arguments);
    if (map == nullptr) return std::nullopt;
    const platform::EncodableValue* id = map->find(platform::EncodableValue("id"));
    const QString* text = id != nullptr ? id->getIf<QString>() : nullptr;
    if (text == nullptr) return std::nullopt;
    std::string utf8 = text->toUtf8().toStdString();
    if (!VoiceNotesBridge::isValidNoteId(utf8)) return std::nullopt;
    return utf8;
}

platform::EncodableValue recordingMap(const voice::Recording& recording) {
    // Goes through UTF-8 because the narrow string of a path on Windows depends on the code page
    // and may not hold every character.
    const std::u8string path = recording.path.u8string();
    return platform::EncodableMap{
        {"path", QString::fromUtf8(reinterpret_cast<const char*>(path.data()), static_cast<qsizetype>(path.size()))},
        {"durationMs", static_cast<std::int64_t>(recording.durationMs)},
        {"size", static_cast<std::int64_t>(recording.size)},
    };
}

}  // namespace

VoiceNotesBridge::VoiceNotesBridge(platform::BinaryMessenger& messenger, std::unique_ptr<VoiceNotesPlatform> platform)
    : _messenger(messenger), _platform(std::move(platform)) {
    platform::MethodChannel(channelName, _messenger)
        .setMethodCallHandler([this](platform::MethodCall call, std::unique_ptr<platform::MethodResult> result) {
            handle(std::move(call), std::move(result));
        });
}

// The order matters. Clearing the handler, which holds this, keeps new calls out. The worker uses
// _platform, _cancel and _levels, so it is told to cancel and joined before any of the bridge goes
// away.
VoiceNotesBridge::~VoiceNotesBridge() {
    platform::MethodChannel(channelName, _messenger).setMethodCallHandler({});
    _cancel = true;
    if (_worker.joinable()) _worker.join();
    // Stops a take or a preview and deletes the note's file.
    _session.reset();
    // The read promised levels or none; an unanswered reply would reach the app as "not
    // implemented" instead.
    if (_pendingWaveform) {
        std::unique_ptr<platform::MethodResult> pending = std::move(_pendingWaveform);
        pending->success();
    }
}

bool VoiceNotesBridge::isValidNoteId(std::string_view id) {
    if (id.empty() || id.size() > kMaxIdBytes) return false;
    // Needs one character that is not a space, tab or line break. The id is not trimmed: " a " is
    // valid and differs from "a".
    return std::any_of(id.begin(), id.end(), [](char c) { return c != ' ' && c != '\t' && c != '\n' && c != '\r'; });
}

void VoiceNotesBridge::handle(platform::MethodCall call, std::unique_ptr<platform::MethodResult> result) {
    static const QString noteMethods[] = {QStringLiteral("start"),        QStringLiteral("stop"),
                                          QStringLiteral("play"),         QStringLiteral("stopPlayback"),
                                          QStringLiteral("discard"),      QStringLiteral("cancel")};
    if (call.method == QLatin1String("readWaveform")) {
        readWaveform(call, result);
        return;
    }
    // The method is checked before the id, so an unknown method is reported as not implemented
    // even when its id is bad as well.
    if (std::find(std::begin(noteMethods), std::end(noteMethods), call.method) == std::end(noteMethods)) {
        result->notImplemented();
        return;
    }
    const std::optional<std::string> id = noteIdOf(call.arguments);
    if (!id) {
        result->error(kInvalidIdCode, kInvalidIdMessage);
        return;
    }
    // Every failure is turned into a reply here, so no exception leaves the channel's handler.
    try {
        handleNoteCall(call.method, *id, *result);
    } catch (const voice::Error& error) {
        result->error(QString::fromLatin1(error.code()), kFailedMessage);
    } catch (...) {
        result->error(QStringLiteral("recording_failed"), kFailedMessage);
    }
}

void VoiceNotesBridge::handleNoteCall(const QString& method, const std::string& id, platform::MethodResult& result) {
    if (method == QLatin1String("start")) {
        // Just start and play need the foreground. Stopping and discarding work in the background
        // too, so a note can still be ended there.
        if (!_platform->isForeground()) throw voice::Error("audio_unavailable");
        // A factory that fails leaves no session behind; the next start tries again.
        if (!_session) _session = _platform->makeSession(*this);
        if (!_session) throw voice::Error("recording_failed");
        _session->start(id);
        result.success();
    } else if (method == QLatin1String("stop")) {
        if (!_session) throw voice::Error("no_recording");
        result.success(recordingMap(_session->stop(id)));
    } else if (method == QLatin1String("play")) {
        if (!_platform->isForeground()) throw voice::Error("audio_unavailable");
        if (!_session) throw voice::Error("no_recording");
        _session->play(id);
        result.success();
    } else if (method == QLatin1String("stopPlayback")) {
        // Without a session there is no preview to stop, so the call succeeds, as discard does
        // below.
        if (_session) _session->stopPlayback(id);
        result.success();
    } else {  // "discard" and "cancel"
        if (_session) _session->discard(id);
        result.success();
    }
}

// Answers each refusal with an empty success, which the app sees as no levels. The reply is taken
// by reference and moved from only once the arguments have passed, so the early returns can still
// use it.
void VoiceNotesBridge::readWaveform(const platform::MethodCall& call, std::unique_ptr<platform::MethodResult>& result) {
    const platform::EncodableMap* arguments = mapOf(call.arguments);
    const std::uint32_t readyMessage = _platform->waveformReadyMessage();
    // A ready message of 0 leaves the worker no way to report back. A pending reply means that a
    // read is still running, and there is room for one.
    if (arguments == nullptr || readyMessage == 0 || _pendingWaveform) {
        result->success();
        return;
    }
    const platform::EncodableValue* pathValue = arguments->find(platform::EncodableValue("path"));
    const platform::EncodableValue* durationValue = arguments->find(platform::EncodableValue("durationMs"));
    const QString* pathText = pathValue != nullptr ? pathValue->getIf<QString>() : nullptr;
    const std::int64_t* duration = durationValue != nullptr ? durationValue->getIf<std::int64_t>() : nullptr;
    // Checked before the cast to 32 bits below: 2,147,483,647 passes, while 2,147,483,648 would no
    // longer fit and is refused.
    if (pathText == nullptr || duration == nullptr || *duration < std::numeric_limits<std::int32_t>::min() ||
        *duration > std::numeric_limits<std::int32_t>::max()) {
        result->success();
        return;
    }

    // From here on the field marks the read as running. If the thread cannot be started, the
    // handler at the end takes the reply back and answers it at once.
    _pendingWaveform = std::move(result);
    try {
        std::filesystem::path path(pathText->toStdU16String());
        const auto durationMs = static_cast<std::int32_t>(*duration);
        // The worker's reply travels as a window message, so the reply object and everything
        // else of the bridge is touched only on the window's thread.
        _worker = std::thread([this, path = std::move(path), durationMs, readyMessage] {
            std::vector<std::uint8_t> levels;
            // An exception that left the thread's function would end the process, so a failed read
            // becomes an empty list instead.
            try {
                levels = voice::readVoiceNoteLevels(path, durationMs, _cancel, _platform->levelsDecoder());
            } catch (...) {
                levels.clear();
            }
            // Needs no lock: the window's thread reads _levels only after joining this thread.
            _levels = std::move(levels);
            if (_cancel) return;
            HostMessage ready = HostMessage::of(HostMessageKind::Other);
            ready.platformId = readyMessage;
            // Carries the bridge's address, so that handleWindowMessage can tell its own message
            // from one meant for another bridge.
            ready.wParam = reinterpret_cast<std::uintptr_t>(this);
            _platform->postToWindow(ready);
        });
    } catch (...) {
        std::unique_ptr<platform::MethodResult> pending = std::move(_pendingWaveform);
        pending->success();
    }
}

bool VoiceNotesBridge::handleWindowMessage(const HostMessage& message) {
    const std::uint32_t readyMessage = _platform->waveformReadyMessage();
    if (readyMessage != 0 && message.kind == HostMessageKind::Other && message.platformId == readyMessage &&
        message.wParam == reinterpret_cast<std::uintptr_t>(this)) {
        if (_pendingWaveform) {
            // The join makes the worker's write to _levels visible here. It also has to come
            // before the pending reply is cleared, because readWaveform may then assign a new
            // thread, and assigning to one that is still joinable ends the process.
            if (_worker.joinable()) _worker.join();
            // Emptied before the reply is sent, so the bridge is already free for the next read
            // when the app hears of this one.
            std::unique_ptr<platform::MethodResult> pending = std::move(_pendingWaveform);
            std::vector<std::uint8_t> levels = std::move(_levels);
            _levels.clear();
            if (levels.empty()) {
                pending->success();
            } else {
                // QByteArray copies the bytes, one per level, so the local vector may go out of
                // scope afterwards.
                pending->success(QByteArray(reinterpret_cast<const char*>(levels.data()),
                                            static_cast<qsizetype>(levels.size())));
            }
        }
        return true;
    }
    // Before the first successful start there is no session, and the message is left unconsumed.
    return _session != nullptr && _session->handleWindowMessage(message);
}

void VoiceNotesBridge::send(std::string_view call, const std::string& id, std::optional<std::string_view> reason) {
    platform::EncodableMap arguments{{"id", QString::fromStdString(id)}};
    // Without a reason the key is left out of the map altogether, not sent as an empty value.
    if (reason) arguments.insert("reason", QString::fromUtf8(reason->data(), static_cast<qsizetype>(reason->size())));
    const QByteArray message = platform::StandardMethodCodec::encodeMethodCall(
        {QString::fromUtf8(call.data(), static_cast<qsizetype>(call.size())), std::move(arguments)});
    // No answer is awaited: a call the app does not handle is simply dropped.
    _messenger.send(channelName, message, [](std::optional<QByteArray>) {});
}

}  // namespace trivalo::host
