#pragma once

#include "features/calls/data/call_screen_capture.h"
#include "features/calls/domain/call_screen_state.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace trivalo::quorvel {
class RTCVideoRenderer;
}

namespace trivalo::calls {

// Where the call page puts a panel: one toolbar action; the notice, thumbnail and answer buttons;
// or all of that with the share and stop buttons too.
class CallScreenPanelSlot : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Only its values are used.")

public:
    enum Slot { Toolbar, Details, Full };
    Q_ENUM(Slot)
};

// The held share's status as the panel reads it; `None` when no state is held.
enum class CallScreenPanelStatus { None, Idle, Pending, Accepted, Declined, Stopped, Expired, Invalidated };

// Everything the panel reads of the runtime, its presented controller, that controller's consent
// and the frame controller, at one moment.
struct CallScreenPanelFacts {
    // Which controller is presented (0: none); a new controller gets a new value.
    std::uint64_t controller = 0;
    bool consentActive = false;
    CallScreenPanelStatus status = CallScreenPanelStatus::None;
    bool inviteExpired = false;
    // The held share's target is this device (this device watches).
    bool target = false;
    CallScreenSourceKind sourceKind = CallScreenSourceKind::display;
    bool systemAudio = false;
    bool canRequest = false;
    bool canStop = false;
    bool canRespond = false;
    bool stopNeedsRetry = false;
    bool needsNewInvitation = false;
    bool needsReconciliation = false;
    bool consentBusy = false;
    std::optional<QString> failureCode;
    // The frame controller: its failure, and whether the first frame was seen.
    bool frameFailed = false;
    bool frameVisible = false;
    bool firstFrameOverdue = false;
    bool rendererCleanupFailed = false;
    bool canInspectSources = false;
    // The shared screen is shown large instead of the call.
    bool expanded = false;

    bool presented() const { return controller != 0; }
};

// The screen-sharing runtime of one call as its panel, its source dialog and the call page use it:
// what it reads, the operations it runs (each fails by throwing) and the catalogue it lists
// sources from.
class CallScreenPanelRuntime : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the call's screen-sharing runtime")

public:
    using QObject::QObject;
    ~CallScreenPanelRuntime() override;

    virtual CallScreenPanelFacts facts() const = 0;
    // The frame controller's view handle: the renderer of the visible frame, or none.
    virtual quorvel::RTCVideoRenderer* renderer() const = 0;

    virtual QCoro::Task<void> request(CallScreenCaptureSelection selection) = 0;
    virtual QCoro::Task<void> accept() = 0;
    virtual QCoro::Task<void> decline() = 0;
    virtual QCoro::Task<void> stop() = 0;
    virtual QCoro::Task<void> refresh() = 0;
    // The periodic re-read of the held state, also run when the app comes back to the front.
    virtual QCoro::Task<void> synchronize() = 0;
    virtual void showCall() = 0;
    virtual void showScreen() = 0;
    virtual QCoro::Task<std::vector<CallScreenCaptureSelection>> listSources() = 0;

signals:
    void changed();
};

}  // namespace trivalo::calls
