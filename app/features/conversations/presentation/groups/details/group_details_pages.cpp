/*
 * Connects the group details page to the provider containers, the navigator and the messenger, and
 * holds the one opener through which the page is shown. Reads look up the open session at the time
 * of the call, so the host stays usable when one session closes and another opens. Changes travel
 * the other way: the host follows providers in both containers and calls back, and the page then
 * reads again. The opener is shared by the whole process and tagged with its owner; opening a page
 * while none is set does nothing.
 */
#include "features/conversations/presentation/groups/details/group_details_pages.h"

#include "core/navigation/messenger.h"
#include "core/navigation/navigator.h"
#include "core/navigation/route.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/conversation_action_providers.h"
#include "features/conversations/application/conversations_providers.h"
#include "features/conversations/application/group_chat_providers.h"
#include "features/conversations/application/group_details_controller.h"
#include "features/conversations/application/message_deletion_providers.h"
#include "features/conversations/presentation/conversation_confirmations.h"
#include "features/conversations/presentation/groups/members/group_members_pages.h"
#include "features/conversations/presentation/history_conversation_page_sources.h"
#include "features/conversations/presentation/report/conversation_report_pages.h"
#include "features/conversations/presentation/shared_content/shared_content_page.h"
#include "features/conversations/presentation/starred/starred_messages_page.h"
#include "features/profile/application/current_profile_controller.h"

#include <QDebug>
#include <QVariant>

#include <vector>

namespace trivalo::conversations {
namespace {

// Gives openParticipantPicker a task to return when there is no navigator: that method is not a
// coroutine itself, so it needs a real, already finished task for its caller to await.
QCoro::Task<void> noPicker() { co_return; }

// Holds the process container by reference and keeps no session container or controller between
// calls. The navigator and messenger are QPointers that turn null when their objects are
// destroyed, which is why each use is preceded by a check.
class ProvidersHost final : public GroupDetailsPageHost {
public:
    ProvidersHost(state::ProviderContainer& process, QPointer<navigation::Navigator> navigator,
                  QPointer<navigation::Messenger> messenger, QString conversationId, std::function<void()> home)
        : _process(process),
          _navigator(std::move(navigator)),
          _messenger(std::move(messenger)),
          _id(std::move(conversationId)),
          _home(std::move(home)) {}

    // Looks the controller up anew on each call and returns a borrowed pointer, or null when no
    // session is open or the provider throws. A caller should ask again rather than keep the
    // pointer, because a later session has its own container and so its own controller.
    GroupDetailsController* details() override {
        state::ProviderContainer* session = auth::openSessionContainer(_process);
        if (!session) return nullptr;
        try {
            return &session->read(groupDetailsControllerProvider(_id).controller);
        } catch (const std::exception& e) {
            qWarning() << "group details: the group is out of reach:" << e.what();
            return nullptr;
        }
    }

    GroupMembersController* members() override {
        state::ProviderContainer* session = auth::openSessionContainer(_process);
        if (!session) return nullptr;
        try {
            return &session->read(groupMembersControllerProvider(_id).controller);
        } catch (const std::exception& e) {
            qWarning() << "group details: the members are out of reach:" << e.what();
            return nullptr;
        }
    }

