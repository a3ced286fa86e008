/*
 * Builds the set of callbacks through which a chat header menu reaches the app: info, group and
 * starred pages, delete and clear confirmations, the contact directory and the network state. Each
 * callback captures the process container as a raw pointer, so that container must outlive the
 * returned sources. Session-bound callbacks look up the open session container when called, so a
 * sign-in or sign-out after construction takes effect on the next call. Network tracking is the
 * exception: it starts during construction and keeps its last answer in a state shared with the
 * offline callback.
 */
#include "features/conversations/presentation/chat/header/chat_header_menu_sources.h"

#include "core/async/completer.h"
#include "core/async/stream.h"
#include "core/navigation/navigator.h"
#include "core/network/network_availability.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/contacts/data/contact_directory.h"
#include "features/conversations/application/conversation_action_providers.h"
#include "features/conversations/application/group_chat_providers.h"
#include "features/conversations/application/group_members_controller.h"
#include "features/conversations/presentation/direct_info/page/direct_conversation_info_pages.h"
#include "features/conversations/presentation/groups/details/group_details_pages.h"
#include "features/conversations/presentation/direct_info/retained/retained_direct_conversation_info_page_sources.h"
#include "features/conversations/presentation/starred/starred_messages_page.h"

#include <QDebug>

#include <memory>

