/*
 * Lists the windows and screens that can be shared, and runs display captures whose end is
 * reported to their tracks. The source list is one shared store, filled by a query and then kept
 * current by engine events. Each capture has its own lifecycle, marked by a random token that goes
 * out with the request and must come back in the reply and in the end event. Stream and tracks
 * share that lifecycle, and closing it through either of them silences the end report for all.
 * Requests meant for other platforms answer false or throw here.
 */
#include "quorvel/desktop_capture.h"

#include "core/async/scheduler.h"
#include "core/platform/channel_exceptions.h"
#include "core/platform/method_channel.h"
#include "quorvel/engine_request.h"
#include "quorvel/media_devices.h"
#include "quorvel/quorvel_errors.h"
#include "quorvel/webrtc.h"
#include "quorvel/wire_reading.h"

#include <QLoggingCategory>
#include <QRandomGenerator>

#include <algorithm>
#include <exception>

namespace trivalo::quorvel {

Q_LOGGING_CATEGORY(lcDesktopCapture, "trivalo.quorvel.desktop_capture")

namespace {

// Used twice for one event: as its key in the general event map, and again as the text of its
// inner "event" field.
const QString endEventName = QStringLiteral("onDisplayCaptureEnded");

// Four 32-bit words make 16 bytes, so the token is 32 hex digits. It tells the events of one
// capture from those of another.
QString freshCaptureToken() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof(words)).toHex());
}

// Takes the result of find() directly: a missing value counts as unequal, and so does one of
// another type, such as the text "1" against the integer 1.
bool isIntegerEqualTo(const EncodableValue* value, int64_t expected) {
    const int64_t* integer = value ? value->getIf<int64_t>() : nullptr;
    return integer && *integer == expected;
}

bool isTextEqualTo(const EncodableValue* value, const QString& expected) {
    const QString* text = value ? value->getIf<QString>() : nullptr;
    return text && *text == expected;
}

QByteArray requireBytes(const EncodableMap& map, const char* key) {
    const EncodableValue* value = map.find(EncodableValue(key));
    const QByteArray* bytes = value ? value->getIf<QByteArray>() : nullptr;
    if (!bytes) wire::fail(QStringLiteral("\"%1\" must be bytes").arg(QLatin1String(key)));
    return *bytes;
}

}  // namespace

QString toWire(SourceType type) {
    return type == SourceType::Window ? QStringLiteral("window") : QStringLiteral("screen");
}

// Anything but the exact text "window" reads as a screen, so an unknown type is not an error here.
SourceType sourceTypeFromWire(const QString& text) {
    return text == QLatin1String("window") ? SourceType::Window : SourceType::Screen;
}

// ---- desktop sources

DesktopCapturerSourceNative::DesktopCapturerSourceNative(QString id, QString name, SourceType type,
                                                         std::optional<QByteArray> thumbnail)
    : _thumbnail(std::move(thumbnail)), _name(std::move(name)), _id(std::move(id)), _type(type) {}

// Throws if a required field is missing or has the wrong type, so a source is built whole or not
// at all.
DesktopSourcePtr DesktopCapturerSourceNative::fromMap(const EncodableMap& map) {
    QString id = wire::requireText(map, "id");
    QString name = wire::requireText(map, "name");
    const SourceType type = sourceTypeFromWire(wire::requireText(map, "type"));
    const EncodableMap& size = wire::requireMap(map, "thumbnailSize");
    // Checked for its shape; the picture itself says how large it is.
    const ThumbnailSize checked{wire::requireInt(size, "width"), wire::requireInt(size, "height")};
    (void)checked;
    std::optional<QByteArray> thumbnail;
    // A missing thumbnail and a null one both mean no picture yet; any other value that is not
    // bytes is an error.
    if (const EncodableValue* value = map.find(EncodableValue("thumbnail")); value && !value->isNull()) {
        thumbnail = requireBytes(map, "thumbnail");
    }
    return std::make_shared<DesktopCapturerSourceNative>(std::move(id), std::move(name), type, std::move(thumbnail));
}

DesktopCapturerNative& DesktopCapturerNative::instance() {
    static DesktopCapturerNative capturer;
    return capturer;
}

// Source events are handled from the first use of instance() on. Capturing this is sound because
// the one instance is a static that owns the subscription.
DesktopCapturerNative::DesktopCapturerNative() {
    _subscription = QuorvelEventChannel::instance().stream().listen(
        [this](const EncodableMap& wrapped) { receive(wrapped); });
}

