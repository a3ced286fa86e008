/*
 * Stands in for the pages, confirmations and loads that the header menu reaches through
 * ChatHeaderMenuSources. The callbacks from sources() note what was asked in public containers,
 * and those that open a page or a confirmation return a task waiting on a newly added completer. A
 * test triggers the menu, completes that completer by index, pumps its clock and checks what the
 * chat did. The callbacks hold a pointer to their MenuFakes, so it must stay at its address and
 * outlive whatever holds them.
 */
#pragma once

#include "core/async/completer.h"
#include "features/contacts/data/contact_directory.h"
#include "features/conversations/presentation/chat/header/chat_header_menu_model.h"
#include "features/profile/phone_test_support.h"

#include <deque>
#include <memory>
#include <vector>

namespace trivalo::conversations::testing {

// What the header menu reaches outside the page, as values a test answers: every page it opens
// and every confirmation it asks waits until the test completes it.
struct MenuFakes {
    using InfoAnswer = std::optional<DirectConversationInfoResult>;

    std::shared_ptr<profile::phone_fakes::ScriptedApi> api = std::make_shared<profile::phone_fakes::ScriptedApi>();
    // The directory reads this through its callback whenever it asks, so a test can turn it false
    // between a request and its answer.
    bool directoryCurrent = true;
    // Member initializers run in declaration order, so api has to stay declared above the
    // directory built from it.
    std::shared_ptr<contacts::ContactDirectory> directory =
        std::make_shared<contacts::ContactDirectory>(api, [this] { return directoryCurrent; });
    bool offline = false;
    bool clearConfigured = false;

    std::vector<DirectConversationInfoRouteArgs> infoOpened;
    std::vector<std::pair<DirectConversationInfoRouteArgs, auth::StoredAuthenticatedSession>> retainedOpened;
    // Live and retained info pages share this queue, so an index counts both kinds in the order
    // they were opened.
    std::deque<async::Completer<InfoAnswer>> infoPages;
    std::deque<async::Completer<std::optional<QString>>> starredPages;
    std::vector<QString> deleteAsked;
    std::deque<async::Completer<QSet<QString>>> deletes;
    std::deque<async::Completer<bool>> clears;
    std::deque<async::Completer<void>> groupDetails;
    // "header" and "members" in the order the loads ran after the details page closed.
    std::vector<QString> groupLoads;

    // Gives whatever a test left open the answer that means nothing was chosen (nullopt, empty set
    // or false), so no await helper stays waiting on it. Completers a test already answered are
    // skipped.
    ~MenuFakes() {
        for (auto& c : infoPages) if (!c.isCompleted()) c.complete(std::nullopt);
        for (auto& c : starredPages) if (!c.isCompleted()) c.complete(std::nullopt);
        for (auto& c : deletes) if (!c.isCompleted()) c.complete({});
        for (auto& c : clears) if (!c.isCompleted()) c.complete(false);
        for (auto& c : groupDetails) if (!c.isCompleted()) c.complete();
        api->failOutstanding();
    }

    ChatHeaderMenuSources sources() {
        ChatHeaderMenuSources s;
        s.contactDirectory = [this] { return directory; };
        s.historyNetworkOffline = [this] { return offline; };
        s.openDirectInfo = [this](DirectConversationInfoRouteArgs args) {
            infoOpened.push_back(args);
            infoPages.emplace_back();
            return awaitInfo(infoPages.back().future());
        };
        s.openRetainedInfo = [this](DirectConversationInfoRouteArgs args, auth::StoredAuthenticatedSession owner) {
            retainedOpened.emplace_back(args, owner);
            infoPages.emplace_back();
            return awaitInfo(infoPages.back().future());
        };
        s.openStarredMessages = [this](Conversation) {
            starredPages.emplace_back();
            return awaitText(starredPages.back().future());
        };
        // The dialog model is ignored: the answer comes from deletes, so a deletion asked through
        // this callback shows no dialog.
        s.confirmDelete = [this](QObject*, DeleteDirectConversationsDialogModel*, QString id) {
            deleteAsked.push_back(id);
            deletes.emplace_back();
            return awaitIds(deletes.back().future());
        };
        s.clearGroupHistoryConfigured = [this] { return clearConfigured; };
        s.confirmClearGroupHistory = [this](QObject*, ClearGroupHistoryDialogModel*, Conversation) {
            clears.emplace_back();
            return awaitBool(clears.back().future());
        };
        s.openGroupDetails = [this](Conversation) {
            groupDetails.emplace_back();
            return awaitVoid(groupDetails.back().future());
        };
        // Both group loads are finished when they return, so groupLoads shows purely the order in
        // which the menu called them.
        s.loadGroupHeader = [this] {
            groupLoads.push_back(QStringLiteral("header"));
            return awaitVoid(async::Future<void>::ready());
        };
        s.refreshGroupMembers = [this] {
            groupLoads.push_back(QStringLiteral("members"));
            return awaitVoid(async::Future<void>::ready());
        };
        return s;
    }

    // The future is taken by value and so lives in the coroutine's frame. A lambda that was itself
    // a coroutine would reach its captures through the closure, which would then have to outlive
    // the wait.
    static QCoro::Task<InfoAnswer> awaitInfo(async::Future<InfoAnswer> f) { co_return co_await f; }
    static QCoro::Task<std::optional<QString>> awaitText(async::Future<std::optional<QString>> f) { co_return co_await f; }
    static QCoro::Task<QSet<QString>> awaitIds(async::Future<QSet<QString>> f) { co_return co_await f; }
    static QCoro::Task<bool> awaitBool(async::Future<bool> f) { co_return co_await f; }
    static QCoro::Task<void> awaitVoid(async::Future<void> f) { co_await f; }
};

// The menu's entries as "key" (enabled) or "key off", in order.
inline std::vector<std::string> describe(const ChatHeaderMenuModel& menu) {
    std::vector<std::string> out;
    for (const ChatHeaderMenuEntry& entry : menu.entryList()) {
        out.push_back(entry.key.toStdString() + (entry.enabled ? "" : " off"));
    }
    return out;
}

}  // namespace trivalo::conversations::testing
