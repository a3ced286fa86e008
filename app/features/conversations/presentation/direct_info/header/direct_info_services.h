#pragma once

#include "core/network/api_response.h"
#include "core/session/auth_state.h"
#include "features/profile/data/avatar_session_scope.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace trivalo::async {
class Clock;
}
namespace trivalo::navigation {
class Messenger;
class Navigator;
}  // namespace trivalo::navigation
namespace trivalo::platform {
class AppLifecycle;
}
namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::conversations {

class ContactStatusSource;

// What the contact header and the info pages reach of the app from inside a page that only hands
// them a name, an address and ids: time, the app's lifecycle, the avatar session, the status
// posts, the about note's server read and the realtime history signal, the navigator and the
// messenger. The root makes one and shares it before any page is made; views find it through
// shared().
class DirectInfoServices : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    static void setShared(DirectInfoServices* services);
    static DirectInfoServices* shared();

    virtual async::Clock& clock() = 0;
    // None: no lifecycle is known, which counts as in the foreground.
    virtual platform::AppLifecycle* lifecycle() = 0;
    virtual ContactStatusSource& status() = 0;
    virtual std::optional<profile::AvatarSessionScope> avatarScope() const = 0;
    virtual std::optional<auth::AuthenticatedSessionIdentity> sessionIdentity() const = 0;
    // The about answer of a conversation's peer, as the server sent it; throws on failure.
    virtual QCoro::Task<network::Json> readAbout(QString conversationId) = 0;
    virtual QPointer<navigation::Navigator> navigator() const = 0;
    virtual QPointer<navigation::Messenger> messenger() const = 0;
    // Opens the chat wallpaper page of `userId`; does nothing where no settings screens exist.
    virtual void openChatWallpaper(const QString& userId) = 0;
    // Opens the call tone picker over the current page; false where no notice screens exist.
    virtual bool openCallTonePicker() { return false; }

signals:
    void avatarScopeChanged();
    void sessionChanged();
    // The realtime connection reported that some conversation history changed.
    void historyChanged();
};

// The services over the app's providers: the process clock and lifecycle, the avatar scope, the
// session state, the open session's REST client and the realtime source, with no status posts.
class AppDirectInfoServices final : public DirectInfoServices {
    Q_OBJECT
public:
    AppDirectInfoServices(state::ProviderContainer& process, QPointer<navigation::Navigator> navigator,
                          QPointer<navigation::Messenger> messenger,
                          std::function<void(const QString& userId)> openChatWallpaper, QObject* parent = nullptr);
    ~AppDirectInfoServices() override;

    async::Clock& clock() override;
    platform::AppLifecycle* lifecycle() override;
    ContactStatusSource& status() override;
    std::optional<profile::AvatarSessionScope> avatarScope() const override;
    std::optional<auth::AuthenticatedSessionIdentity> sessionIdentity() const override;
    QCoro::Task<network::Json> readAbout(QString conversationId) override;
    QPointer<navigation::Navigator> navigator() const override { return _navigator; }
    QPointer<navigation::Messenger> messenger() const override { return _messenger; }
    void openChatWallpaper(const QString& userId) override;
    bool openCallTonePicker() override;
    // The notice screens' picker, which the conversation screens do not know.
    void setCallTonePicker(std::function<void()> open) { _openCallTonePicker = std::move(open); }

protected:
    // The realtime source is reached only once something listens for its history signal, so
    // making these services does not make the connection.
    void connectNotify(const QMetaMethod& signal) override;

private:
    void followRealtime();

    struct Following;
    state::ProviderContainer& _process;
    QPointer<navigation::Navigator> _navigator;
    QPointer<navigation::Messenger> _messenger;
    std::function<void(const QString&)> _openChatWallpaper;
    std::function<void()> _openCallTonePicker;
    std::unique_ptr<ContactStatusSource> _status;
    std::unique_ptr<Following> _following;
};

}  // namespace trivalo::conversations