// Returns null for an unknown id, which receive() takes as a reason to ignore the event.
DesktopSourcePtr DesktopCapturerNative::find(const QString& id) const {
    const auto found = std::find_if(_sources.begin(), _sources.end(),
                                    [&id](const DesktopSourcePtr& source) { return source->id() == id; });
    return found != _sources.end() ? *found : nullptr;
}

// Keeps ids unique: a source with a known id takes the old one's place in the order. Whoever still
// holds the old object keeps it, but later events update only the new one.
void DesktopCapturerNative::store(DesktopSourcePtr source) {
    const auto found = std::find_if(_sources.begin(), _sources.end(),
                                    [&](const DesktopSourcePtr& held) { return held->id() == source->id(); });
    if (found != _sources.end()) {
        *found = std::move(source);
    } else {
        _sources.push_back(std::move(source));
    }
}

QCoro::Task<std::vector<DesktopSourcePtr>> DesktopCapturerNative::getSources(std::vector<SourceType> types) {
    // Emptied before the request, so a failed query leaves the list empty. An event may add a
    // source during the wait; the reply then replaces it if the id matches, and otherwise the
    // source stays in the result.
    _sources.clear();
    EncodableList wireTypes;
    for (const SourceType type : types) wireTypes.push_back(toWire(type));
    const EncodableMap arguments{{"types", std::move(wireTypes)}};
    const EncodableValue reply = co_await WebRTC::invokeMethod(QStringLiteral("getDesktopSources"), arguments);
    if (reply.isNull()) {
        throw QuorvelException(QStringLiteral("getDesktopSources return null, something wrong"));
    }
    // Entries are stored as they are read, so a malformed one ends the query with an error but
    // leaves the earlier ones in the list.
    for (const EncodableValue& entry : wire::requireList(wire::replyMap(reply, "getDesktopSources"), "sources")) {
        store(DesktopCapturerSourceNative::fromMap(wire::asMap(entry, QStringLiteral("a desktop source"))));
    }
    std::vector<DesktopSourcePtr> stored = _sources;  // a copy: co_return would move the member
    co_return stored;
}

void DesktopCapturerNative::receive(const EncodableMap& wrapped) {
    if (wrapped.empty()) return;
    // An event is a map from its name to its details, and only the first entry is looked at.
    const QString* name = wrapped.begin()->first.getIf<QString>();
    const EncodableMap* event = wrapped.begin()->second.getIf<EncodableMap>();
    if (!name || !event) return;
    // Engine events come from outside: one that does not read is dropped, never raised into the
    // event loop.
    try {
        if (*name == QLatin1String("desktopSourceAdded")) {
            DesktopSourcePtr source = DesktopCapturerSourceNative::fromMap(*event);
            // A source already known, perhaps from getSources(), is neither added twice nor
            // announced again.
            if (find(source->id())) return;
            _sources.push_back(source);
            _added.add(source);
        } else if (*name == QLatin1String("desktopSourceRemoved")) {
            const DesktopSourcePtr source = find(wire::requireText(*event, "id"));
            if (!source) return;
            // Removed before the signal, so a listener that looks at the list no longer finds it.
            // The local pointer keeps the source alive until the signal is out.
            std::erase(_sources, source);
            _removed.add(source);
        } else if (*name == QLatin1String("desktopSourceThumbnailChanged")) {
            const DesktopSourcePtr source = find(wire::requireText(*event, "id"));
            if (!source) return;
            // Read before anything is changed: if the bytes are missing, the old thumbnail stays
            // and nobody is told.
            QByteArray thumbnail = requireBytes(*event, "thumbnail");
            source->_thumbnail = thumbnail;
            _thumbnailChanged.add(source);
            source->_thumbnailChanges.add(thumbnail);
        } else if (*name == QLatin1String("desktopSourceNameChanged")) {
            const DesktopSourcePtr source = find(wire::requireText(*event, "id"));
            if (!source) return;
            QString newName = wire::requireText(*event, "name");
            source->_name = newName;
            // The new name is already in place when the capturer's listeners hear of it, and the
            // source's own stream follows after them.
            _nameChanged.add(source);
            source->_nameChanges.add(newName);
        }
    } catch (const std::exception& error) {
        // A dropped event leaves only this debug line, with its name and the reason.
        qCDebug(lcDesktopCapture).noquote() << *name + QStringLiteral(": ") + QString::fromUtf8(error.what());
    }
}

// ---- the lifecycle of one display capture

