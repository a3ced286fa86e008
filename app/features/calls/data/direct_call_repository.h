#pragma once

#include "core/async/clock.h"
#include "core/network/api_client.h"
#include "features/calls/domain/direct_call_records.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

// The client's only REST access to the backend's calls: place, answer, cancel, end, and read the
// user's active call. Every failure is a DirectCallException, except that a queued active read
// whose owner moved on ends with DirectCallReadSuperseded.
namespace trivalo::calls {

// A queued active-call read ended because its owner no longer wanted it.
class DirectCallReadSuperseded : public Exception {
public:
    DirectCallReadSuperseded() : Exception(QStringLiteral("DirectCallReadSuperseded")) {}
};

class DirectCallRepository {
public:
    virtual ~DirectCallRepository() = default;

    virtual QCoro::Task<DirectCallSession> createCall(QString calleeUserId, QString clientCallId,
                                                      QString currentUserId, DirectCallKind kind) = 0;
    virtual QCoro::Task<DirectCallSession> acceptCall(QString callId, QString currentUserId) = 0;
    virtual QCoro::Task<DirectCallSession> declineCall(QString callId, QString currentUserId) = 0;
    virtual QCoro::Task<DirectCallSession> cancelCall(QString callId, QString currentUserId) = 0;
    virtual QCoro::Task<DirectCallSession> endCall(QString callId, QString currentUserId) = 0;
    // The active call (with its media-ownership flag) or none; reads with a currency check that
    // always answers true.
    virtual QCoro::Task<std::optional<DirectCallSession>> getActiveCall(QString currentUserId) = 0;
    // The controller's authoritative read: queued behind every earlier active read, abandoned with
    // DirectCallReadSuperseded once `isCurrent` answers false.
    virtual QCoro::Task<std::optional<DirectCallSession>> enqueueActiveCall(QString currentUserId,
                                                                            std::function<bool()> isCurrent) = 0;
};

}  // namespace trivalo::calls