namespace trivalo::conversations {

namespace {

using state::ProviderContainer;

// The device's network as last reported: none until the platform answered, which counts as
// reachable. Only a report without any transport is offline.
struct NetworkState {
    // Three states: empty means nothing reported yet, true means some transport, false means a
    // report without one.
    std::optional<bool> available;
    async::ScopedSubscription watching;
};

// One signal other than none is enough: a list of none plus another signal gives true. A list
// holding only none, or an empty list, gives false and so counts as offline.
bool anyTransport(const network::ConnectivitySignals& signalList) {
    for (const network::ConnectivityTransportSignal signal : signalList) {
        if (signal != network::ConnectivityTransportSignal::none) return true;
    }
    return false;
}

// The adapter is taken by value, so the coroutine keeps it alive while waiting. The state is held
// weakly and locked only after the wait; if its owner is gone by then, the answer is dropped.
QCoro::Task<void> readCurrent(std::weak_ptr<NetworkState> state, std::shared_ptr<network::ConnectivityTransportAdapter> adapter) {
    auto reading = adapter->current();
    const network::ConnectivitySignals now = co_await std::move(reading);
    // A change reported meanwhile is newer than this answer.
    if (const std::shared_ptr<NetworkState> held = state.lock(); held && !held->available) {
        held->available = anyTransport(now);
    }
}

// Never returns null. Without an adapter, whether the read throws or yields null, the state stays
// empty and the network counts as reachable.
std::shared_ptr<NetworkState> followNetwork(ProviderContainer& process) {
    auto state = std::make_shared<NetworkState>();
    std::shared_ptr<network::ConnectivityTransportAdapter> adapter;
    try {
        adapter = process.read(network::callNetworkAdapterProvider);
    } catch (const std::exception&) {
    }
    if (!adapter) return state;
    // The state owns the subscription, so a strong capture in the listener would form a cycle and
    // the state would never be freed.
    std::weak_ptr<NetworkState> weak(state);
    // Listening starts before the current value is requested, so a change during that request is
    // not missed.
    state->watching = adapter->watch().listen([weak](const network::ConnectivitySignals& signalList) {
        if (const std::shared_ptr<NetworkState> held = weak.lock()) held->available = anyTransport(signalList);
    });
    // A failed reading is swallowed on purpose: the value stays as it was, and later reports can
    // still set it.
    async::toFuture(readCurrent(weak, adapter)).then([] {}, [](std::exception_ptr) {});
    return state;
}

// The controller belongs to the session container, so it is tracked by QPointer; if it is already
// gone, the task finishes without loading.
QCoro::Task<void> loadHeader(QPointer<GroupChatHeaderController> controller) {
    if (!controller) co_return;
    auto loading = controller->load();
    co_await std::move(loading);
}

QCoro::Task<void> refreshMembers(QPointer<GroupMembersController> controller) {
    if (!controller) co_return;
    auto loading = controller->load(true);
    co_await std::move(loading);
}

// An already finished task, letting the callbacks below stay plain functions that return a task on
// every path. Since they are not coroutines themselves, no suspended frame depends on their
// captures; what a wait needs is passed as a parameter.
QCoro::Task<void> done() { co_return; }

QCoro::Task<std::optional<QString>> noStarred() { co_return std::nullopt; }

QCoro::Task<std::optional<QString>> starredThrough(ProviderContainer* process, QPointer<navigation::Navigator> navigator,
                                                   Conversation conversation) {
    if (!navigator) co_return std::nullopt;
    auto opening = openStarredMessagesPage(*process, *navigator, std::move(conversation));
    const std::optional<QString> chosen = co_await std::move(opening);
    co_return chosen;
}

}  // namespace

// The conversation decides which callbacks exist: the two group loaders are set only for a group
// and stay empty otherwise.
ChatHeaderMenuSources makeChatHeaderMenuSources(ProviderContainer& process, const Conversation& conversation,
                                                QPointer<navigation::Navigator> navigator,
                                                std::function<void(const QString& text)> showNotice) {
    ProviderContainer* p = &process;
    // The group callbacks outlive this call, so they capture a copy rather than the caller's
    // reference.
    const Conversation key = conversation;
    ChatHeaderMenuSources s;
    s.contactDirectory = [p]() -> std::shared_ptr<contacts::ContactDirectory> {
        ProviderContainer* session = auth::openSessionContainer(*p);
        if (!session) return nullptr;
        // A throwing provider is logged and reported as null, the same answer as having no
        // session.
        try {
            return session->read(contacts::contactDirectoryProvider);
        } catch (const std::exception& e) {
            qWarning() << "chat: the contact directory is out of reach:" << e.what();
            return nullptr;
        }
    };
    const std::shared_ptr<NetworkState> network = followNetwork(process);
    // Comparing the optional with false is deliberate: an empty value compares unequal, so an
    // unknown network is not offline. The capture also keeps the state, and with it the
    // subscription, alive as long as this callback or a copy exists.
    s.historyNetworkOffline = [network] { return network->available == false; };
    s.openDirectInfo = [p, navigator, showNotice](DirectConversationInfoRouteArgs args) {
        return openDirectConversationInfoPage(*p, navigator, showNotice, std::move(args));
    };
    s.openRetainedInfo = [p, navigator, showNotice](DirectConversationInfoRouteArgs args,
                                                    auth::StoredAuthenticatedSession owner) {
        return openRetainedDirectConversationInfo(p, navigator, showNotice, std::move(args), std::move(owner));
    };
    s.openGroupDetails = [](Conversation group) { return openGroupDetailsPage(std::move(group)); };
    s.openStarredMessages = [p, navigator](Conversation shown) {
        if (!navigator) return noStarred();
        return starredThrough(p, navigator, std::move(shown));
    };
    s.confirmDelete = [p, showNotice](QObject* screen, DeleteDirectConversationsDialogModel* dialog, QString id) {
        // The context is filled by position: the delete dialog goes in the fourth slot, while the
        // clear confirmation below uses the fifth.
        return confirmDeleteDirectConversationsNoticing(
            ConversationScreenContext{p, QPointer(screen), {}, QPointer(dialog), {}}, {std::move(id)}, showNotice);
    };
    s.clearGroupHistoryConfigured = [p] {
        ProviderContainer* session = auth::openSessionContainer(*p);
        try {
            // The null test must come first, as it short-circuits the read when no session is
            // open.
            return session != nullptr && session->read(clearGroupHistoryActionProvider).has_value();
        } catch (const std::exception& e) {
            qWarning() << "chat: the group clear is out of reach:" << e.what();
            return false;
        }
    };
    s.confirmClearGroupHistory = [p, showNotice](QObject* screen, ClearGroupHistoryDialogModel* dialog, Conversation group) {
        return confirmClearGroupHistoryNoticing(ConversationScreenContext{p, QPointer(screen), {}, {}, QPointer(dialog)},
                                                std::move(group), showNotice);
    };
    // Calling an empty std::function throws, so callers must test these two before use.
    if (key.isGroup()) {
        s.loadGroupHeader = [p, key] {
            ProviderContainer* session = auth::openSessionContainer(*p);
            if (!session) return done();
            return loadHeader(QPointer(&session->read(groupChatHeaderControllerProvider(key).controller)));
        };
        s.refreshGroupMembers = [p, key] {
            ProviderContainer* session = auth::openSessionContainer(*p);
            if (!session) return done();
            return refreshMembers(QPointer(&session->read(groupMembersControllerProvider(key.id).controller)));
        };
    }
    return s;
}

}  // namespace trivalo::conversations
