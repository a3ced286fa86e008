#pragma once

#include "core/async/stream.h"
#include "core/navigation/route.h"
#include "core/session/auth_state.h"
#include "core/state/subscription.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace trivalo::navigation {
class Messenger;
class Navigator;
}
namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::contacts {

class LinkedChatModel;
class LinkedChatScreens;

// Opens the links other processes hand to this one: the assistant's link opens the assistant's
// page, a contact link of this server the conversation with the link's owner. A link waits in a
// single slot (a newer one replaces it) until a frame has passed with somebody signed in and the
// root navigator in place; a session change drops it, and the page it opened goes after the
// frame. The pages it opens call `back` to leave; a linked chat shows the chat screen `screens`
// makes.
class ContactLinkHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the app root")

public:
    // The root navigator as it is now (null while there is none).
    using NavigatorSource = std::function<navigation::Navigator*()>;

    // Reads the process providers from `process`, which must outlive the host.
    ContactLinkHost(state::ProviderContainer& process, NavigatorSource navigator,
                    QPointer<navigation::Messenger> messenger, std::shared_ptr<LinkedChatScreens> screens = nullptr,
                    QObject* parent = nullptr);
    ~ContactLinkHost() override;

    // What the host keeps, for whoever must know.
    bool hasPending() const { return _pending.has_value(); }
    std::optional<navigation::Route> pushedRoute() const { return _pushed; }
    LinkedChatModel* linkedChatOf(const navigation::Route& route) const;

    Q_INVOKABLE void back();

private:
    // The token of a contact link; none for the assistant.
    struct Request {
        std::optional<QString> token;
        bool operator==(const Request&) const = default;
    };

    void receive(const QUrl& link);
    void drain();
    void drainAfterFrame();
    void open(Request request, navigation::Navigator& navigator);
    void followSession(std::optional<auth::AuthenticatedSessionIdentity> next);

    state::ProviderContainer& _process;
    NavigatorSource _navigator;
    QPointer<navigation::Messenger> _messenger;
    std::shared_ptr<LinkedChatScreens> _screens;
    std::optional<Request> _pending;
    std::optional<Request> _shown;
    std::optional<navigation::Route> _pushed;
    QPointer<navigation::Navigator> _pushedOn;
    bool _drainScheduled = false;
    std::optional<auth::AuthenticatedSessionIdentity> _identity;
    // The chats whose routes are on the stack; the navigator keeps its own share until the page is gone.
    std::map<navigation::Route::Id, std::shared_ptr<LinkedChatModel>> _chats;
    async::ScopedSubscription _links;
    state::Subscription _sessionWatch;
};

}  // namespace trivalo::contacts
