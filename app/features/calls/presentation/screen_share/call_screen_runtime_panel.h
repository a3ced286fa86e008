#pragma once

#include "features/calls/application/call_screen_runtime_controller.h"
#include "features/calls/presentation/screen_share/call_screen_panel_runtime.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>

namespace trivalo::calls {

// The session's screen-sharing runtime as the panels of one call page read it: its presented
// sharing controller with that controller's consent, its catalogue and its frame controller. The
// page shows one call, so only a controller whose context has that call id counts as presented;
// while another call's controller is shown (or none, or the runtime is gone) the panel draws
// nothing and every operation is refused as "CONTROL_UNAVAILABLE".
class CallScreenRuntimePanel final : public CallScreenPanelRuntime {
    Q_OBJECT

public:
    CallScreenRuntimePanel(std::weak_ptr<CallScreenRuntimeController> runtime, QString callId,
                           QObject* parent = nullptr);
    ~CallScreenRuntimePanel() override;

    const QString& callId() const { return _callId; }
    // The runtime read, while it lives.
    std::shared_ptr<CallScreenRuntimeController> runtime() const { return _runtime.lock(); }

    CallScreenPanelFacts facts() const override;
    quorvel::RTCVideoRenderer* renderer() const override;

    QCoro::Task<void> request(CallScreenCaptureSelection selection) override;
    QCoro::Task<void> accept() override;
    QCoro::Task<void> decline() override;
    QCoro::Task<void> stop() override;
    QCoro::Task<void> refresh() override;
    QCoro::Task<void> synchronize() override;
    void showCall() override;
    void showScreen() override;
    QCoro::Task<std::vector<CallScreenCaptureSelection>> listSources() override;

private:
    // The presented controller when it serves this call, else null.
    CallScreenSharingController* shown() const;
    // The same, or the failure every refused operation throws.
    CallScreenSharingController& shownOrRefuse() const;

    std::weak_ptr<CallScreenRuntimeController> _runtime;
    QString _callId;
    QMetaObject::Connection _runtimeChanges;
    // Tells presented controllers apart: a new one (also one made where an old one lived) gets a
    // new number.
    mutable QPointer<CallScreenSharingController> _numbered;
    mutable std::uint64_t _number = 0;
};

}  // namespace trivalo::calls
