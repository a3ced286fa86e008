/*
 * Supplies chat page tests with sample conversations and a harness that stands in for what the
 * page reads and calls. sources() and scroll() wrap the harness's public fields in lambdas, and
 * page() builds a model from both. Reads return a field's current value; commands log their
 * arguments, and the asynchronous ones wait on a Completer that the test answers, except that
 * interruptVoice finishes at once unless holdInterrupts is set. The lambdas capture this, so the
 * harness must stay in place and outlive the models made from it. A test typically changes fields,
 * acts on the page, runs frame() and then reads the logs.
 */
#pragma once

#include "core/async/completer.h"
#include "core/async/scheduler.h"
#include "features/conversations/application/local_message_overrides.h"
#include "features/conversations/application/pinned_messages.h"
#include "features/conversations/presentation/chat/chat_page_model.h"
#include "history_conversation_test_support.h"

#include <QObject>

#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace trivalo::conversations::testing {

using auth::AuthenticatedSessionIdentity;
using Snapshot = ChatMessagesSnapshot;

// The fixed id is what group messages in the tests carry to belong to this chat. memberCount is
// set by hand beside the member list, so a change to one needs a change to the other.
inline Conversation groupChat() {
    Conversation c;
    c.id = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb");
    c.title = QStringLiteral("Família");
    c.type = ConversationType::group;
    Contact mine;
    mine.id = me;
    mine.name = QStringLiteral("Eu");
    Contact theirs;
    theirs.id = peer;
    theirs.name = QStringLiteral("Ana");
    c.members = {mine, theirs};
    c.memberCount = 2;
    return c;
}

inline Snapshot listOf(QList<ChatMessage> messages) {
    Snapshot snapshot;
    // Marks the list as loaded even when it is empty: listOf({}) means a chat without messages,
    // not one that is still loading.
    snapshot.kind = Snapshot::Kind::data;
    snapshot.messages = std::move(messages);
    return snapshot;
}

// The user types `text` into the page's composer (the caret at its end).
inline void type(ChatPageModel& page, const QString& text) {
    page.composer()->userEdited(text, static_cast<int>(text.size()));
}

// Everything a chat page reads, held as plain values the test moves. The controller is a plain
// object standing for the conversation's messages controller; its active flag is kept here.
struct ChatHarness {
    async::FakeClock clock;
    bool apiMode = true;
    bool historyEnabled = true;
    AuthState auth = AuthState::signedIn(me, 3);
    LocalHistoryViewState history = [] {
        LocalHistoryViewState state;
        // The outbox below starts with this same identity, so history and outbox begin as
        // belonging to one session.
        state.identity = identity;
        return state;
    }();
    std::optional<Conversation> localCopy = directChat();
    std::optional<platform::AppLifecycleState> lifecycle = platform::AppLifecycleState::resumed;
    bool routeCurrent = true;
    // Only the object's address matters: it is the key in active and is logged in activations.
    // Resetting the pointer makes the controller source answer null, as for a chat that has no
    // controller.
    std::unique_ptr<QObject> controller = std::make_unique<QObject>();
    Snapshot snapshot = listOf({});
    std::map<const QObject*, bool> active;
    // Keeps the calls in order, repeats included, while active holds just the last value for a
    // controller.
    std::vector<std::pair<const QObject*, bool>> activations;
    std::vector<QString> typed;
    std::shared_ptr<ConversationDrafts> drafts = std::make_shared<ConversationDrafts>();
    LocalOutboxView outbox{identity, true, {}};
    std::optional<ChatGroupHeaderState> groupHeader;
    int groupHeaderLoads = 0;
    int groupMemberLoads = 0;
    QHash<QString, GroupMember> groupMembers;
    std::shared_ptr<DeletedConversationUiCoordinator> coordinator = std::make_shared<DeletedConversationUiCoordinator>();
    std::optional<ChatCallState> callState = ChatCallState{};
    bool callController = true;
    bool available = true;
    bool recorder = true;
    std::vector<ChatUploadBatch> uploads;
    std::vector<QString> notices;
    int toList = 0;
    int toFirstRoute = 0;
    std::vector<std::pair<bool, QString>> callsStarted;
    // Entry i belongs to callsStarted[i], and the other queues pair with their logs in the same
    // way, except for interrupts, which has no log. Appending to a deque leaves references to its
    // elements valid, so a test may hold one Completer while further calls arrive.
    std::deque<async::Completer<void>> callRuns;
    std::deque<async::Completer<void>> interrupts;
    bool holdInterrupts = false;
    std::vector<QString> sentDirect;
    std::deque<async::Completer<bool>> directSends;
    std::vector<QString> enqueued;
    std::deque<async::Completer<ChatMessage>> enqueues;
    std::vector<std::pair<QString, ChatRecordedVoiceNote>> staged;
    std::deque<async::Completer<void>> stagings;
    std::vector<QString> received;