std::shared_ptr<NativeDisplayCaptureLifecycle> NativeDisplayCaptureLifecycle::create() {
    std::shared_ptr<NativeDisplayCaptureLifecycle> lifecycle(new NativeDisplayCaptureLifecycle());
    // Set before the subscription starts, since receive() compares events with it.
    lifecycle->_token = freshCaptureToken();
    // The handlers hold the lifecycle weakly, because it owns the subscription that owns them;
    // strong pointers would keep it alive forever.
    const std::weak_ptr<NativeDisplayCaptureLifecycle> weak = lifecycle;
    lifecycle->_subscription = QuorvelEventChannel::instance().stream().listen(
        [weak](const EncodableMap& wrapped) {
            if (auto self = weak.lock()) self->receive(wrapped);
        },
        [weak](std::exception_ptr) {
            // Once the events fail, an end could go unheard: count the capture as ended.
            if (auto self = weak.lock()) self->end();
        });
    return lifecycle;
}

NativeDisplayCaptureLifecycle::~NativeDisplayCaptureLifecycle() = default;

// This map goes out with the capture request, and matches() expects the same two entries back.
EncodableMap NativeDisplayCaptureLifecycle::request() const {
    return EncodableMap{{"version", version}, {"token", _token}};
}

// The size check makes the match exact: a right version and token beside a third entry are still
// refused, as is a value that is not a map.
bool NativeDisplayCaptureLifecycle::matches(const EncodableValue& value) const {
    const EncodableMap* map = value.getIf<EncodableMap>();
    return map && map->size() == 2 && isIntegerEqualTo(map->find(EncodableValue("version")), version) &&
           isTextEqualTo(map->find(EncodableValue("token")), _token);
}

// Every capture listens to the same general events, so the token decides whose end this is. The
// inner map must hold exactly "event", "version" and "token"; with another token or an extra entry
// the event is passed over.
void NativeDisplayCaptureLifecycle::receive(const EncodableMap& wrapped) {
    const EncodableValue* entry = wrapped.find(EncodableValue(endEventName));
    const EncodableMap* event = entry ? entry->getIf<EncodableMap>() : nullptr;
    if (!event || event->size() != 3) return;
    if (!isTextEqualTo(event->find(EncodableValue("event")), endEventName) ||
        !isIntegerEqualTo(event->find(EncodableValue("version")), version) ||
        !isTextEqualTo(event->find(EncodableValue("token")), _token)) {
        return;
    }
    end();
}

// Takes effect once at most, and not after close(). A repeated end event, or a stream error after
// an end, therefore schedules nothing more.
void NativeDisplayCaptureLifecycle::end() {
    if (_closed || _ended) return;
    _ended = true;
    // The loop runs over a copy, so it does not depend on the member list staying as it is.
    const std::vector<std::weak_ptr<DisplayCaptureVideoTrack>> tracks = _tracks;
    for (const auto& track : tracks) scheduleEndDispatch(track);
}

void NativeDisplayCaptureLifecycle::scheduleEndDispatch(const std::weak_ptr<DisplayCaptureVideoTrack>& track) {
    // Never inside the event: a consumer's callback must not run while other tracks are still
    // being told, and a close before it runs must still suppress it.
    async::scheduleMicrotask([track] {
        // Only a weak pointer waits in the queue: a track dropped in the meantime is not called
        // and not kept alive.
        if (auto held = track.lock()) held->dispatchEnd();
    });
}

// A track registered after the end is not told here; setOnEnded() catches up on that when a
// callback is set.
void NativeDisplayCaptureLifecycle::registerTrack(const std::shared_ptr<DisplayCaptureVideoTrack>& track) {
    if (!_closed) _tracks.push_back(track);
}

async::Future<void> NativeDisplayCaptureLifecycle::close() {
    // Set first, because dispatchEnd() reads it: an end already queued as a microtask then does
    // nothing.
    _closed = true;
    _tracks.clear();
    // The first call cancels the subscription; later ones get the same finished future, so track,
    // stream and a failed request may all close.
    if (!_closing) {
        _subscription.cancel();
        _closing = async::Future<void>::ready();
    }
    return *_closing;
}

// ---- display-capture tracks and streams

std::shared_ptr<DisplayCaptureVideoTrack> DisplayCaptureVideoTrack::wrap(const MediaStreamTrackNative& track,
                                                                         DisplayCaptureLifecyclePtr lifecycle) {
    // Registration has to follow construction, because the lifecycle stores a weak pointer and
    // none exists inside the constructor.
    auto wrapped = std::make_shared<DisplayCaptureVideoTrack>(track, lifecycle);
    lifecycle->registerTrack(wrapped);
    return wrapped;
}