    // The returned handle owns every subscription and connection made here, so dropping it ends
    // the following. `changed` also runs once before this method returns, through the closing
    // `attach` call, so the caller must be ready for it before it holds the handle.
    std::shared_ptr<void> follow(GroupDetailsPageFollowers followers) override {
        // Session subscriptions end with their session; each new one is followed afresh.
        struct Following {
            // Receiver of both session scope connections: when the handle is released, destroying
            // this object disconnects them, so their lambdas are not called with a dangling
            // `held`.
            QObject context;
            std::vector<state::Subscription> process;
            std::vector<state::Subscription> session;
        };
        auto following = std::make_shared<Following>();
        // The lambdas take this raw pointer instead of the shared one. A shared copy inside a
        // connection on the session scope would keep Following alive after the page had released
        // its handle, and the connections would then never end.
        Following* held = following.get();
        const QString groupId = _id;
        const auto changed = followers.changed;
        const auto attach = [held, groupId, followers](state::ProviderContainer* session) {
            // Drops the earlier session's subscriptions before new ones are added, so a second
            // `opened` does not leave two sets that each report the same change.
            held->session.clear();
            if (session) {
                // The listens are made one after another, and a throw skips the rest: if the third
                // fails, the first two stay in force. The failure is logged and `changed` still
                // runs below, so the page reads whatever can be reached.
                try {
                    const auto onChange = [changed = followers.changed](const auto&, const auto&) { changed(); };
                    held->session.push_back(session->listen(groupDetailsControllerProvider(groupId), onChange));
                    held->session.push_back(session->listen(groupMembersControllerProvider(groupId), onChange));
                    held->session.push_back(session->listen(clearGroupHistoryActionProvider, onChange));
                    // The conversation list has its own callback, so the page can tell a change in
                    // the list from a change in this group.
                    held->session.push_back(session->listen(
                        conversationsProvider,
                        [listChanged = followers.conversationListChanged](const auto&, const auto&) { listChanged(); }));
                } catch (const std::exception& e) {
                    qWarning() << "group details: the session's group is out of reach:" << e.what();
                }
            }
            followers.changed();
        };
        const std::shared_ptr<auth::SessionScope> scope = _process.read(auth::sessionScopeProvider);
        QObject::connect(scope.get(), &auth::SessionScope::opened, &held->context, attach);
        // Subscriptions are released while the session is still closing, ahead of `changed`, so
        // the page's next read comes after this host has let go of that session's providers.
        QObject::connect(scope.get(), &auth::SessionScope::closing, &held->context, [held, changed] {
            held->session.clear();
            changed();
        });
        held->process.push_back(_process.listen(profile::currentProfileControllerProvider,
                                                [changed](const auto&, const auto&) { changed(); }));
        held->process.push_back(_process.listen(
            auth::sessionAuthStateProvider,
            [authenticated = followers.authenticated](const std::optional<auth::AuthState>&, const auth::AuthState& next) {
                // Passes on the state after each change without comparing it with the one before;
                // spotting the move from signed in to signed out is left to the follower.
                authenticated(next.isAuthenticated());
            }));
        // A session that is already open will not announce itself through `opened`, so it is
        // attached by hand. With no session the container is null: nothing is subscribed and
        // `changed` still runs once.
        attach(scope->container());
        return following;
    }

    // Identity and profile come from the process container, so these reads, unlike the controllers
    // above, do not depend on an open session container.
    std::optional<auth::AuthenticatedSessionIdentity> sessionIdentity() override {
        return _process.read(auth::sessionAuthStateProvider).sessionIdentity();
    }
    std::optional<QString> currentUserId() override { return _process.read(auth::sessionAuthStateProvider).userId(); }
    std::optional<QString> profileUserId() override {
        return _process.read(profile::currentProfileControllerProvider).userId;
    }
    int profileAvatarRevision() override {
        return int(_process.read(profile::currentProfileControllerProvider).avatarRevision);
    }

    bool clearHistoryAvailable() override {
        state::ProviderContainer* session = auth::openSessionContainer(_process);
        try {
            // The provider yields an optional action, and an empty one means that clearing is not
            // on offer. A missing session stops at the first operand and gives false as well, as
            // does a provider that throws.
            return session && session->read(clearGroupHistoryActionProvider).has_value();
        } catch (const std::exception& e) {
            qWarning() << "group details: the group clear is out of reach:" << e.what();
            return false;
        }
    }
    QCoro::Task<bool> confirmClearHistory(QObject* screen, ClearGroupHistoryDialogModel* dialog,
                                          Conversation group) override {
        return confirmClearGroupHistory(
            ConversationScreenContext{&_process, QPointer(screen), _messenger, {}, QPointer(dialog)}, std::move(group));
    }
    // Without a coordinator the claim counts as not won, and the caller gets false.
    bool claimRemoval(const QString& conversationId) override {
        const std::shared_ptr<DeletedConversationUiCoordinator> coordinator =
            _process.read(deletedConversationUiCoordinatorProvider);
        return coordinator && coordinator->claim(conversationId);
    }
    void navigateToConversationList() override {
        if (_home) {
            _home();
        } else {
            popToFirstRoute();
        }
    }
    void popToFirstRoute() override {
        // The predicate accepts no route, so it never ends the popping early at some page in
        // between.
        if (_navigator) _navigator->popUntil([](const navigation::Route&) { return false; });
    }
    // When the navigator is gone or has nothing to pop, the user is taken to the conversation list
    // instead, so the back button still leads somewhere.
    void back() override {
        if (_navigator && _navigator->canPop()) {
            _navigator->maybePop();
        } else {
            navigateToConversationList();
        }
    }
    void showNotice(const QString& text) override {
        if (_messenger) _messenger->showSnackBar(text);
    }

