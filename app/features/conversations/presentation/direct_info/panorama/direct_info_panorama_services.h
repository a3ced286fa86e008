#pragma once

#include "features/conversations/domain/remote_presence.h"

#include <QObject>
#include <QString>

#include <optional>

namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::conversations {

// What the signed-in identity's call is doing, as far as starting another one is concerned.
struct DirectInfoCallActivity {
    bool inCall = false;
    bool operationRunning = false;
};

// The call and presence services the panorama layout reads beside the page's inputs. Both change
// on their own (a call starts elsewhere, the peer comes online): `changed` says to read again.
class DirectInfoPanoramaServices : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool hasCallController() const = 0;
    // None: there is no call state.
    virtual std::optional<DirectInfoCallActivity> callActivity() const = 0;
    // Asks the call controller to start the call and returns at once: the call screens follow the
    // controller, and a refusal lands in the call's state.
    virtual void startCall(bool video, const QString& peerUserId) = 0;
    // The peer's presence as last reported; none when unknown.
    virtual std::optional<RemotePresence> presenceOf(const QString& userId) const = 0;

signals:
    void changed();
};

// The services of the process scope: the current identity's call controller and call state, and
// the open session's presence map, followed across the opening and closing of sessions.
DirectInfoPanoramaServices* makeDirectInfoPanoramaServices(state::ProviderContainer& process, QObject* parent);

}  // namespace trivalo::conversations