// Copies the plain track's id, label, enabled flag and settings into a new object; the kind is
// always "video". The lifecycle must not be null, since other methods use it unchecked.
DisplayCaptureVideoTrack::DisplayCaptureVideoTrack(const MediaStreamTrackNative& track,
                                                   DisplayCaptureLifecyclePtr lifecycle)
    : MediaStreamTrackNative(track.id(), track.label(), QStringLiteral("video"), track.enabled(), localOwnerTag,
                             track.settings()),
      _lifecycle(std::move(lifecycle)) {}

// If the capture has already ended, a callback set now would have missed it, so a dispatch is
// queued. It runs later, not inside this call, and an empty callback queues nothing.
void DisplayCaptureVideoTrack::setOnEnded(std::function<void()> callback) {
    onEnded = std::move(callback);
    if (onEnded && _lifecycle->ended()) {
        _lifecycle->scheduleEndDispatch(weak_from_this());
    }
}

void DisplayCaptureVideoTrack::dispatchEnd() {
    // Several dispatches may be queued for one track, for example one from end() and one from
    // setOnEnded(). The first that finds a callback marks the track, and the rest stop here.
    if (_lifecycle->closed() || _ended) return;
    // Without a callback the track stays not ended, so a callback set later still hears of it.
    if (!onEnded) return;
    // Marked before the call, so a callback that sets a new callback does not cause a second
    // report. The copy below keeps the running function alive if it is replaced meanwhile.
    _ended = true;
    const std::function<void()> callback = onEnded;
    callback();
}

// The lifecycle is closed first, so an end event that arrives while stopping is not reported. It
// is shared: stopping one track ends the reports for the others of this capture too.
QCoro::Task<void> DisplayCaptureVideoTrack::stop() {
    (void)_lifecycle->close();
    return MediaStreamTrackNative::stop();
}

DisplayCaptureStreamNative::DisplayCaptureStreamNative(QString id, DisplayCaptureLifecyclePtr lifecycle)
    : MediaStreamNative(std::move(id), localOwnerTag), _lifecycle(std::move(lifecycle)) {}

// Keeps only tracks that were wrapped for this kind of stream; a plain video track added by other
// means is left out.
std::vector<std::shared_ptr<DisplayCaptureVideoTrack>> DisplayCaptureStreamNative::displayVideoTracks() const {
    std::vector<std::shared_ptr<DisplayCaptureVideoTrack>> tracks;
    for (const MediaStreamTrackPtr& track : videoTracks()) {
        if (auto display = std::dynamic_pointer_cast<DisplayCaptureVideoTrack>(track)) tracks.push_back(display);
    }
    return tracks;
}

// Closes the lifecycle before the stream goes, so that disposing does not reach consumers as an
// ended capture.
QCoro::Task<void> DisplayCaptureStreamNative::dispose() {
    (void)_lifecycle->close();
    return MediaStreamNative::dispose();
}

// Leaves the lifecycle open. getDisplayMedia() uses it to clean up after a failure and then closes
// the lifecycle itself.
QCoro::Task<void> DisplayCaptureStreamNative::disposeStreamOnly() {
    return MediaStreamNative::dispose();
}

