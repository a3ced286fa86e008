#pragma once

#include "base/exception.h"
#include "core/async/completer.h"
#include "features/calls/data/quorvel_call_local_video_track.h"
#include "quorvel/media_devices.h"
#include "quorvel/media_stream.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The camera of a call on this device: one video-only stream from the engine, acquired once per
// create and released exactly once, the camera it faces, and the switch to the other camera where
// the device has one.
namespace trivalo::calls {

enum class CallLocalVideoCaptureState { idle, creating, ready, closing, closed, failed, disposed };
QString toName(CallLocalVideoCaptureState state);

enum class CallLocalVideoCaptureFailureKind {
    disposed,
    closing,
    creation,
    permissionDenied,
    unavailable,
    invalidCapture,
    cleanup
};
QString toName(CallLocalVideoCaptureFailureKind kind);

// The text form (what()) is "CallLocalVideoCaptureFailure(<kind>): <message>".
class CallLocalVideoCaptureFailure : public Exception {
public:
    CallLocalVideoCaptureFailure(CallLocalVideoCaptureFailureKind kind, QString message);

    static CallLocalVideoCaptureFailure disposed();
    // The capture was closed.
    static CallLocalVideoCaptureFailure closed();
    // The capture is being closed.
    static CallLocalVideoCaptureFailure closing();
    static CallLocalVideoCaptureFailure creation();
    static CallLocalVideoCaptureFailure permissionDenied();
    static CallLocalVideoCaptureFailure unavailable();
    static CallLocalVideoCaptureFailure invalidCapture();
    static CallLocalVideoCaptureFailure cleanup();

    CallLocalVideoCaptureFailureKind kind() const { return _kind; }
    QString toString() const;
    const char* what() const noexcept override { return _text.constData(); }

private:
    CallLocalVideoCaptureFailureKind _kind;
    QByteArray _text;
};

enum class CallLocalVideoCaptureAdapterFailureKind { permissionDenied, unavailable, nativeFailure };
QString toName(CallLocalVideoCaptureAdapterFailureKind kind);

// Why the engine gave no camera stream. The text form is "CallLocalVideoCaptureAdapterFailure(<kind>)".
class CallLocalVideoCaptureAdapterFailure : public Exception {
public:
    explicit CallLocalVideoCaptureAdapterFailure(CallLocalVideoCaptureAdapterFailureKind kind);

    CallLocalVideoCaptureAdapterFailureKind kind() const { return _kind; }
    QString toString() const { return message(); }

private:
    CallLocalVideoCaptureAdapterFailureKind _kind;
};

enum class CallLocalVideoCameraSwitchFailureKind { unavailable, disposed, closing, operation };
QString toName(CallLocalVideoCameraSwitchFailureKind kind);

// The text form (what()) is "CallLocalVideoCameraSwitchFailure(<kind>): <message>".
class CallLocalVideoCameraSwitchFailure : public Exception {
public:
    CallLocalVideoCameraSwitchFailure(CallLocalVideoCameraSwitchFailureKind kind, QString message);

    // The capture has no ready camera track that can switch.
    static CallLocalVideoCameraSwitchFailure unavailable();
    static CallLocalVideoCameraSwitchFailure disposed();
    static CallLocalVideoCameraSwitchFailure closing();
    static CallLocalVideoCameraSwitchFailure operation();

    CallLocalVideoCameraSwitchFailureKind kind() const { return _kind; }
    QString toString() const;
    const char* what() const noexcept override { return _text.constData(); }

private:
    CallLocalVideoCameraSwitchFailureKind _kind;
    QByteArray _text;
};

// One acquired stream.
class CallLocalVideoNativeCapture {
public:
    virtual ~CallLocalVideoNativeCapture() = default;

    // The track lists as acquired (a valid capture has one video track and no audio track).
    virtual std::size_t audioTrackCount() const = 0;
    virtual std::size_t videoTrackCount() const = 0;
    // The wrapper of the one video track; none unless there is exactly one.
    virtual QuorvelCallLocalVideoTrackPtr track() const = 0;
    // Each effective once; a later call does nothing.
    virtual QCoro::Task<void> stopTracks() = 0;
    virtual QCoro::Task<void> disposeStream() = 0;
};

// Where the capture's streams come from; create fails only with CallLocalVideoCaptureAdapterFailure.
class CallLocalVideoCaptureAdapter {
public:
    virtual ~CallLocalVideoCaptureAdapter() = default;

