#pragma once

#include "base/instant.h"
#include "core/state/controller.h"
#include "core/state/provider.h"
#include "features/conversations/domain/chat_message.h"

#include <QMap>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace trivalo::conversations {

// One running live-location share of the signed-in user, as the sender publishes it.
struct LiveLocationShare {
    QString messageId;
    QString conversationId;
    formatting::Instant expiresAt;
    formatting::Instant updatedAt;  // the last fix the server took; at creation the message's time
    std::int64_t sequence = 0;      // the number of the last fix sent
    bool stopping = false;          // an end was asked for and is not confirmed yet
    bool paused = false;            // fixes are not being delivered
    std::optional<QString> issue;   // a Portuguese problem text for the user

    struct Changes {
        std::optional<QString> issue;  // omitted: the issue is cleared
        std::optional<bool> paused;
        std::optional<std::int64_t> sequence;
        std::optional<bool> stopping;
        std::optional<formatting::Instant> updatedAt;
    };
    // A copy with the given fields; every other field is kept except the issue, which is cleared.
    LiveLocationShare update(const Changes& changes) const;

    friend bool operator==(const LiveLocationShare&, const LiveLocationShare&) = default;
};

// The running shares by conversation id.
using LiveLocationShares = QMap<QString, LiveLocationShare>;

// What the location editor and the live-location card use of the live sender: its published
// shares and its operations. Failures are PlatformExceptions ("cancelled", "busy"), argument
// errors, format errors and the REST client's ApiExceptions.
class LiveLocationSharing : public state::Controller<LiveLocationShares> {
    Q_OBJECT

public:
    using state::Controller<LiveLocationShares>::Controller;

    // Starts a share of `durationMinutes` (15, 60 or 480) and answers the live-location message.
    // A retry of the same start passes the same client id.
    virtual QCoro::Task<ChatMessage> start(QString clientId, QString conversationId, int durationMinutes) = 0;
    // Ends the conversation's share; a second call joins the running end.
    virtual QCoro::Task<void> stop(QString conversationId) = 0;
    // Ends a share by its message, also one this device does not hold.
    virtual QCoro::Task<void> stopMessage(QString messageId) = 0;
    // Abandons the conversation's pending start (cleaned up on the server when it may exist there).
    virtual void cancelStart(QString conversationId) = 0;
};

// The signed-in session's live sender; re-created with every new session identity.
extern const state::ControllerProvider<LiveLocationSharing> liveLocationControllerProvider;

}  // namespace trivalo::conversations
