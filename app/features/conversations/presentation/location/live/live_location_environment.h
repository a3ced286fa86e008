#pragma once

#include "core/async/clock.h"
#include "core/network/api_client.h"
#include "core/platform/app_lifecycle.h"
#include "core/session/auth_state.h"
#include "features/conversations/application/chat_map_config.h"
#include "features/conversations/application/live_location_shares.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace trivalo::conversations {

// The live-location message a card or page shows: what it reads and how long it runs.
struct LiveLocationMessage {
    QString messageId;
    QString conversationId;
    QString senderId;
    QDateTime createdAt;
    QDateTime expiresAt;
    std::optional<QDateTime> stoppedAt;
    friend bool operator==(const LiveLocationMessage&, const LiveLocationMessage&) = default;
};

// Everything the live-location cards and pages of one chat reach outside themselves: the time,
// the session, the server, the app's lifecycle, this device's live sender, the map configuration,
// the chat's route and the pages. The chat page owns one; tests give a fake.
class LiveLocationEnvironment : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the chat page owns its live locations")

public:
    using QObject::QObject;

    virtual async::Clock& clock() = 0;
    virtual platform::AppLifecycle* lifecycle() = 0;
    virtual std::optional<auth::AuthenticatedSessionIdentity> sessionIdentity() const = 0;
    virtual std::optional<QString> userId() const = 0;
    // The signed-in session's REST client; none without a session or without the server API.
    virtual std::shared_ptr<network::ApiClient> apiClient() = 0;
    // This device's live sender; none without a session.
    virtual LiveLocationSharing* sharing() = 0;
    // Whether the chat's route is the navigator's top one.
    virtual bool chatRouteIsCurrent() const = 0;

    // The map configuration, read while at least one holder wants it; none while nobody does.
    virtual void holdMapConfig() = 0;
    virtual void releaseMapConfig() = 0;
    virtual std::optional<ChatMapConfigState> mapConfig() const = 0;

    // Pushes the page form of `message`.
    virtual void openPage(const LiveLocationMessage& message) = 0;
    // Hands `url` to the system; false when nothing was opened.
    virtual bool openUrl(const QUrl& url) = 0;

    // Something the views read may have changed (a build of the chat, the session): look again.
    virtual void refresh() { emit changed(); }

signals:
    // Something the views read changed (the session, the map configuration, the chat's route).
    void changed();
};

}  // namespace trivalo::conversations
