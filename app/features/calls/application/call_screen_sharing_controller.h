#pragma once

#include "core/async/clock.h"
#include "core/async/completer.h"
#include "features/calls/application/call_screen_consent_controller.h"
#include "features/calls/data/call_screen_media_session.h"
#include "features/calls/data/call_screen_signal_client.h"
#include "features/calls/domain/call_screen_state.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace trivalo::calls {

// Turns the consent state of one call context into media: it remembers which share this device
// asked for or accepted, starts one media session over a fresh signal client when that share is
// accepted (at most one per screen revision), retires it when the state moves away, withdraws a
// share whose media failed (once per share) and offers the user's request, accept, decline and
// stop. It owns its media session, not its consent controller (the call binding disposes that).
// Late results are dropped by the operation count. Single-threaded.
class CallScreenSharingController final : public QObject {
    Q_OBJECT

public:
    // Holds while the share the media session serves is still the one this device may show.
    using AuthorizationCheck = std::function<bool()>;
    // Makes the screen peer of one accepted share: the receiving one (watcher factory) or the
    // sending one with the chosen capture (sharer factory).
    using PeerFactory = std::function<async::Future<std::shared_ptr<CallScreenMediaPeer>>(
        const CallScreenState& state, AuthorizationCheck isAuthorized)>;
    using IsCurrent = std::function<bool()>;
    // A fresh version-4 UUID in canonical text per call.
    using RequestIdSource = std::function<QString()>;

    struct Dependencies {
        CallScreenConsentController* consent = nullptr;
        std::shared_ptr<CallScreenSignalConnection> signalTransport;
        PeerFactory watcherPeerFactory;
        IsCurrent isCurrent;
        async::Clock* clock = nullptr;
        // Empty: QUuid::createUuid.
        RequestIdSource requestIds;
        // Empty: the signal client's own event ids.
        CallScreenSignalClient::EventIdSource signalEventIds;
    };

    explicit CallScreenSharingController(Dependencies dependencies, QObject* parent = nullptr);
    ~CallScreenSharingController() override;

    CallScreenConsentController& consent() const;
    // The current or last media session; it stays referenced after it closed until a new one
    // replaces it.
    const std::shared_ptr<CallScreenMediaSession>& mediaSession() const;
    const std::optional<QString>& authorizedShareId() const;
    const std::optional<QString>& withdrawnShareId() const;
    std::int64_t lastStartedRevision() const;
    bool invalidated() const;
    bool disposed() const;
    bool requesting() const;
    bool retiring() const;

    bool canRequest() const;
    bool canRespond() const;
    bool needsNewInvitation() const;
    bool stopNeedsRetry() const;
    // The local code, else the consent's, else (accepted, the session serves the held share) the
    // media session's; none otherwise.
    std::optional<QString> failureCode() const;

    // Each fails with CallScreenFailure("CONTROL_UNAVAILABLE") when the present state does not
    // allow it; a control failure is kept by the consent controller, not thrown.
    async::Future<void> request(PeerFactory sharerPeerFactory, bool includeSystemAudio, CallScreenSourceKind sourceKind);
    async::Future<void> accept();
    async::Future<void> decline();
    // The user's stop (also the runtime's when the picture cannot be shown, and the page's before
    // it ends the call); never fails.
    async::Future<void> stop();

    void invalidate();
    // Invalidates, then waits for the running retirement and the media session's creation.
    async::Future<void> close();
    void dispose();

signals:
    void changed();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace trivalo::calls
