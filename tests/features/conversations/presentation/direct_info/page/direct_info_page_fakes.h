/*
 * Fakes for testing the info page model without a server or a real navigator. The lifecycle source
 * and the lists take the repository's writes and re-reads, and can hold a call or make it fail,
 * while the host supplies the page's inputs and records what the page asks for. Calls are kept as
 * short strings in the order made, so a test can compare whole sequences. The switches are public
 * fields that stay as set until the test changes them.
 */
#pragma once

#include "core/async/completer.h"
#include "features/conversations/application/direct_conversation_lifecycle_repository.h"
#include "features/conversations/presentation/direct_info/page/direct_conversation_info_host.h"
#include "features/conversations/presentation/direct_info/page/direct_conversation_info_page_model.h"
#include "support/fake_clock.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace trivalo::conversations::testing {

// These ids are shared by the helpers below: the host signs in as `userId`, and `directSummary`
// builds chat `chatId` with `peerId` as its member.
inline const QString chatId = QStringLiteral("c1");
inline const QString peerId = QStringLiteral("bia");
inline const QString userId = QStringLiteral("ana");

// The server side of the list-state changes: each call answers at once, with the failure the
// test chose, or is held until the test lets it go.
class ScriptedLifecycleSource final : public DirectConversationLifecycleDataSource {
public:
    // One entry per call, made of a verb and an id, such as "pin c1". A mute adds the duration's
    // wire name.
    std::vector<std::string> calls;
    std::optional<DirectConversationErrorKind> failWith;
    // Fails with a general exception instead of a typed conversation error. If `failWith` is set
    // too, that one is thrown.
    bool failPlainly = false;
    bool hold = false;
    // Set by the test alone. `blockUser` and `unblockUser` only record their call, so a status
    // read after them still gives this value.
    bool blockedByMe = false;
    bool failBlockStatus = false;
    int statusReads = 0;
    std::deque<async::Completer<void>> held;

    QCoro::Task<void> archive(QString id) override { return answer("archive " + id); }
    QCoro::Task<void> unarchive(QString id) override { return answer("unarchive " + id); }
    QCoro::Task<void> mute(QString id, DirectConversationMuteDuration duration) override {
        return answer("mute " + id + " " + toWire(duration));
    }
    QCoro::Task<void> unmute(QString id) override { return answer("unmute " + id); }
    QCoro::Task<void> pin(QString id) override { return answer("pin " + id); }
    QCoro::Task<void> unpin(QString id) override { return answer("unpin " + id); }
    QCoro::Task<void> removeFromList(QString id) override { return answer("remove " + id); }
    QCoro::Task<void> clearHistory(QString id) override { return answer("clear " + id); }
    QCoro::Task<void> blockUser(QString id) override { return answer("block " + id); }
    QCoro::Task<void> unblockUser(QString id) override { return answer("unblock " + id); }
    // Does not go through `answer`, so `hold` and `failWith` have no effect on it. Only
    // `failBlockStatus` makes it fail, and the read is counted even then.
    QCoro::Task<DirectBlockStatus> getBlockStatus(QString id) override {
        calls.push_back(("status " + id).toStdString());
        ++statusReads;
        if (failBlockStatus) throw DirectConversationException(DirectConversationErrorKind::network);
        co_return DirectBlockStatus{blockedByMe ? DirectConnectionAvailability::pausedByCurrentUser
                                                : DirectConnectionAvailability::available};
    }
    // Releases in the order the calls were held. The loop checks the queue again each time, so a
    // call that is held while it runs is let go as well.
    void releaseAll() {
        while (!held.empty()) {
            held.front().complete();
            held.pop_front();
        }
    }

private:
    // The call is recorded before any wait, so a test can see it while it is held. The failure
    // switches are read after the wait, so the outcome can still be chosen in between. The text is
    // taken by value because the coroutine needs it as its own.
    QCoro::Task<void> answer(QString call) {
        calls.push_back(call.toStdString());
        if (hold) {
            held.emplace_back();
            // Kept in the coroutine itself, so the wait does not depend on the entry in `held`,
            // which `releaseAll` removes.
            const async::Future<void> released = held.back().future();
            co_await released;
        }
        if (failWith) throw DirectConversationException(*failWith);
        if (failPlainly) throw Exception(QStringLiteral("disk full"));
    }
};

// The two lists the repository re-reads; `failReads` makes every re-read fail.
class ScriptedLists {
public:
    // A scope the test never filled reads as an empty list.
    std::map<ConversationListScope, QList<ConversationSummary>> lists;
    int loads = 0;
    bool failReads = false;
    bool hold = false;
    std::deque<async::Completer<void>> held;

    void releaseAll() {
        while (!held.empty()) {
            held.front().complete();
            held.pop_front();
        }
    }

    // The returned function keeps a pointer to this object, so the lists must outlive the
    // repository that uses it.
    DirectConversationLifecycleRepository::ScopeLoader loader() {
        return [this](ConversationListScope scope) { return load(scope); };
    }

private:
    QCoro::Task<QList<ConversationSummary>> load(ConversationListScope scope) {
        // Counts attempts, so held and failing loads are included.
        ++loads;
        if (hold) {
            held.emplace_back();
            const async::Future<void> released = held.back().future();
            co_await released;
        }
        if (failReads) throw DirectConversationException(DirectConversationErrorKind::network);
        // Copied after the wait, so a held load returns the list as it stands when released, not
        // as it was when asked for.
        QList<ConversationSummary> copy = lists[scope];
        co_return copy;
    }
};

