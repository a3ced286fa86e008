#pragma once

#include "core/async/clock.h"
#include "features/calls/domain/direct_call_records.h"
#include "features/conversations/application/local_history_view_state.h"
#include "features/conversations/domain/conversation_summary.h"
#include "features/conversations/domain/direct_conversation_lifecycle.h"
#include "features/notifications/application/call_notice_caller.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace trivalo::notifications {

// What naming a caller reads of the signed-in session. The provider's loader gives the session's
// own services; tests give fakes.
class CallNoticeIdentitySources {
public:
    virtual ~CallNoticeIdentitySources() = default;

    // The user's active call from the server, or none.
    virtual QCoro::Task<std::optional<calls::DirectCallSession>> activeCall(QString userId) = 0;
    // Whether a direct contact is reachable (not blocked either way).
    virtual QCoro::Task<conversations::DirectConnectionAvailability> blockStatus(QString userId) = 0;
    // The local history as it stands now.
    virtual conversations::LocalHistoryViewState history() = 0;
    // One conversation's summary as the server has it in a list scope, or none.
    virtual QCoro::Task<std::optional<conversations::ConversationSummary>> findConversation(
        QString conversationId, conversations::ConversationListScope scope) = 0;
    // An avatar's bytes (at most 5 MiB), or a failure.
    virtual QCoro::Task<QByteArray> downloadAvatar(QString avatarUrl) = 0;
};

// Who is calling, from the active call, the block status, the local history's direct
// conversations and the caller's avatar. None whenever the call stops ringing for the user (or
// `isCurrent` fails) along the way; the kind alone when the caller is not known well enough to
// be named. Failures of the reads before the kind is known propagate; later ones give the kind.
QCoro::Task<std::optional<CallNoticeIdentity>> loadCallNoticeIdentity(std::shared_ptr<CallNoticeIdentitySources> sources,
                                                                      async::Clock& clock,
                                                                      auth::AuthenticatedSessionIdentity identity,
                                                                      QString callId, std::function<bool()> isCurrent);

}  // namespace trivalo::notifications
