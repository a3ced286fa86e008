/*
 * Opens a group's member list and its participant picker, and completes once the opened page is
 * gone. Both openers take the same path: capture the open session, build a host from the caller's
 * callbacks, build the page's model on that host, attach listeners, then push a route that points
 * at the model. The model asks its host for everything outside itself, and the host checks the
 * session again before handing out session data. Listeners hold only weak pointers to the model,
 * since the navigator owns it after the push.
 */
#include "features/conversations/presentation/groups/members/group_members_pages.h"

#include "core/navigation/navigator.h"
#include "core/navigation/route.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/group_chat_providers.h"
#include "features/conversations/application/group_details_controller.h"
#include "features/conversations/data/conversation_repository.h"
#include "features/conversations/data/conversation_repository_providers.h"
#include "features/conversations/presentation/groups/members/group_members_page_model.h"
#include "features/conversations/presentation/groups/members/group_participant_picker_page_model.h"
#include "features/profile/application/current_profile_controller.h"

#include <QDebug>
#include <QPointer>
#include <QVariant>

#include <memory>
#include <vector>

namespace trivalo::conversations {
namespace {

// The session a page was pushed over: every reach goes through it while it is still the open one,
// so a page left standing after a sign-out or a change of identity sees nothing of the next one.
class OpenedSession {
public:
    // Takes the identity at construction, so it has to be built while `session` is the open one; a
    // later construction would pin whoever is signed in by then.
    OpenedSession(state::ProviderContainer& process, state::ProviderContainer* session)
        : _process(process), _session(session), _identity(identityNow(process)) {}

    state::ProviderContainer* container() const {
        // `_session` is only compared here, not followed, so it may name a container that is
        // already destroyed. The identity is compared as well because an equal pointer alone
        // doesn't prove the same user: opened under A and asked under B, this answers null even
        // when the addresses match.
        if (!_session || auth::openSessionContainer(_process) != _session || identityNow(_process) != _identity) {
            return nullptr;
        }
        return _session;
    }
    state::ProviderContainer& process() const { return _process; }

    // Static and read from the process container, so the current identity can be asked for even
    // after the captured session has closed.
    static std::optional<auth::AuthenticatedSessionIdentity> identityNow(state::ProviderContainer& process) {
        return process.read(auth::sessionAuthStateProvider).sessionIdentity();
    }

private:
    state::ProviderContainer& _process;
    state::ProviderContainer* _session;
    std::optional<auth::AuthenticatedSessionIdentity> _identity;
};

// The listeners that keep the group's controllers alive while a page shows; let go when the page
// goes or its session closes, whichever comes first.
struct Following {
    // Of the session's own container, so they have to go when it closes and can't wait for the
    // page.
    std::vector<state::Subscription> subscriptions;
    // Of the process: they hear the sign-out that closes the session.
    std::vector<state::Subscription> processSubscriptions;
    // Stays default-constructed when there is no session scope; disconnecting such a connection
    // does nothing.
    QMetaObject::Connection closing;
};

// Both lambdas share ownership of `following`, which keeps the subscriptions alive after the
// opener's own reference is gone. On closing, only the session's subscriptions are let go: the
// process ones must still deliver the sign-out to the page.
void followUntilGone(QObject* page, state::ProviderContainer& process, std::shared_ptr<Following> following) {
    if (const std::shared_ptr<auth::SessionScope> scope = process.read(auth::sessionScopeProvider)) {
        following->closing = QObject::connect(scope.get(), &auth::SessionScope::closing, page,
                                              [following] { following->subscriptions.clear(); });
    }
    // By the time `destroyed` fires the model's own members are gone, so this lambda touches
    // `following` and nothing of the page.
    QObject::connect(page, &QObject::destroyed, [following] {
        QObject::disconnect(following->closing);
        following->subscriptions.clear();
        following->processSubscriptions.clear();
    });
}

// Serves the member list. Session data and member actions depend on the captured session; the two
// ways out of the page don't, so a page left over from a closed session can still be dismissed.
class MembersHost final : public GroupMembersPageHost {
public:
    MembersHost(OpenedSession session, QString conversationId, std::function<void(GroupMember)> memberActions,
                std::function<void()> back, std::function<void()> leave)
        : _session(std::move(session)),
          _conversationId(std::move(conversationId)),
          _memberActions(std::move(memberActions)),
          _back(std::move(back)),
          _leave(std::move(leave)) {}

