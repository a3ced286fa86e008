#pragma once

#include "base/exception.h"
#include "core/async/completer.h"
#include "core/async/stream.h"
#include "core/state/controller.h"
#include "features/calls/domain/call_audio_output_controller_state.h"
#include "quorvel/audio_output.h"
#include "quorvel/media_devices.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace trivalo::calls {

// The operating system the controller runs on. This desktop build is the Windows program (its
// platform layer runs it on Qt here too), so the controller is live wherever the app runs.
enum class WindowsAudioOutputControllerPlatform { windows, linux, macos, android, ios };

enum class WindowsAudioOutputControllerFailureKind {
    unsupportedPlatform,  // "Windows audio output controller is only available on Windows."
    disposed,             // "Windows audio output controller is disposed."
    notInitialized,       // "Windows audio output controller is not initialized."
    mutationInProgress,   // "Windows audio output mutation is already in progress."
    emptyDeviceId,        // "Windows audio output device ID must not be empty."
};
QString toName(WindowsAudioOutputControllerFailureKind kind);

// The controller's own refusals; the message (also what()) is the kind's fixed text.
class WindowsAudioOutputControllerFailure : public Exception {
public:
    explicit WindowsAudioOutputControllerFailure(WindowsAudioOutputControllerFailureKind kind);
    WindowsAudioOutputControllerFailureKind kind() const { return _kind; }

private:
    WindowsAudioOutputControllerFailureKind _kind;
};

// Every operation defaults to the binding's own.
struct WindowsAudioOutputControllerOptions {
    WindowsAudioOutputControllerPlatform platform = WindowsAudioOutputControllerPlatform::windows;
    std::function<QCoro::Task<quorvel::WindowsAudioOutputState>()> queryState;
    std::function<QCoro::Task<std::vector<quorvel::MediaDeviceInfo>>()> enumerateOutputs;
    std::optional<async::Stream<quorvel::WindowsAudioOutputInvalidation>> stateInvalidations;
    std::function<QCoro::Task<void>(QString)> selectExplicitOutput;
    std::function<QCoro::Task<void>()> selectDefaultOutput;
    std::function<QCoro::Task<void>()> selectCommunicationsDefaultOutput;
};

// The audio-output menu's controller. It never trusts its own idea of the current output: the
// confirmed output is read from the engine at start, whenever the engine says it may have changed,
// and after every selection. The state query and the device listing each run as one drain: a
// request while one runs only asks for another pass, and a result that a newer request made stale
// is dropped. Selections are refused, not queued, while one runs. After dispose nothing that
// finishes publishes anything.
class WindowsAudioOutputController final : public state::Controller<WindowsAudioOutputControllerState> {
public:
    // Throws WindowsAudioOutputControllerFailure `unsupportedPlatform` off Windows.
    explicit WindowsAudioOutputController(WindowsAudioOutputControllerOptions options = {},
                                          QObject* parent = nullptr);
    ~WindowsAudioOutputController() override;

    // Listens to the invalidations and runs the first state query and device listing; completes
    // when both are done (their failures are recorded in the state, not raised). A running
    // initialization is shared; once initialized it completes at once. Fails only when disposed.
    async::Future<void> initialize();
    // Runs the state query and the device listing again; fails when disposed or not initialized.
    async::Future<void> refresh();
    // One selection at a time, each followed by a state query it waits for. A failed selection is
    // recorded in the state and raised to the caller.
    async::Future<void> selectExplicit(const QString& deviceId);
    async::Future<void> selectDefault();
    async::Future<void> selectCommunicationsDefault();
    // Idempotent.
    void dispose();

    bool isDisposed() const { return _disposed; }

private:
    using Selection = std::function<QCoro::Task<void>()>;

    async::Future<void> requestStateQuery();
    async::Future<void> requestDeviceListing();
    async::Future<void> select(Selection selection);
    std::optional<async::Future<void>> refusalBeforeInitialized() const;
    void publish(const WindowsAudioOutputControllerState::Changes& changes);

    static QCoro::Task<void> runInitialization(QPointer<WindowsAudioOutputController> self,
                                               async::Future<void> query, async::Future<void> listing,
                                               async::Completer<void> done);
    static QCoro::Task<void> runStateQueryDrain(QPointer<WindowsAudioOutputController> self,
                                                async::Completer<void> done);
    static QCoro::Task<void> runDeviceListingDrain(QPointer<WindowsAudioOutputController> self,
                                                   async::Completer<void> done);
    static QCoro::Task<void> runSelection(QPointer<WindowsAudioOutputController> self, Selection selection,
                                          std::int64_t generation, async::Completer<void> done);
    static QCoro::Task<void> awaitBoth(async::Future<void> first, async::Future<void> second);

    WindowsAudioOutputControllerPlatform _platform;
    std::function<QCoro::Task<quorvel::WindowsAudioOutputState>()> _queryState;
    std::function<QCoro::Task<std::vector<quorvel::MediaDeviceInfo>>()> _enumerateOutputs;
    std::optional<async::Stream<quorvel::WindowsAudioOutputInvalidation>> _stateInvalidations;
    std::function<QCoro::Task<void>(QString)> _selectExplicitOutput;
    std::function<QCoro::Task<void>()> _selectDefaultOutput;
    std::function<QCoro::Task<void>()> _selectCommunicationsDefaultOutput;

    async::ScopedSubscription _invalidationSubscription;
    std::optional<async::Future<void>> _initialization;
    std::optional<async::Future<void>> _stateQueryDrain;
    std::optional<async::Future<void>> _deviceListingDrain;

    bool _initialized = false;
    bool _disposed = false;
    bool _stateQueryPending = false;
    bool _deviceListingPending = false;
    bool _selectionInFlight = false;

    std::int64_t _selectionGeneration = 0;
    std::int64_t _stateQueryGeneration = 0;
    std::int64_t _deviceListingGeneration = 0;
};

}  // namespace trivalo::calls