    // The message list.
    // "add <emoji> <id>" or "remove <id>", one per reaction call that reached the controller.
    std::vector<QString> reactionCalls;
    bool canRetry = false;
    std::vector<QString> retried;
    std::deque<async::Completer<bool>> retries;
    bool olderPagesRemain = true;
    bool lastLoadFailed = false;
    int listVersion = 0;  // stands for the identity of the controller's published list
    int overrideCleanups = 0;
    std::optional<GroupMembersProgress> membersProgress;

    // The scrolling seam.
    bool near = true;
    std::vector<bool> scrolls;  // the animate flag of each scheduled scroll
    int scrollResets = 0;
    std::vector<std::pair<QString, bool>> jumps;  // (chat identity, highlight)

    // The header, the availability and the pinned bar. With `realAvailability` the page's own
    // availability model answers (over a repository the test hands it), not `available`.
    bool realAvailability = false;
    std::map<QString, QString> savedNames;  // by peer id
    // Grows with each lookup, whether a name was found or not, so a test can count how often the
    // page asks.
    std::vector<QString> savedNameReads;
    std::shared_ptr<PinnedMessages> pins = std::make_shared<PinnedMessages>();

    config::AppEnvironment environment = config::AppEnvironment::localDefaults();
    std::vector<QString> savedEdits;
    int replyCancels = 0;
    int editCancels = 0;
    std::deque<async::Completer<bool>> editSaves;

    // A test may end with a call, a send or a step still waiting for its answer: answer them once
    // the pages are gone, so none of their coroutines stays suspended past the test.
    ~ChatHarness() {
        // The check passes over what the test has already answered, since a Completer takes one
        // answer only.
        for (async::Completer<void>& c : callRuns) if (!c.isCompleted()) c.complete();
        for (async::Completer<void>& c : interrupts) if (!c.isCompleted()) c.complete();
        for (async::Completer<void>& c : stagings) if (!c.isCompleted()) c.complete();
        // Waiting sends, retries and edit saves end with false, the answer for "not done", so
        // nothing is reported as a success during cleanup.
        for (async::Completer<bool>& c : directSends) if (!c.isCompleted()) c.complete(false);
        for (async::Completer<bool>& c : retries) if (!c.isCompleted()) c.complete(false);
        for (async::Completer<bool>& c : editSaves) if (!c.isCompleted()) c.complete(false);
        // An enqueue answers with a message and not a flag, so the waiting ones get a filler with
        // the id "local:" plus uuid(99).
        for (async::Completer<ChatMessage>& c : enqueues) {
            if (!c.isCompleted()) c.complete(Msg{QStringLiteral("local:") + uuid(99), me}.make());
        }
        // Runs what the answers above scheduled while the harness's members still exist; they are
        // destroyed only after this body ends.
        clock.pump();
    }

    // Uses the local defaults, which are also the starting value of environment. Being static, it
    // does not follow a test that changes that field.
    static QString key(const auth::StoredAuthenticatedSession& owner, const QString& id) {
        return localConversationDraftKey(config::AppEnvironment::localDefaults(), owner, id);
    }

