#pragma once

#include "core/navigation/messenger.h"
#include "core/navigation/navigator.h"
#include "core/navigation/route.h"
#include "core/navigation/router.h"
#include "core/platform/app_lifecycle.h"
#include "core/platform/dialog_file_picker.h"
#include "core/state/subscription.h"
#include "features/calls/presentation/presentation_coordinator/direct_call_presentation_coordinator.h"
#include "features/conversations/presentation/groups/creation/group_creation_page_model.h"
#include "features/conversations/presentation/list/conversation_list_page_model.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <memory>
#include <vector>

namespace trivalo::async {
class Clock;
class Timer;
}
namespace trivalo::auth {
class AuthGateModel;
class SessionScope;
}
namespace trivalo::contacts {
class ContactLinkHost;
}
namespace trivalo::conversations {
class ChatLocationPages;
class AppDirectInfoServices;
class NewConversationPages;
}
namespace trivalo::formatting {
class PresenceDisplay;
}
namespace trivalo::localization {
class UiText;
}
namespace trivalo::platform {
class BinaryMessenger;
}
namespace trivalo::state {
class ProviderContainer;
class Subscription;
}
namespace trivalo::contacts {
class ContactPages;
}
namespace trivalo::media {
class VideoDemoPages;
}
namespace trivalo::notifications {
class NotificationChatOpener;
class NotificationPages;
}
namespace trivalo::profile {
class ProfilePages;
}
namespace trivalo::settings {
class SettingsPages;
}
namespace trivalo::support {
class LegalDocuments;
}
namespace trivalo::theme {
class ThemeBridge;
class UiCatalogSession;
}

namespace trivalo::root {

class InactivityReturnNotice;

// The root view's state: the themes of the active layout with the theme mode and text scale,
// the UI language, the navigator with the router's three routes (each behind an auth gate), the
// messenger, the signed-in session's scope (opened and closed as the session state says), and the
// app-level lifecycle duties: the interface catalogue refresh (after the first frame, every 300 s
// in the foreground, on every return) and the retry of the model-name registration on return.
// Main.qml only lays this out. While it lives, its theme and legal documents are the ones QML
// engines get as the `Theme` and `LegalDocuments` singletons, and its presence display the one
// last-seen lines use.
class TrivaloAppModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the app's entry point")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(trivalo::navigation::Navigator* navigator READ navigatorObject CONSTANT)
    Q_PROPERTY(trivalo::navigation::Messenger* messenger READ messengerObject CONSTANT)
    Q_PROPERTY(QString location READ location NOTIFY locationChanged)
    // The call presentation that acts over every page, on the app's navigator.
    Q_PROPERTY(trivalo::calls::DirectCallPresentationCoordinator* callPresentation READ callPresentationObject CONSTANT)
    // The app's file chooser when it is the dialog one (a test may bring another): the root view
    // hosts its dialog.
    Q_PROPERTY(trivalo::platform::DialogFilePicker* filePicker READ filePickerObject CONSTANT)

public:
    static constexpr std::chrono::seconds catalogRefreshPeriod{300};

    // Every value comes from `scope`, which must outlive the model. `host` is the host's side of
    // the local channels (may be null).
    explicit TrivaloAppModel(state::ProviderContainer& scope, platform::BinaryMessenger* host = nullptr,
                             QObject* parent = nullptr);
    ~TrivaloAppModel() override;

    QString title() const { return _title; }
    QString location() const { return _location; }
    navigation::Navigator& navigator() { return *_navigator; }
    navigation::Messenger& messenger() { return *_messenger; }
    theme::ThemeBridge& themeBridge() { return *_theme; }
    localization::UiText& uiText() { return *_uiText; }
    InactivityReturnNotice& inactivityNotice() { return *_inactivityNotice; }
    support::LegalDocuments& legalDocuments() { return *_legalDocuments; }
    // The appearance screens the signed-in stand-in page opens (QML's `SettingsPages`).
    settings::SettingsPages& settingsPages() { return *_settingsPages; }
    // The own profile's screens (QML's `ProfilePages`).
    profile::ProfilePages& profilePages() { return *_profilePages; }
    // The contact screens (QML's `ContactPages`).
    contacts::ContactPages& contactPages() { return *_contactPages; }
    calls::DirectCallPresentationCoordinator& callPresentation() { return *_callPresentation; }
    // Opens the links other processes hand to this one.
    contacts::ContactLinkHost& contactLinkHost() { return *_contactLinkHost; }
    // The new-conversation page (QML's `NewConversationPages`).
    conversations::NewConversationPages& newConversationPages() { return *_newConversationPages; }

