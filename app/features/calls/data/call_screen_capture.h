#pragma once

#include "base/exception.h"
#include "core/async/completer.h"
#include "core/platform/encodable_value.h"
#include "features/calls/domain/call_screen_state.h"
#include "quorvel/desktop_capture.h"
#include "quorvel/media_stream.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The sharer's end of a screen share: the screens and windows that may be shown, the check of the
// user's choice, and the one-shot capture the screen peer runs when it makes its offer.
namespace trivalo::calls {

// Every refusal of the catalogue and of a capture request; the text says which.
class CallScreenCaptureException : public Exception {
public:
    using Exception::Exception;
};

inline constexpr const char* callScreenAmbiguousSourceText = "Ambiguous screen source";
inline constexpr const char* callScreenUnsupportedSelectionText = "Unsupported screen selection";
inline constexpr const char* callScreenCaptureUnavailableText = "Screen capture not available";
inline constexpr const char* callScreenSourceDisappearedText = "Selected screen source disappeared";
inline constexpr const char* callScreenRequestRetiredText = "Screen request retired";
inline constexpr const char* callScreenUnnamedSourceLabel = "Fonte sem nome";
inline constexpr double callScreenCaptureFrameRate = 15.0;

// One shareable source as the user chose it.
struct CallScreenCaptureSelection {
    QString id;
    QString label;
    CallScreenSourceKind kind = CallScreenSourceKind::display;
    bool includeSystemAudio = false;

    CallScreenCaptureSelection withSystemAudio(bool include) const {
        return {id, label, kind, include};
    }
    friend bool operator==(const CallScreenCaptureSelection&, const CallScreenCaptureSelection&) = default;
};

// What the catalogue asks of the engine; the default one is the engine's own desktop listing and
// display capture, tests hand in their own.
struct CallScreenCaptureEngine {
    std::function<QCoro::Task<std::vector<quorvel::DesktopSourcePtr>>(std::vector<quorvel::SourceType>)> listSources;
    std::function<QCoro::Task<quorvel::MediaStreamPtr>(quorvel::EncodableMap)> getDisplayMedia;

    static CallScreenCaptureEngine quorvel();
};

// {"audio": includeSystemAudio, "video": {"deviceId": {"exact": id}, "mandatory": {"frameRate": 15.0}}}.
quorvel::EncodableMap callScreenCaptureConstraints(const CallScreenCaptureSelection& selection);

// Whether the share the request was made for is still current and authorised.
using CallScreenCaptureCurrentCheck = std::function<bool()>;

class CallScreenCaptureRequest;

class CallScreenCaptureCatalog : public std::enable_shared_from_this<CallScreenCaptureCatalog> {
public:
    static std::shared_ptr<CallScreenCaptureCatalog> create(CallScreenCaptureEngine engine = CallScreenCaptureEngine::quorvel());

    // Screens and windows are always listable here.
    bool canInspectSources() const { return true; }

    // The screens and windows in the engine's order. An empty or repeated id fails the whole
    // listing with "Ambiguous screen source"; an empty name is shown as "Fonte sem nome".
    QCoro::Task<std::vector<CallScreenCaptureSelection>> sources();

    // Only displays and windows can be captured; anything else: "Unsupported screen selection".
    void validateSelection(const CallScreenCaptureSelection& selection) const;

    // Checks the selection and makes the request; nothing is captured yet.
    std::shared_ptr<CallScreenCaptureRequest> prepare(const CallScreenCaptureSelection& selection,
                                                      const CallScreenState& state,
                                                      CallScreenCaptureCurrentCheck isCurrent);

private:
    explicit CallScreenCaptureCatalog(CallScreenCaptureEngine engine) : _engine(std::move(engine)) {}
    friend class CallScreenCaptureRequest;

    static QCoro::Task<quorvel::MediaStreamPtr> captureDesktop(std::shared_ptr<CallScreenCaptureCatalog> self,
                                                               std::weak_ptr<CallScreenCaptureRequest> request,
                                                               CallScreenCaptureSelection selection);

    CallScreenCaptureEngine _engine;
};

// One share request's capture: it runs at most once, and never after it was cancelled.
class CallScreenCaptureRequest : public std::enable_shared_from_this<CallScreenCaptureRequest> {
public:
    using CaptureFunction = std::function<QCoro::Task<quorvel::MediaStreamPtr>()>;
    using CancelFunction = std::function<async::Future<void>()>;

    CallScreenCaptureRequest(CallScreenCaptureSelection selection, CallScreenState state,
                             CallScreenCaptureCurrentCheck isCurrent);

    const CallScreenCaptureSelection& selection() const { return _selection; }
    const CallScreenState& state() const { return _state; }

    // A second capture, or one after cancel: "Screen request retired".
    QCoro::Task<quorvel::MediaStreamPtr> capture();
    // Every call yields the first call's future.
    async::Future<void> cancel();

    bool captured() const { return _captured; }
    bool cancelled() const { return _cancelled; }
    bool isCurrent() const { return !_cancelled && (!_isCurrent || _isCurrent()); }

private:
    friend class CallScreenCaptureCatalog;

    CallScreenCaptureSelection _selection;
    CallScreenState _state;
    CallScreenCaptureCurrentCheck _isCurrent;
    CaptureFunction _captureFunction;
    CancelFunction _cancelFunction;
    std::optional<async::Future<void>> _cancelResult;
    bool _captured = false;
    bool _cancelled = false;
};

}  // namespace trivalo::calls