    // The lambdas look at the fields when they are called, so a value changed after the page was
    // built is seen at its next read. Nothing here tells the page of such a change.
    ChatPageModel::Sources sources() {
        ChatPageModel::Sources s;
        s.apiMode = [this] { return apiMode; };
        s.localHistoryEnabled = [this] { return historyEnabled; };
        s.auth = [this] { return auth; };
        s.history = [this] { return history; };
        s.localCopy = [this] { return localCopy; };
        s.lifecycle = [this] { return lifecycle; };
        s.routeIsCurrent = [this] { return routeCurrent; };
        s.controller = [this] { return controller.get(); };
        // The controller argument is ignored: one snapshot serves whichever object the page
        // passes.
        s.messages = [this](QObject*) { return snapshot; };
        // For a controller not seen before, operator[] inserts false, so a new controller starts
        // inactive.
        s.chatActive = [this](QObject* c) { return active[c]; };
        s.setChatActive = [this](QObject* c, bool value) {
            active[c] = value;
            activations.emplace_back(c, value);
        };
        s.composerChanged = [this](QObject*, QString text) { typed.push_back(text); };
        // The lambda is not a coroutine itself: it logs the text, queues a Completer and returns
        // the task of a static helper. Nothing that stays suspended therefore depends on the
        // lambda's captures. The other asynchronous sources follow the same pattern.
        s.sendDirect = [this](QObject*, QString, QString text, QString) -> QCoro::Task<bool> {
            sentDirect.push_back(text);
            directSends.emplace_back();
            return awaitBool(directSends.back().future());
        };
        s.drafts = [this] { return drafts; };
        s.environment = [this] { return environment; };
        // Drops the target from the snapshot besides counting, so the page finds no reply at its
        // next read.
        s.cancelReply = [this](QObject*) {
            ++replyCancels;
            snapshot.replyTarget.reset();
        };
        s.cancelEdit = [this](QObject*) {
            ++editCancels;
            snapshot.editTarget.reset();
        };
        // Unlike cancelEdit this leaves the edit target in the snapshot, even once the save is
        // answered with true; a test that wants it gone must reset it.
        s.saveEdit = [this](QObject*, QString text) -> QCoro::Task<bool> {
            savedEdits.push_back(text);
            editSaves.emplace_back();
            return awaitBool(editSaves.back().future());
        };
        s.outbox = [this] { return outbox; };
        // Logs only the text and adds nothing to outbox.records, so a queued row appears only if
        // the test puts one there.
        s.enqueue = [this](QString, QString text, std::optional<MessageReply>,
                           std::optional<QString>) -> QCoro::Task<ChatMessage> {
            enqueued.push_back(text);
            enqueues.emplace_back();
            return awaitMessage(enqueues.back().future());
        };
        s.groupHeader = [this] { return groupHeader; };
        s.loadGroupHeader = [this] { ++groupHeaderLoads; };
        s.loadGroupMembers = [this] { ++groupMemberLoads; };
        s.groupMembers = [this] { return groupMembers; };
        // All pages of one harness ask the same coordinator, so claims by two pages on one
        // conversation meet there.
        s.claimRemoval = [this](const QString& id) { return coordinator->claim(id); };
        s.navigateToConversationList = [this] { ++toList; };
        s.popToFirstRoute = [this] { ++toFirstRoute; };
        s.callState = [this] { return callState; };
        s.hasCallController = [this] { return callController; };
        s.startCall = [this](bool video, QString peerId) -> QCoro::Task<void> {
            callsStarted.emplace_back(video, peerId);
            callRuns.emplace_back();
            return awaitVoid(callRuns.back().future());
        };
        s.interruptVoice = [this]() -> QCoro::Task<void> {
            // A ready future ends the wait without a Completer, so interrupts gains an entry only
            // while holdInterrupts is set.
            if (!holdInterrupts) return awaitVoid(async::Future<void>::ready());
            interrupts.emplace_back();
            return awaitVoid(interrupts.back().future());
        };
        // Decided when sources() runs, so realAvailability must be set before page() is called.
        if (!realAvailability) s.directConnectionAvailable = [this] { return available; };
        // The callback is not kept, so a name put into savedNames later is not announced and shows
        // only when the page asks again.
        s.savedName = [this](const QString& peerId, std::function<void()>) -> std::optional<QString> {
            savedNameReads.push_back(peerId);
            const auto found = savedNames.find(peerId);
            if (found == savedNames.end()) return std::nullopt;
            return found->second;
        };
        s.pinnedMessages = [this] { return pins; };
        s.uploads = [this] { return uploads; };
        s.hasVoiceRecorder = [this] { return recorder; };
        s.stageVoiceNote = [this](QString conversationId, ChatRecordedVoiceNote note) -> QCoro::Task<void> {
            staged.emplace_back(conversationId, note);
            stagings.emplace_back();
            return awaitVoid(stagings.back().future());
        };
        s.received = [this](QObject*, const ChatMessage& message) { received.push_back(message.id()); };
        s.showNotice = [this](const QString& text) { notices.push_back(text); };
        // Logs, for example, "add", the emoji and "s1" with spaces between them, and answers true.
        // The message in the snapshot keeps its old reactions.
        s.addOrReplaceReaction = [this](QObject*, QString emoji, QString id) {
            reactionCalls.push_back(QStringLiteral("add ") + emoji + QLatin1Char(' ') + id);
            return true;
        };
        s.removeCurrentUserReaction = [this](QObject*, QString id) {
            reactionCalls.push_back(QStringLiteral("remove ") + id);
            return true;
        };
        s.canRetry = [this](const ChatMessage&) { return canRetry; };
        s.referencesSnapshot = [this](QObject* c) {
            // The pointer is a token to compare and must not be dereferenced. Adding 1 keeps it
            // from being null: version 0 gives address 1 and version 1 gives address 2, so raising
            // listVersion looks like a newly published list.
            return ChatReferencesSnapshot{c, chatId, olderPagesRemain, lastLoadFailed,
                                          reinterpret_cast<const void*>(std::intptr_t(listVersion + 1))};
        };
        s.removeMissingOverrides = [this] { ++overrideCleanups; };
        s.groupMembersProgress = [this] { return membersProgress; };
        s.retryMessage = [this](QObject*, QString clientId) -> QCoro::Task<bool> {
            retried.push_back(clientId);
            retries.emplace_back();
            return awaitBool(retries.back().future());
        };
        s.clock = &clock;
        return s;
    }