QCoro::Task<DisplayCaptureStreamPtr> MediaDeviceNative::getDisplayMedia(EncodableMap constraints) {
    // Created before the request, so the end event is already listened for while the engine works.
    // An end that overtakes the reply is thus seen and makes the capture fail below.
    const DisplayCaptureLifecyclePtr lifecycle = NativeDisplayCaptureLifecycle::create();
    DisplayCaptureStreamPtr stream;
    std::exception_ptr failure;
    try {
        EncodableMap withLifecycle = std::move(constraints);
        // The version and token travel inside the constraints, and the reply has to repeat them
        // under the same key.
        withLifecycle.insert("displayCaptureLifecycle", lifecycle->request());
        EncodableMap arguments;
        arguments.insert("constraints", std::move(withLifecycle));
        const EncodableValue reply = co_await detail::requestWithFailureText(
            QStringLiteral("getDisplayMedia"), std::move(arguments), QStringLiteral("Unable to getDisplayMedia: "));
        if (reply.isNull()) {
            throw QuorvelException(QStringLiteral("getDisplayMedia return null, something wrong"));
        }
        const EncodableMap& map = wire::replyMap(reply, "getDisplayMedia");
        // Once this is set, any later failure also has a stream to dispose of.
        stream = std::make_shared<DisplayCaptureStreamNative>(wire::requireText(map, "streamId"), lifecycle);
        stream->setMediaTracks(wire::requireList(map, "audioTracks"), wire::requireList(map, "videoTracks"));
        // The video tracks are held in a list of their own, because the loop below takes them out
        // of the stream.
        const std::vector<MediaStreamTrackPtr> plain = stream->videoTracks();
        for (const MediaStreamTrackPtr& track : plain) stream->removeTrackLocally(*track);
        // The wrappers carry the same ids as the plain tracks, so all plain ones leave before the
        // first wrapper is added. Audio tracks stay as they are.
        for (const MediaStreamTrackPtr& track : plain) {
            stream->addTrack(DisplayCaptureVideoTrack::wrap(*track, lifecycle));
        }
        // An end that came before the reply belongs to a capture nobody could have heard of.
        if (!lifecycle->matches(map.value(EncodableValue("displayCaptureLifecycle"))) || lifecycle->ended()) {
            // Thrown inside the try, so an unconfirmed capture is cleaned up like any other
            // failure.
            throw QuorvelStateError(QStringLiteral("Display capture lifecycle was not confirmed."));
        }
        DisplayCaptureStreamPtr confirmed = stream;
        co_return confirmed;
    } catch (...) {
        // A co_await is not allowed inside a catch block, so the exception is kept and the cleanup
        // follows after it.
        failure = std::current_exception();
    }
    if (stream) {
        // The engine made a stream this capture will not use; the caller hears of the first failure.
        try {
            // An error from this step is swallowed; otherwise it would replace the one that
            // explains why the capture failed.
            co_await stream->disposeStreamOnly();
        } catch (...) {
        }
    }
    co_await lifecycle->close();
    std::rethrow_exception(failure);
}

// ---- requests of other platforms

IOSReplayKitRequest::IOSReplayKitRequest(EncodableMap scope, std::function<void()> callback)
    : _scope(std::move(scope)), _callback(std::move(callback)) {}

// True only for a reply of exactly three entries: "version" 1, "configured" true and "systemAudio"
// false. With "systemAudio" true, or a fourth entry, the answer is false. Without a messenger
// nothing is asked.
QCoro::Task<bool> IOSReplayKitRequest::configured() {
    platform::BinaryMessenger* messenger = WebRTC::messenger();
    if (!messenger) co_return false;
    EncodableValue reply;
    try {
        const platform::MethodChannel channel(replayKitMethodChannelName, *messenger);
        const EncodableValue noArguments = EncodableMap();  // named: a temporary in co_await is unsafe here
        reply = co_await channel.invokeMethod(QStringLiteral("capabilities"), noArguments);
    } catch (const std::exception&) {
        // No broadcast extension answers here.
        co_return false;
    }
    const EncodableMap* map = reply.getIf<EncodableMap>();
    if (!map || map->size() != 3) co_return false;
    const EncodableValue* configuredFlag = map->find(EncodableValue("configured"));
    const EncodableValue* systemAudio = map->find(EncodableValue("systemAudio"));
    co_return isIntegerEqualTo(map->find(EncodableValue("version")), 1) && configuredFlag &&
        *configuredFlag == EncodableValue(true) && systemAudio && *systemAudio == EncodableValue(false);
}

// The first call fixes the result, and later calls return the same future, so cancelling twice
// closes the lifecycle once.
async::Future<void> IOSReplayKitRequest::cancel() {
    _cancelled = true;
    if (!_cancelResult) {
        // No broadcast ever starts on the desktop, so there is nothing to ask the system to stop:
        // the cancel step only closes what the request holds.
        if (_lifecycle) {
            _cancelResult = _lifecycle->close();
        } else {
            _cancelResult = async::Future<void>::ready();
        }
    }
    return *_cancelResult;
}

// Throwing from the constructor means that no object of this type can exist here.
AndroidDisplayMediaRequest::AndroidDisplayMediaRequest() {
    throw QuorvelUnsupportedError(QStringLiteral("Android display capture only"));
}

// There is no value to fall back on: a caller has to handle the error or not ask.
int64_t AndroidDisplayMediaRequest::sdkVersion() {
    throw QuorvelUnsupportedError(QStringLiteral("Android only"));
}

}  // namespace trivalo::quorvel
