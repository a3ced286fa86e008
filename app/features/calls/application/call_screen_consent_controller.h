#pragma once

#include "core/async/clock.h"
#include "core/async/completer.h"
#include "core/async/stream.h"
#include "features/calls/data/call_screen_realtime_client.h"
#include "features/calls/domain/call_screen_state.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace trivalo::calls {

// This device's view of the screen-share state of one call context, and the only place that
// changes it: it runs the control operations one at a time, merges every acknowledged and pushed
// state through the merge verdict, watches the invitation's deadline and keeps the last failure.
// It ends for good when the connection drops or it is invalidated; a new context gets a new
// controller. Results that arrive after a newer command, an invalidation or a disposal are dropped
// by the epoch and the command count, never applied over newer knowledge. Single-threaded.
class CallScreenConsentController final : public QObject {
    Q_OBJECT

public:
    struct Dependencies {
        std::shared_ptr<CallScreenRealtimeClient> client;
        // The connection's raw "call:screen:state" payloads (of every call) and its disconnects.
        async::Stream<Json> stateEvents;
        async::Stream<RealtimeSignal> disconnects;
        async::Clock* clock = nullptr;
    };

    explicit CallScreenConsentController(Dependencies dependencies, QObject* parent = nullptr);
    ~CallScreenConsentController() override;

    const CallScreenContext& context() const;
    const std::optional<CallScreenState>& state() const;
    const std::optional<QString>& stopRequestedShareId() const;
    const std::optional<QString>& failureCode() const;
    bool busy() const;
    bool active() const;
    bool disposed() const;
    bool needsReconciliation() const;

    // All false once the controller no longer controls its context.
    bool hasAcceptedConsent() const;
    bool canStop() const;
    bool canRequest() const;
    bool canRespond() const;
    // The held invitation is past its deadline, whether or not the timer has fired yet.
    bool inviteExpired() const;

    // Each fails with CallScreenFailure("CONTROL_UNAVAILABLE") when the present state does not
    // allow it; otherwise it completes once the step is over, its failure kept in failureCode().
    async::Future<void> request(bool includeSystemAudio, QString requestId, CallScreenSourceKind sourceKind);
    async::Future<void> accept();
    async::Future<void> decline();
    async::Future<void> stop();
    // A reconciliation read: confirms the held state or asks for another one.
    async::Future<void> refresh();
    // A quiet background read that never fails and yields to any command.
    async::Future<void> synchronize();

    void invalidate();
    void dispose();

signals:
    void changed();

private:
    enum class Operation { request, accept, decline, stop, get };
    struct Command {
        Operation operation = Operation::get;
        bool reconciliation = false;
        std::optional<CallScreenState> target;
        bool includeSystemAudio = false;
        QString requestId;
        std::int64_t expectedScreenRevision = 0;
        CallScreenSourceKind sourceKind = CallScreenSourceKind::display;
    };
    class Guard;

    Command withTarget(Operation operation) const;
    async::Future<void> start(Command command);
    QCoro::Task<void> runCommand(Command command);
    QCoro::Task<void> runSynchronize();
    QCoro::Task<CallScreenState> perform(const Command& command);
    CallScreenMerge merge(const CallScreenState& received);
    void armExpiry();
    void onEvent(const Json& payload);
    bool isOtherContext(const Json& payload) const;
    bool holdsShareOf(bool sharer) const;
    void notify();

    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace trivalo::calls