    void openChat(Conversation group) override {
        if (!_navigator) return;
        // The notice callback captures a QPointer copy rather than `this`, because the chat page
        // may outlive this host and its notices may come after the messenger is gone.
        const QPointer<navigation::Messenger> messenger = _messenger;
        std::unique_ptr<HistoryConversationPageModel> model = makeHistoryConversationPage(
            _process, group, false,
            [messenger](const QString& text) {
                if (messenger) messenger->showSnackBar(text);
            },
            nullptr, _navigator);
        // The route carries only a bare pointer to the model. It is built while `model` still owns
        // the object, as `get()` would give null after the move in the push below.
        const navigation::Route chat(QStringLiteral("group-chat"),
                                     QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/NewConversationChatPage.qml")),
                                     {{QStringLiteral("model"), QVariant::fromValue<QObject*>(model.get())}});
        // The model learns its route before the push, while the local pointer still owns it. The
        // push then hands ownership over to the shared page model that goes with the route.
        model->setRoute(_navigator, chat);
        _navigator->push(chat, navigation::sharePageModel(std::move(model)));
    }
    void openMembers(bool focusSearch, std::function<void(GroupMember)> memberActions) override {
        if (_navigator) openGroupMembersPage(_process, *_navigator, _id, std::move(memberActions), focusSearch);
    }
    QCoro::Task<void> openParticipantPicker(std::function<QCoro::Task<bool>(QStringList)> submit) override {
        if (!_navigator) return noPicker();
        return openGroupParticipantPicker(_process, *_navigator, _id, std::move(submit));
    }
    void openSharedContent() override {
        if (!_navigator) return;
        const QPointer<navigation::Messenger> messenger = _messenger;
        openSharedContentPage(_process, *_navigator, _id, false, [messenger](const QString& text) {
            if (messenger) messenger->showSnackBar(text);
        });
    }
    void openStarredMessages(Conversation group) override {
        if (_navigator) openStarredMessagesPage(_process, *_navigator, std::move(group));
    }
    void openReport() override {
        if (_navigator) openConversationReportPage(_process, *_navigator, _id, true);
    }

private:
    state::ProviderContainer& _process;
    QPointer<navigation::Navigator> _navigator;
    QPointer<navigation::Messenger> _messenger;
    QString _id;
    std::function<void()> _home;
};

}  // namespace

std::shared_ptr<GroupDetailsPageHost> makeGroupDetailsPageHost(state::ProviderContainer& process,
                                                               QPointer<navigation::Navigator> navigator,
                                                               QPointer<navigation::Messenger> messenger,
                                                               QString conversationId, std::function<void()> home) {
    return std::make_shared<ProvidersHost>(process, std::move(navigator), std::move(messenger),
                                           std::move(conversationId), std::move(home));
}

namespace {

struct SharedGroupDetailsOpener {
    const void* owner = nullptr;
    GroupDetailsOpener open;
};

// Built on first use, so it is ready even when another file's static initialisation sets the
// opener early.
SharedGroupDetailsOpener& sharedGroupDetailsOpener() {
    static SharedGroupDetailsOpener shared;
    return shared;
}

}  // namespace

// The last caller wins: a new owner replaces the earlier opener without any check.
void setGroupDetailsOpener(const void* owner, GroupDetailsOpener opener) {
    sharedGroupDetailsOpener() = {owner, std::move(opener)};
}

// Clears only what this owner set. If A sets an opener, B replaces it and A is then torn down, the
// stored owner is B, so A's late call leaves B's opener in place.
void clearGroupDetailsOpener(const void* owner) {
    if (sharedGroupDetailsOpener().owner == owner) sharedGroupDetailsOpener() = {};
}

QCoro::Task<void> openGroupDetailsPage(Conversation group) {
    // Works on a copy held in the coroutine frame. The opener may be replaced or cleared while the
    // page is on screen, and the callable must live until the awaited task has finished with it.
    const GroupDetailsOpener open = sharedGroupDetailsOpener().open;
    if (!open) co_return;
    auto shown = open(std::move(group));
    co_await std::move(shown);
}

}  // namespace trivalo::conversations