    // The pointer is borrowed from the session's container. Ask again for each use and don't store
    // it, because a later call may answer null. A provider that throws is logged and looks to the
    // page like a session that is gone.
    GroupMembersController* members() override {
        state::ProviderContainer* session = _session.container();
        if (!session) return nullptr;
        try {
            return &session->read(groupMembersControllerProvider(_conversationId).controller);
        } catch (const std::exception& e) {
            qWarning() << "group members: the members are out of reach:" << e.what();
            return nullptr;
        }
    }
    GroupDetailsController* details() override {
        state::ProviderContainer* session = _session.container();
        if (!session) return nullptr;
        try {
            return &session->read(groupDetailsControllerProvider(_conversationId).controller);
        } catch (const std::exception& e) {
            qWarning() << "group members: the group's details are out of reach:" << e.what();
            return nullptr;
        }
    }
    // Answers nothing in three cases: the session is gone, the user id is unknown, or the read
    // throws. The id and the revision come from one copied state, so they belong together.
    std::optional<std::pair<QString, std::int64_t>> currentProfile() override {
        state::ProviderContainer* session = _session.container();
        if (!session) return std::nullopt;
        try {
            const profile::CurrentProfileState profile = session->read(profile::currentProfileControllerProvider);
            if (!profile.userId) return std::nullopt;
            return std::pair(*profile.userId, profile.avatarRevision);
        } catch (const std::exception& e) {
            qWarning() << "group members: the own profile is out of reach:" << e.what();
            return std::nullopt;
        }
    }
    void memberActions(const GroupMember& member) override {
        // A tap that arrives after the session changed is dropped, so the caller's actions aren't
        // opened for a member of the earlier session.
        if (_memberActions && _session.container()) _memberActions(member);
    }
    void leaveToFirstRoute() override {
        if (_leave) _leave();
    }
    void back() override {
        if (_back) _back();
    }

private:
    OpenedSession _session;
    QString _conversationId;
    std::function<void(GroupMember)> _memberActions;
    std::function<void()> _back;
    std::function<void()> _leave;
};

// A coroutine of its own, so the repository stays reachable until the answer.
QCoro::Task<QList<Contact>> searchDirectory(std::shared_ptr<ConversationRepository> repository, QString query) {
    // No repository means the session is gone; that reads as no matches, not as a failed search.
    if (!repository) co_return QList<Contact>{};
    QCoro::Task<QList<Contact>> asked = repository->search(std::move(query));
    co_return co_await std::move(asked);
}

// The callable is taken by value so that it lives in this coroutine's frame: if it is a lambda
// coroutine, its captures must outlast the wait. An empty callable answers false, the same as
// users that were not added.
QCoro::Task<bool> submitThrough(std::function<QCoro::Task<bool>(QStringList)> submit, QStringList userIds) {
    if (!submit) co_return false;
    QCoro::Task<bool> asked = submit(std::move(userIds));
    co_return co_await std::move(asked);
}

// Serves the participant picker. Searching and reading members go through the captured session,
// while the identity comes from the process, so the model can notice that another user has signed
// in.
class PickerHost final : public GroupParticipantPickerHost {
public:
    PickerHost(OpenedSession session, QString conversationId, std::function<QCoro::Task<bool>(QStringList)> submit,
               std::function<void()> close, std::function<void()> leave)
        : _session(std::move(session)),
          _conversationId(std::move(conversationId)),
          _submit(std::move(submit)),
          _close(std::move(close)),
          _leave(std::move(leave)) {}