    virtual QCoro::Task<std::shared_ptr<CallLocalVideoNativeCapture>> create() = 0;
};

// Asks the engine for a stream with the given constraints.
using CallLocalVideoMediaRequest = std::function<QCoro::Task<quorvel::MediaStreamPtr>(quorvel::EncodableMap)>;
// Lists the engine's media devices.
using CallLocalVideoDeviceEnumeration = std::function<QCoro::Task<std::vector<quorvel::MediaDeviceInfo>>()>;

// The platforms the camera probe tells apart; only the desktop one asks the engine.
enum class CallLocalVideoPlatform { windows, macos, linuxDesktop, android, ios };

struct CallLocalVideoCameraProbe {
    CallLocalVideoPlatform platform = CallLocalVideoPlatform::windows;
    bool isWeb = false;
    // Empty: the binding's own device list.
    CallLocalVideoDeviceEnumeration enumerateDevices;
};

class QuorvelCallLocalVideoCaptureAdapter final : public CallLocalVideoCaptureAdapter {
public:
    // The binding's own capture request.
    static CallLocalVideoMediaRequest bindingMediaRequest();
    // The binding's camera switch, for devices with more than one camera.
    static CallLocalVideoCameraSwitch bindingCameraSwitch();

    // A desktop has no other camera to move to, so by default the tracks offer no switch.
    explicit QuorvelCallLocalVideoCaptureAdapter(CallLocalVideoMediaRequest mediaRequest = bindingMediaRequest(),
                                                 CallLocalVideoCameraSwitch cameraSwitch = {});

    // Requests {"audio": false, "video": {"facingMode": "user"}}; a refusal is classified as
    // permission denied, no camera, or an engine failure. A stream that cannot be wrapped is
    // stopped and disposed before the engine failure is reported.
    QCoro::Task<std::shared_ptr<CallLocalVideoNativeCapture>> create() override;

    // True only when the engine lists audio devices and nothing else: then a video call can only
    // receive. Every doubt (an error, an empty list, a device of an unknown kind) answers false,
    // so a camera is never ruled out by mistake.
    static QCoro::Task<bool> hasNoLocalCamera(CallLocalVideoCameraProbe probe = {});

    // How an engine refusal of the capture request is reported.
    static CallLocalVideoCaptureAdapterFailureKind classify(std::exception_ptr error);

private:
    static QCoro::Task<std::shared_ptr<CallLocalVideoNativeCapture>> createWith(CallLocalVideoMediaRequest request,
                                                                               CallLocalVideoCameraSwitch cameraSwitch);

    CallLocalVideoMediaRequest _mediaRequest;
    CallLocalVideoCameraSwitch _cameraSwitch;
};

// The proof of a ready capture. The capture invalidates it when it closes.
class CallLocalVideoCaptureHandle {
public:
    explicit CallLocalVideoCaptureHandle(QuorvelCallLocalVideoTrackPtr track);

    // Throws the closing failure "A captura local de câmera foi encerrada." once invalidated.
    QuorvelCallLocalVideoTrackPtr track() const;
    bool isValid() const { return _valid; }
    void invalidate();

private:
    QuorvelCallLocalVideoTrackPtr _track;
    bool _valid = true;
};

using CallLocalVideoCaptureHandlePtr = std::shared_ptr<CallLocalVideoCaptureHandle>;

// The one camera capture of a call runtime. Concurrent creates share one result and concurrent
// switches share one switch; every wait is followed by a check of the generation and the state,
// so that work overtaken by a close or a dispose releases what it obtained and reports nothing
// stale. A close waits for the switch and the create in flight before it settles. A failed
// release marks the capture unusable for good: engine media that could not be freed must not be
// acquired again.
//
// Failures reach callers only through the results; nothing here throws synchronously. Work in
// flight keeps the capture's state alive; destroying a capture that was not disposed disposes it,
// so its stream is still released.
class CallLocalVideoCapture {
public:
    explicit CallLocalVideoCapture(std::shared_ptr<CallLocalVideoCaptureAdapter> adapter);
    ~CallLocalVideoCapture();

    CallLocalVideoCapture(const CallLocalVideoCapture&) = delete;
    CallLocalVideoCapture& operator=(const CallLocalVideoCapture&) = delete;

    async::Future<CallLocalVideoCaptureHandlePtr> create();
    // Releases the stream without disposing: a later create starts again.
    async::Future<void> close();
    // Idempotent: a later call returns the terminal result.
    async::Future<void> dispose();
    async::Future<CallLocalVideoCameraFacing> switchCamera();

    bool isCameraSwitchAvailable() const;
    std::optional<CallLocalVideoCameraFacing> facing() const;
    CallLocalVideoCaptureState state() const;
    std::int64_t generation() const;
    bool isCleanupFailed() const;

private:
    class Core;
    std::shared_ptr<Core> _core;
};

}  // namespace trivalo::calls