    // No view moves here: the calls are only logged. The near flag is read at each question, so a
    // test can flip it while the page lives.
    ChatScrollSeam scroll() {
        return ChatScrollSeam{[this] { return near; }, [this](bool animate) { scrolls.push_back(animate); },
                              [this] { ++scrollResets; },
                              [this](QString identity, bool highlight) { jumps.emplace_back(identity, highlight); }};
    }

    std::unique_ptr<ChatPageModel> page(ChatPageParameters parameters) {
        return std::make_unique<ChatPageModel>(std::move(parameters), sources(), scroll());
    }
    // Calling page() with no argument comes here and opens the direct chat, as the other overload
    // has no default.
    std::unique_ptr<ChatPageModel> page(Conversation conversation = directChat()) {
        ChatPageParameters parameters;
        parameters.conversation = std::move(conversation);
        return page(std::move(parameters));
    }

    // Runs what waits for the end of the frame, then what that scheduled.
    void frame() {
        async::flushFrameCallbacks();
        clock.pump();
    }

    // The future is taken by value, so the coroutine's own frame keeps it alive while it is
    // suspended; a reference could outlive the caller's temporary.
    static QCoro::Task<bool> awaitBool(async::Future<bool> future) { co_return co_await future; }
    static QCoro::Task<ChatMessage> awaitMessage(async::Future<ChatMessage> future) { co_return co_await future; }
    static QCoro::Task<void> awaitVoid(async::Future<void> future) { co_await future; }
};

}  // namespace trivalo::conversations::testing