    // Shows the router's page for `location` ("/", "/groups/new", "/groups/<id>"); every
    // screen pushed above the old page goes with it. Unknown locations get the not-found page.
    Q_INVOKABLE void go(const QString& location);

    // The gate of the router's current page, or null (the not-found page has none).
    auth::AuthGateModel* currentGate() const;
    bool isRouterPage(const navigation::Route& route) const;

    // Releases everything the root started; the destructor calls it.
    void dispose();

signals:
    void locationChanged();

private:
    navigation::Navigator* navigatorObject() const { return _navigator.get(); }
    navigation::Messenger* messengerObject() const { return _messenger.get(); }
    calls::DirectCallPresentationCoordinator* callPresentationObject() const { return _callPresentation.get(); }
    platform::DialogFilePicker* filePickerObject() const;
    void buildRouter();
    navigation::Route gateRoute(const QString& name, const QUrl& child, const QVariantMap& childArguments);
    void updateThemes();
    // What the conversation list pages reach from the root: the app's services and its screens.
    conversations::ConversationListPageModel::Services listPageServices();
    // The group creation page over the open session, in the place of the route shown now.
    conversations::GroupCreationPageServices groupCreationServices();
    // Shows the group creation page over the current one, so that leaving it returns there.
    void openGroupCreation();
    // Shows the group's details page through the router; completes once it left.
    QCoro::Task<void> openGroupDetails(const conversations::Conversation& group);
    void onLifecycle(platform::AppLifecycleState state);
    void refreshCatalog();
    void dropLeftGates();

    void followSession(state::ProviderContainer& scope);

    state::ProviderContainer& _scope;
    std::shared_ptr<auth::SessionScope> _session;
    platform::BinaryMessenger* _host;
    async::Clock& _clock;
    std::shared_ptr<platform::AppLifecycle> _lifecycle;
    std::shared_ptr<platform::FilePicker> _filePicker;
    std::shared_ptr<theme::UiCatalogSession> _catalog;
    QString _title;
    QString _location;
    std::unique_ptr<navigation::Navigator> _navigator;
    std::unique_ptr<navigation::Messenger> _messenger;
    std::unique_ptr<theme::ThemeBridge> _theme;
    std::unique_ptr<localization::UiText> _uiText;
    std::unique_ptr<formatting::PresenceDisplay> _presenceDisplay;
    std::unique_ptr<InactivityReturnNotice> _inactivityNotice;
    std::unique_ptr<support::LegalDocuments> _legalDocuments;
    std::unique_ptr<settings::SettingsPages> _settingsPages;
    std::unique_ptr<profile::ProfilePages> _profilePages;
    std::unique_ptr<contacts::ContactPages> _contactPages;
    std::unique_ptr<media::VideoDemoPages> _videoDemoPages;
    // The notification preferences page and the banner over the pages (QML's `NotificationPages`).
    std::unique_ptr<notifications::NotificationPages> _notificationPages;
    std::unique_ptr<conversations::NewConversationPages> _newConversationPages;
    // The details pages the location cards open.
    std::unique_ptr<conversations::ChatLocationPages> _locationPages;
    std::unique_ptr<conversations::AppDirectInfoServices> _directInfoServices;
    std::unique_ptr<contacts::ContactLinkHost> _contactLinkHost;
    // Opens the chats of notices over the navigator; in the process's slot while the root lives.
    std::unique_ptr<notifications::NotificationChatOpener> _noticeChatOpener;
    std::unique_ptr<calls::DirectCallPresentationCoordinator> _callPresentation;
    navigation::Router _router;
    std::map<navigation::Route::Id, std::unique_ptr<auth::AuthGateModel>> _gates;
    std::unique_ptr<async::Timer> _refreshTimer;
    std::vector<state::Subscription> _subscriptions;
    // The session's call controller, kept for the whole session so a call arriving before any
    // chat is opened is already followed.
    state::Subscription _sessionCalls;
    bool _disposed = false;
};

}  // namespace trivalo::root
