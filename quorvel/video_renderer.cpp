/*
 * Drives one engine texture through asynchronous channel calls and mirrors its state in Qt
 * properties. A texture has to exist before a source can be set; the source setters each build a
 * target state and a request, and hand both to one routine that lets a single change run at a
 * time. The coroutines that wait for the engine are static and carry a QPointer and often a
 * completer, so they can still answer their callers after the renderer is gone. Disposal raises a
 * generation number, which keeps late answers from being published.
 */
#include "quorvel/video_renderer.h"

#include "core/platform/channel_exceptions.h"
#include "quorvel/engine_request.h"
#include "quorvel/quorvel_errors.h"
#include "quorvel/webrtc.h"
#include "quorvel/wire_reading.h"

#include <QLoggingCategory>

#include <exception>

Q_LOGGING_CATEGORY(lcQuorvelRenderer, "trivalo.quorvel.renderer")

namespace trivalo::quorvel {

namespace {

// Wraps the error without throwing it, for the paths that report failure through a future or a
// completer.
std::exception_ptr stateError(const char* text) {
    return std::make_exception_ptr(QuorvelStateError(QString::fromUtf8(text)));
}

QString domainText(NativeRendererTrackDomain domain) {
    return domain == NativeRendererTrackDomain::Local ? QStringLiteral("local") : QStringLiteral("remote");
}

// A renderer binds an exact engine track only: a local capture track, or a track of one named
// peer connection. Anything in between could draw another connection's video.
bool isExactIdentity(const NativeRendererTrackIdentity& identity) {
    if (identity.trackId.isEmpty()) return false;
    if (identity.rendererDomain == NativeRendererTrackDomain::Local) return identity.ownerTag == localOwnerTag;
    // A remote track that carries the local tag is refused too, as it names no peer connection.
    return !identity.ownerTag.isEmpty() && identity.ownerTag != localOwnerTag;
}

// Counts an explicit boolean true and nothing else: details that are not a map, a missing entry or
// another type all read as not cleared, which leaves the old source published.
bool reportsSourceCleared(const platform::PlatformException& error) {
    const auto* details = error.details().getIf<EncodableMap>();
    const EncodableValue* entry = details ? details->find(EncodableValue("sourceCleared")) : nullptr;
    const auto* cleared = entry ? entry->getIf<bool>() : nullptr;
    return cleared && *cleared;
}

}  // namespace

double RTCVideoValue::aspectRatio() const {
    if (_width == 0.0 || _height == 0.0) {
        return 1.0;
    }
    // A 1280x720 frame gives about 1.78 upright and 0.5625 when turned by 90; at 180 the sides
    // keep their roles.
    return (_rotation == 90 || _rotation == 270) ? _height / _width : _width / _height;
}

QString RTCVideoValue::toString() const {
    return QStringLiteral("RTCVideoValue(width: %1, height: %2, rotation: %3)")
        .arg(_width)
        .arg(_height)
        .arg(_rotation);
}

RTCVideoRenderer::RTCVideoRenderer(QObject* parent) : QObject(parent) {}

RTCVideoRenderer::~RTCVideoRenderer() = default;

void RTCVideoRenderer::setValue(RTCVideoValue value) {
    // Stored even after the release, when listeners are no longer told.
    _value = value;
    if (!_released) {
        // Told on every replacement, equal or not: a first frame is news even at the same size.
        Q_EMIT valueChanged();
    }
}

void RTCVideoRenderer::setTextureId(std::optional<int64_t> textureId) {
    // Sampled before the change, so that rendersVideoChanged is sent just when the answer flips
    // and not on each new id.
    const bool showed = rendersVideo();
    _textureId = textureId;
    // Remembers which engine owns the id, so that later clearing and release can tell whether that
    // engine is still there. Dropping the id leaves the number as it was.
    if (textureId) _textureEngine = WebRTC::engineGeneration();
    if (_released) {
        return;
    }
    Q_EMIT textureIdChanged();
    if (showed != rendersVideo()) {
        Q_EMIT rendersVideoChanged();
    }
}

void RTCVideoRenderer::publish(detail::RendererSourceState source) {
    const bool showed = rendersVideo();
    // Read before the move below, after which the parameter should not be consulted.
    const bool empty = source.isEmpty();
    _source = std::move(source);
    // An empty source also forgets the old size and rotation. Another source keeps them until its
    // own texture events arrive, but valueChanged is sent in both cases.
    setValue(empty ? RTCVideoValue() : _value);
    if (!_released && showed != rendersVideo()) {
        Q_EMIT rendersVideoChanged();
    }
}

// Throws instead of returning a failed task, so callers run it inside their try block. Disposal is
// tested first because a renderer whose release was refused still has its texture id.
void RTCVideoRenderer::checkUsable() const {
    if (_disposed) {
        throw QuorvelStateError(QStringLiteral("The RTCVideoRenderer is disposed"));
    }
    if (!_textureId) {
        throw QuorvelStateError(QStringLiteral("Call initialize before setting the renderer source"));
    }
}

// Gives each caller a task of its own over a future that several may share. The future is taken by
// value, so the coroutine frame keeps its own copy while it waits.
QCoro::Task<void> RTCVideoRenderer::awaitFuture(async::Future<void> future) {
    co_await future;
}

// ---- texture ----

QCoro::Task<void> RTCVideoRenderer::initialize() {
    if (_disposed) {
        return awaitFuture(async::Future<void>::failed(stateError("The RTCVideoRenderer is disposed")));
    }
    // The first call starts the creation, and so does a call after a refusal; other calls wait for
    // the stored future, whether it is pending, done or failed.
    if (!_initialization || _retryInitialization) {
        // Reset before createTexture is called: a QCoro task runs at once up to its first wait,
        // and an early refusal may set the flag again before the call returns.
        _retryInitialization = false;
        async::Completer<void> completion;
        _initialization = completion.future();
        // Dropping the returned task does not stop the coroutine; its outcome reaches the callers
        // through the completer.
        createTexture(QPointer<RTCVideoRenderer>(this), completion);
    }
    return awaitFuture(*_initialization);
}

QCoro::Task<void> RTCVideoRenderer::createTexture(QPointer<RTCVideoRenderer> self, async::Completer<void> completion) {
    EncodableValue reply;
    const EncodableMap noArguments;
    try {
        reply = co_await WebRTC::invokeMethod(QStringLiteral("createVideoRenderer"), noArguments);
    } catch (const platform::PlatformException&) {
        // Refused, or never reached (no engine, a failed "initialize"): no texture was made, so a
        // later initialize may ask again.
        if (self) self->_retryInitialization = true;
        completion.completeError(std::current_exception());
        co_return;
    } catch (const platform::MissingPluginException&) {
        // No plugin answered, so no texture was made and a later initialize may try again.
        if (self) self->_retryInitialization = true;
        completion.completeError(std::current_exception());
        co_return;
    } catch (...) {
        // The retry flag stays down for other failures, so later initialize calls get this same
        // error.
        completion.completeError(std::current_exception());
        co_return;
    }
    std::optional<int64_t> textureId;
    try {
        textureId = wire::optionalInt(wire::replyMap(reply, "createVideoRenderer"), "textureId");
    } catch (...) {
        // The engine did answer here and may have made a texture, so a reply that cannot be read
        // is not followed by a second request.
        completion.completeError(std::current_exception());
        co_return;
    }
    if (!self || self->_disposed) {
        // Disposed while the engine made the texture: nobody will ever release it but us.
        if (textureId) releaseLateTexture(*textureId);
        // Completed even when the renderer is gone, or those who wait for the initialization would
        // hang.
        completion.completeError(stateError("The RTCVideoRenderer is disposed"));
        co_return;
    }
    if (textureId) {
        // The id has to be set before the subscription, which builds its channel name from it.
        self->setTextureId(textureId);
        self->subscribeTextureEvents();
    }
    completion.complete();
}

// Runs with no one waiting for it, so a failure ends in the log and goes no further.
QCoro::Task<void> RTCVideoRenderer::releaseLateTexture(int64_t textureId) {
    try {
        const EncodableMap arguments{{"textureId", textureId}};
        co_await WebRTC::invokeMethod(QStringLiteral("videoRendererDispose"), arguments);
    } catch (...) {
        qCWarning(lcQuorvelRenderer) << "The engine did not release a texture made after its renderer was disposed:"
                                     << exceptionText(std::current_exception());
    }
}

void RTCVideoRenderer::subscribeTextureEvents() {
    // Each texture has its own channel: id 7 listens on "Quorvel/Texture7".
    const platform::EventChannel events(textureEventChannelPrefix + QString::number(*_textureId),
                                        WebRTC::requireMessenger());
    // The callback holds a guarded pointer, so an event delivered after the renderer's destruction
    // is ignored.
    QPointer<RTCVideoRenderer> self(this);
    _textureEvents = events.listen(
        [self](const EncodableValue& event) {
            if (self) self->receiveTextureEvent(event);
        },
        [](std::exception_ptr error) { std::rethrow_exception(error); });
}

void RTCVideoRenderer::receiveTextureEvent(const EncodableValue& event) {
    if (_disposed) {
        return;
    }
    try {
        const EncodableMap& map = wire::asMap(event, QStringLiteral("a texture event"));
        const QString name = wire::requireText(map, "event");
        if (name == QLatin1String("didTextureChangeRotation")) {
            // Size and rotation come in separate events; each replaces its own part and keeps the
            // other, so their order does not matter.
            setValue(_value.withRotation(static_cast<int>(wire::requireInt(map, "rotation"))));
        } else if (name == QLatin1String("didTextureChangeVideoSize")) {
            // Both numbers are read before setValue runs, so an event that fails to parse leaves
            // the old value whole.
            setValue(_value.withSize(wire::requireNumber(map, "width"), wire::requireNumber(map, "height")));
        } else if (name == QLatin1String("didFirstFrameRendered")) {
            setValue(_value);
            // The signal has already gone out when the owner's callback runs.
            if (onFirstFrameRendered) onFirstFrameRendered();
        }
    } catch (const QuorvelFormatException& error) {
        qCWarning(lcQuorvelRenderer) << "Dropping a texture event:" << error.message();
    }
}

// ---- sources ----

QCoro::Task<void> RTCVideoRenderer::bindVideoTrack(MediaStreamTrackPtr track) {
    // This is a plain function that returns a task: whatever a check throws becomes a failed task,
    // so callers meet errors in one place, when they await.
    try {
        checkUsable();
        if (track->kind() != QLatin1String("video")) {
            throw QuorvelArgumentError(QStringLiteral("track"), QStringLiteral("Must be a video track"));
        }
        if (track->stopped()) {
            throw QuorvelStateError(QStringLiteral("The video track is disposed"));
        }
        const NativeRendererTrackIdentity& identity = track->rendererIdentity();
        if (!isExactIdentity(identity)) {
            throw QuorvelStateError(QStringLiteral("The video track has no exact native owner identity"));
        }
        detail::RendererSourceState target;
        target.kind = RendererSourceKind::ExactVideoTrack;
        // With owner tag "pc1" and track id "t5" a remote track gets "track:remote:pc1:t5". The
        // owner is part of the key because equal track ids on two connections must not pass for
        // the same source.
        target.key = QStringLiteral("track:%1:%2:%3")
                         .arg(domainText(identity.rendererDomain), identity.ownerTag, identity.trackId);
        const EncodableMap arguments{{"textureId", *_textureId},
                                     {"trackId", identity.trackId},
                                     {"sourceDomain", domainText(identity.rendererDomain)},
                                     {"ownerTag", identity.ownerTag}};
        return awaitFuture(changeSource(std::move(target), QStringLiteral("videoRendererSetSrcTrack"), arguments));
    } catch (...) {
        return awaitFuture(async::Future<void>::failed(std::current_exception()));
    }
}

QCoro::Task<void> RTCVideoRenderer::setSrcObject(MediaStreamPtr stream, QString trackId) {
    try {
        checkUsable();
        detail::RendererSourceState target;
        // Without a stream the target keeps its empty state and the key "none", and the request
        // goes out with empty ids, just as in clearSource.
        if (stream) {
            target.stream = stream;
            target.kind = RendererSourceKind::MediaStream;
            // The chosen track belongs to the key, so another track of the same stream is a
            // different source, even while a change is running.
            target.key = QStringLiteral("stream:%1:%2:%3").arg(stream->ownerTag(), stream->id(), trackId);
        }
        EncodableMap arguments{{"textureId", *_textureId},
                               {"streamId", stream ? stream->id() : QString()},
                               {"ownerTag", stream ? stream->ownerTag() : QString()}};
        // An empty track id is left out of the request instead of being sent as an empty text.
        if (!trackId.isEmpty()) {
            arguments.insert("trackId", trackId);
        }
        return awaitFuture(changeSource(std::move(target), QStringLiteral("videoRendererSetSrcObject"), arguments));
    } catch (...) {
        return awaitFuture(async::Future<void>::failed(std::current_exception()));
    }
}

QCoro::Task<void> RTCVideoRenderer::clearSource() {
    try {
        checkUsable();
        const EncodableMap arguments{{"textureId", *_textureId}, {"streamId", QString()}, {"ownerTag", QString()}};
        // The default state has the key "none", so this joins a running setSrcObject without a
        // stream instead of being refused.
        return awaitFuture(changeSource(detail::RendererSourceState(), QStringLiteral("videoRendererSetSrcObject"),
                                        arguments));
    } catch (...) {
        return awaitFuture(async::Future<void>::failed(std::current_exception()));
    }
}

async::Future<void> RTCVideoRenderer::changeSource(detail::RendererSourceState target, QString method,
                                                   EncodableMap arguments) {
    if (_active) {
        // The comparison is with the running change's target, not the published source: while A
        // replaces B, asking for A joins and asking for B is refused.
        if (_active->target.key == target.key) {
            return _active->completion.future();
        }
        return async::Future<void>::failed(stateError("An RTCVideoRenderer source mutation is already active"));
    }
    // Only these two are known to be unchanged: a stream source is sent again, as the stream's
    // tracks may have changed under the same key.
    if (target.isEmpty() && _source.isEmpty()) {
        return async::Future<void>::ready();
    }
    if (target.kind == RendererSourceKind::ExactVideoTrack && _source.kind == RendererSourceKind::ExactVideoTrack &&
        target.key == _source.key) {
        return async::Future<void>::ready();
    }
    detail::RendererSourceMutation mutation{std::move(target), _generation, {}, ++_nextSequence};
    // Stored before the coroutine starts, since that may finish without waiting and clear the
    // entry. The local copy keeps the completer within reach for the return below.
    _active = mutation;
    runSourceChange(QPointer<RTCVideoRenderer>(this), std::move(method), std::move(arguments), mutation);
    return mutation.completion.future();
}

QCoro::Task<void> RTCVideoRenderer::runSourceChange(QPointer<RTCVideoRenderer> self, QString method,
                                                    EncodableMap arguments, detail::RendererSourceMutation mutation) {
    std::exception_ptr error;
    bool sourceCleared = false;
    // A texture whose engine went away shows nothing already: clearing it has nothing to ask.
    const uint64_t engine = self ? self->_textureEngine : WebRTC::engineGeneration();
    const bool clearing = mutation.target.isEmpty();
    try {
        // For a texture of engine generation 3, a clear at generation 4 sends nothing and goes
        // straight to publishing the empty source. Setting a real source is sent regardless.
        if (!clearing || WebRTC::engineGeneration() == engine) co_await WebRTC::invokeMethod(method, arguments);
    } catch (const platform::PlatformException& refusal) {
        sourceCleared = reportsSourceCleared(refusal);
        error = std::current_exception();
    } catch (...) {
        error = std::current_exception();
    }
    // The engine may also go away during the wait. A clear that failed for that reason has reached
    // its goal, so its error is dropped; other changes keep theirs.
    if (error && clearing && WebRTC::engineGeneration() != engine) error = nullptr;
    if (self) {
        // The renderer must be alive, and neither disposed nor moved on to a later change, for
        // this answer to be published.
        const bool current = !self->_disposed && self->_generation == mutation.generation && self->_active &&
                             self->_active->sequence == mutation.sequence;
        if (current && !error) {
            self->publish(mutation.target);
        } else if (current && sourceCleared) {
            // The engine already dropped the old source: showing it would be a lie.
            self->publish(detail::RendererSourceState());
        }
        // The generation is left out of this test, so a change overtaken by dispose still removes
        // its own entry, while a later change's entry stays.
        if (self->_active && self->_active->sequence == mutation.sequence) {
            self->_active.reset();
        }
    }
    // Answered last, when the new source is published and the entry cleared, so a waiter can start
    // its next change at once.
    if (error) {
        mutation.completion.completeError(error);
    } else {
        mutation.completion.complete();
    }
}

// ---- dispose ----

QCoro::Task<void> RTCVideoRenderer::dispose() {
    if (!_disposed) {
        _disposed = true;
        // A source change still waiting compares this number and then publishes nothing.
        ++_generation;
        // Goes out before the renderer counts as released, so listeners still learn that nothing
        // is shown.
        publish(detail::RendererSourceState());
        _textureEvents.cancel();
    }
    if (!_textureId) {
        // A creation may still be running here; createTexture then finds the renderer disposed and
        // releases the late texture itself.
        _released = true;
        return awaitFuture(async::Future<void>::ready());
    }
    // Also after a refused release: the texture is still the engine's until it confirms.
    if (!_release) {
        async::Completer<void> completion;
        _release = completion.future();
        releaseTexture(QPointer<RTCVideoRenderer>(this), *_textureId, _textureEngine, completion);
    }
    return awaitFuture(*_release);
}

namespace {

QCoro::Task<void> disposeTextureOnEngine(EncodableMap arguments) {
    co_await detail::requestWithFailureText(QStringLiteral("videoRendererDispose"), std::move(arguments),
                                            QStringLiteral("Failed to RTCVideoRenderer::dispose: "));
}

}  // namespace

QCoro::Task<void> RTCVideoRenderer::releaseTexture(QPointer<RTCVideoRenderer> self, int64_t textureId, uint64_t engine,
                                                   async::Completer<void> completion) {
    std::exception_ptr error;
    // Named before the wait: g++ 12 mishandles braced lists inside a co_await expression.
    EncodableMap arguments{{"textureId", textureId}};
    try {
        // Named before the wait: g++ 12 destroys temporaries of a co_await expression twice.
        QCoro::Task<void> release = WebRTC::releaseHeld(engine, [arguments] { return disposeTextureOnEngine(arguments); });
        co_await release;
    } catch (...) {
        error = std::current_exception();
    }
    if (self) {
        self->_release.reset();
        if (!error) {
            // The id is cleared before the released flag is set, because setTextureId stays silent
            // once that flag is up and listeners would miss the change.
            self->setTextureId(std::nullopt);
            self->_released = true;
        }
    }
    if (error) {
        completion.completeError(error);
    } else {
        completion.complete();
    }
}

}  // namespace trivalo::quorvel