// The page's outside world, recorded.
class FakeInfoHost final : public DirectConversationInfoHost {
public:
    bool api = true;
    auth::AuthState auth = auth::AuthState::signedIn(userId, 3);
    // A guarded pointer: once the repository is destroyed, `repository()` returns null instead of
    // a stale address.
    QPointer<DirectConversationLifecycleRepository> repo;
    bool historyEnabled = false;
    std::optional<Conversation> local;
    HistoryStatus history;
    std::optional<contacts::ContactPersonalDetails> details;
    // What the card reads once the contact was saved.
    std::optional<contacts::ContactPersonalDetails> detailsOnceSaved;
    ConversationsState list;
    bool navigatorCanPop = true;

    // One entry per pop: the result's wire name, or "none" when the page closed without one.
    // Nothing is really popped, and `canPop` keeps its value.
    std::vector<std::string> pops;
    int popsToFirst = 0;
    std::vector<QString> notices;
    struct Persistent {
        QString text;
        QString label;
        // Kept so that a test can run the notice's button itself.
        std::function<void()> action;
    };
    std::vector<Persistent> persistent;
    // Shared by the open methods, the list reload and the contact save, so their relative order
    // can be checked too.
    std::vector<std::string> opened;
    std::vector<std::string> added;

    // The state is replaced before the signal goes out, so a listener that reads `authState`
    // already gets the new one.
    void setAuth(auth::AuthState next) {
        auth = std::move(next);
        emit authChanged();
    }

    bool apiMode() const override { return api; }
    auth::AuthState authState() const override { return auth; }
    DirectConversationLifecycleRepository* repository() override { return repo.data(); }
    bool localHistoryEnabled() const override { return historyEnabled; }
    std::optional<Conversation> localConversation(const QString&) override { return local; }
    HistoryStatus historyStatus() override { return history; }
    std::optional<contacts::ContactPersonalDetails> personalDetails(const QString&) override { return details; }
    QCoro::Task<std::optional<contacts::ContactPersonalDetails>> readPersonalDetails(QString, bool) override {
        co_return details;
    }
    ConversationsState conversationList() override { return list; }
    void reloadConversationList() override { opened.push_back("reload groups"); }
    QCoro::Task<void> saveConversationContact(QString id) override {
        opened.push_back("save contact " + id.toStdString());
        // Lets a save change what later reads return. When nothing was set, the details stay as
        // they were.
        if (detailsOnceSaved) details = detailsOnceSaved;
        co_return;
    }
    QCoro::Task<void> addGroupMember(QString groupId, QString user) override {
        added.push_back(groupId.toStdString() + " " + user.toStdString());
        co_return;
    }
    bool canPop() override { return navigatorCanPop; }
    void pop(std::optional<DirectConversationInfoResult> result) override {
        pops.push_back(result ? toWire(*result).toStdString() : "none");
    }
    void popToFirst() override { ++popsToFirst; }
    void showNotice(const QString& text) override { notices.push_back(text); }
    void showPersistentNotice(const QString& text, const QString& label, std::function<void()> action) override {
        persistent.push_back({text, label, std::move(action)});
    }
    void openReport(const QString& id) override { opened.push_back("report " + id.toStdString()); }
    // Reports success at once. The function passed in is never called.
    QCoro::Task<bool> openContactShare(QString contact, std::function<bool()>) override {
        opened.push_back("share " + contact.toStdString());
        co_return true;
    }
    void openStarred(const Conversation& c) override { opened.push_back("starred " + c.id.toStdString()); }
    void openSharedContent(const QString& id, bool storage) override {
        opened.push_back((storage ? "storage " : "shared ") + id.toStdString());
    }
    void openGroupCreation(const Contact& contact) override {
        opened.push_back("create group with " + contact.id.toStdString() + " " + contact.name.toStdString());
    }
    QCoro::Task<void> openPersonalEditor(QString contact, QString, contacts::ContactPersonalDetails) override {
        opened.push_back("edit " + contact.toStdString());
        co_return;
    }
    void openWallpaper(const QString& userId) override { opened.push_back("wallpaper " + userId.toStdString()); }
};

// The peer is the only member, and the three flags default to off, so `directSummary(false, true)`
// gives a pinned chat that is neither archived nor muted.
inline ConversationSummary directSummary(bool archived = false, bool pinned = false, bool muted = false) {
    ConversationSummary::Fields f;
    f.id = chatId;
    f.title = QStringLiteral("Bia");
    f.members = {Contact{peerId, QStringLiteral("Bia Lopes"), std::nullopt, std::nullopt, QStringLiteral("/bia.png")}};
    f.isArchived = archived;
    f.isPinned = pinned;
    f.isMuted = muted;
    return ConversationSummary(f);
}

}  // namespace trivalo::conversations::testing