    std::optional<auth::AuthenticatedSessionIdentity> sessionIdentity() override {
        return OpenedSession::identityNow(_session.process());
    }
    QCoro::Task<QList<Contact>> search(QString query) override {
        state::ProviderContainer* session = _session.container();
        return searchDirectory(session ? session->read(conversationRepositoryProvider) : nullptr, std::move(query));
    }
    // An empty set can mean no members loaded, a closed session or a failed read. The caller then
    // excludes nobody on account of membership.
    QSet<QString> loadedMemberIds() override {
        QSet<QString> ids;
        state::ProviderContainer* session = _session.container();
        if (!session) return ids;
        try {
            const GroupMembersState members = session->read(groupMembersControllerProvider(_conversationId));
            for (const GroupMember& member : members.items) ids.insert(member.userId);
        } catch (const std::exception& e) {
            qWarning() << "participant picker: the group's members are out of reach:" << e.what();
        }
        return ids;
    }
    QCoro::Task<bool> submit(QStringList userIds) override { return submitThrough(_submit, std::move(userIds)); }
    void close() override {
        if (_close) _close();
    }
    void leaveToFirstRoute() override {
        if (_leave) _leave();
    }

private:
    OpenedSession _session;
    QString _conversationId;
    std::function<QCoro::Task<bool>(QStringList)> _submit;
    std::function<void()> _close;
    std::function<void()> _leave;
};

// The predicate accepts no route, so no page in between stops the popping. The weak pointer turns
// the call into nothing once the navigator is destroyed.
std::function<void()> popToFirst(QPointer<navigation::Navigator> on) {
    return [on] {
        if (on) on->popUntil([](const navigation::Route&) { return false; });
    };
}

// Waits for the pushed page to leave and discards its result. A future that ends in an exception
// counts as the page having left, so the openers complete normally either way.
QCoro::Task<void> shownUntilGone(navigation::Navigator& navigator, navigation::Route route,
                                 navigation::Navigator::PageModel model) {
    const async::Future<QVariant> shown = navigator.push(route, std::move(model));
    try {
        co_await shown;
    } catch (const std::exception&) {
    }
}

}  // namespace

QCoro::Task<void> openGroupMembersPage(state::ProviderContainer& process, navigation::Navigator& navigator,
                                       QString conversationId, std::function<void(GroupMember)> memberActions,
                                       bool focusSearch) {
    // Without an open session the coroutine completes at once and nothing is pushed.
    state::ProviderContainer* session = auth::openSessionContainer(process);
    if (!session) co_return;
    const QPointer<navigation::Navigator> on(&navigator);
    // Created empty and filled in further down: the back callback needs the route, the model needs
    // the host holding that callback, and the route needs the model. Sharing the object lets the
    // callback see the final value.
    auto route = std::make_shared<navigation::Route>();
    auto host = std::make_shared<MembersHost>(
        OpenedSession(process, session), conversationId, std::move(memberActions),
        [on, route] {
            // Acts only while this page is on top, so a late or repeated back doesn't pop a
            // different page.
            if (on && on->isCurrent(*route)) on->maybePop();
        },
        popToFirst(on));
    auto model = std::make_unique<GroupMembersPageModel>(host, focusSearch);
    // Taken before `model` is moved into the navigator; the listeners reach the page through it
    // and do nothing once it is destroyed.
    const QPointer<GroupMembersPageModel> page(model.get());
    // Generic parameters let one callable serve three providers with different state types; the
    // model reads the values again through its host.
    const auto refresh = [page](const auto&, const auto&) {
        if (page) page->refresh();
    };

    auto following = std::make_shared<Following>();
    following->subscriptions.push_back(session->listen(groupMembersControllerProvider(conversationId), refresh));
    following->subscriptions.push_back(session->listen(groupDetailsControllerProvider(conversationId), refresh));
    following->subscriptions.push_back(session->listen(profile::currentProfileControllerProvider, refresh));
    following->processSubscriptions.push_back(process.listen(
        auth::sessionAuthStateProvider,
        [page](const auto&, const auth::AuthState& next) {
            if (!page) return;
            // The signed-in state goes in first, so the refresh that follows already works with
            // it.
            page->setAuthenticated(next.isAuthenticated());
            page->refresh();
        },
        true));
    // Has to run while `model` still owns the page, since it connects to the object itself.
    followUntilGone(page.data(), process, following);
    // Runs after the listeners are attached and before the push, so the page opens on what the
    // controllers hold at that moment.
    model->refresh();

    *route = navigation::Route(QStringLiteral("group-members"),
                               QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/GroupMembersPage.qml")),
                               {{QStringLiteral("model"), QVariant::fromValue<QObject*>(model.get())}});
    // The route carries a plain pointer taken before this move, so ownership passes to the
    // navigator alone and the route keeps nothing alive.
    co_await shownUntilGone(navigator, *route, navigation::sharePageModel(std::move(model)));
}

QCoro::Task<void> openGroupParticipantPicker(state::ProviderContainer& process, navigation::Navigator& navigator,
                                             QString conversationId,
                                             std::function<QCoro::Task<bool>(QStringList userIds)> submit) {
    state::ProviderContainer* session = auth::openSessionContainer(process);
    if (!session) co_return;
    const QPointer<navigation::Navigator> on(&navigator);
    auto route = std::make_shared<navigation::Route>();
    // Built in the same order as for the member list, with the same shared route filled in
    // afterwards; `submit` is moved into the host, which keeps it for the page's lifetime.
    auto host = std::make_shared<PickerHost>(
        OpenedSession(process, session), conversationId, std::move(submit),
        [on, route] {
            if (on && on->isCurrent(*route)) on->pop();
        },
        popToFirst(on));
    auto model = std::make_unique<GroupParticipantPickerPageModel>(host);
    const QPointer<GroupParticipantPickerPageModel> page(model.get());

    // Listening keeps the members the exclusions are read from.
    auto following = std::make_shared<Following>();
    following->subscriptions.push_back(
        session->listen(groupMembersControllerProvider(conversationId), [](const auto&, const auto&) {}));
    // Forwards each change of the auth state without looking at it; the model compares identities
    // and decides whether anything has to be dropped.
    following->processSubscriptions.push_back(process.listen(auth::sessionAuthStateProvider, [page](const auto&, const auto&) {
        if (page) page->sessionChanged();
    }));
    followUntilGone(page.data(), process, following);

    *route = navigation::Route(QStringLiteral("group-participant-picker"),
                               QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/GroupParticipantPickerPage.qml")),
                               {{QStringLiteral("model"), QVariant::fromValue<QObject*>(model.get())}});
    co_await shownUntilGone(navigator, *route, navigation::sharePageModel(std::move(model)));
}

}  // namespace trivalo::conversations
