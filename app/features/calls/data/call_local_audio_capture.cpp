#include "features/calls/data/call_local_audio_capture.h"

namespace trivalo::calls {

// Placeholder definitions so that the header links; the capture itself follows.

QString toName(CallLocalAudioCaptureState) { return {}; }
QString toName(CallLocalAudioCaptureFailureKind) { return {}; }

CallLocalAudioCaptureFailure::CallLocalAudioCaptureFailure(CallLocalAudioCaptureFailureKind kind, QString message)
    : Exception(std::move(message)), _kind(kind), _text(toString().toUtf8()) {}
CallLocalAudioCaptureFailure CallLocalAudioCaptureFailure::disposed() { return {CallLocalAudioCaptureFailureKind::disposed, {}}; }
CallLocalAudioCaptureFailure CallLocalAudioCaptureFailure::closed() { return {CallLocalAudioCaptureFailureKind::closing, {}}; }
CallLocalAudioCaptureFailure CallLocalAudioCaptureFailure::closing() { return {CallLocalAudioCaptureFailureKind::closing, {}}; }
CallLocalAudioCaptureFailure CallLocalAudioCaptureFailure::creation() { return {CallLocalAudioCaptureFailureKind::creation, {}}; }
CallLocalAudioCaptureFailure CallLocalAudioCaptureFailure::invalidCapture() { return {CallLocalAudioCaptureFailureKind::invalidCapture, {}}; }
CallLocalAudioCaptureFailure CallLocalAudioCaptureFailure::cleanup() { return {CallLocalAudioCaptureFailureKind::cleanup, {}}; }
QString CallLocalAudioCaptureFailure::toString() const { return message(); }

QuorvelCallLocalAudioTrack::QuorvelCallLocalAudioTrack(quorvel::MediaStreamTrackPtr track, quorvel::MediaStreamPtr stream)
    : _track(std::move(track)), _stream(std::move(stream)) {}
QString QuorvelCallLocalAudioTrack::id() const { return _track ? _track->id() : QString(); }
quorvel::MediaStreamTrackPtr QuorvelCallLocalAudioTrack::mediaStreamTrack() const { return _track; }
quorvel::MediaStreamPtr QuorvelCallLocalAudioTrack::mediaStream() const { return _stream; }
bool QuorvelCallLocalAudioTrack::isUsable() const { return false; }
bool QuorvelCallLocalAudioTrack::isEnabled() const { return false; }
bool QuorvelCallLocalAudioTrack::isEmissionControlAvailable() const { return false; }
QCoro::Task<void> QuorvelCallLocalAudioTrack::setEnabled(bool enabled) { return applyEnabled(shared_from_this(), enabled); }
QCoro::Task<void> QuorvelCallLocalAudioTrack::applyEnabled(std::shared_ptr<QuorvelCallLocalAudioTrack>, bool) { co_return; }
void QuorvelCallLocalAudioTrack::invalidate() { _track.reset(); _stream.reset(); }

CallLocalAudioMediaRequest QuorvelCallLocalAudioCaptureAdapter::bindingMediaRequest() { return {}; }
QuorvelCallLocalAudioCaptureAdapter::QuorvelCallLocalAudioCaptureAdapter(CallLocalAudioMediaRequest mediaRequest)
    : _mediaRequest(std::move(mediaRequest)) {}
QCoro::Task<std::shared_ptr<CallLocalAudioNativeCapture>> QuorvelCallLocalAudioCaptureAdapter::create() { return createWith(_mediaRequest); }
QCoro::Task<std::shared_ptr<CallLocalAudioNativeCapture>> QuorvelCallLocalAudioCaptureAdapter::createWith(CallLocalAudioMediaRequest) { co_return std::shared_ptr<CallLocalAudioNativeCapture>(); }

CallLocalAudioCaptureHandle::CallLocalAudioCaptureHandle(std::shared_ptr<QuorvelCallLocalAudioTrack> track) : _track(std::move(track)) {}
std::shared_ptr<QuorvelCallLocalAudioTrack> CallLocalAudioCaptureHandle::track() const { return _track; }
void CallLocalAudioCaptureHandle::invalidate() { _valid = false; }

class CallLocalAudioCapture::Core {};
CallLocalAudioCapture::CallLocalAudioCapture(std::shared_ptr<CallLocalAudioCaptureAdapter>) : _core(std::make_shared<Core>()) {}
CallLocalAudioCapture::~CallLocalAudioCapture() = default;
async::Future<CallLocalAudioCaptureHandlePtr> CallLocalAudioCapture::create() { return async::Future<CallLocalAudioCaptureHandlePtr>::ready(nullptr); }
async::Future<void> CallLocalAudioCapture::dispose() { return async::Future<void>::ready(); }
CallLocalAudioCaptureState CallLocalAudioCapture::state() const { return CallLocalAudioCaptureState::idle; }
std::int64_t CallLocalAudioCapture::generation() const { return 0; }
bool CallLocalAudioCapture::isCleanupFailed() const { return false; }

}  // namespace trivalo::calls
