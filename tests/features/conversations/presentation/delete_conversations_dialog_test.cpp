/*
 * Checks the two confirmation dialogs on their own and then the routines that ask through them
 * before deleting direct conversations or clearing a group's history. A routine opens its dialog,
 * waits for the answer, calls the session's repository or clear action and reports the outcome
 * through a future, with a messenger notice on failure. Fakes record each request and can hold it
 * open, which lets a test sign the user out at a chosen moment. Nothing moves on by itself: a test
 * pumps the fake clock after each step to let the waiting coroutines continue.
 */
#include "features/conversations/presentation/conversation_confirmations.h"

#include "core/config/app_environment_providers.h"
#include "core/navigation/messenger.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/chat_registries.h"
#include "features/conversations/application/conversation_action_providers.h"
#include "features/conversations/application/conversation_drafts.h"
#include "features/conversations/application/direct_conversation_lifecycle_providers.h"
#include "features/conversations/application/local_message_overrides.h"
#include "features/conversations/application/message_deletion_providers.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace trivalo::conversations {
namespace {

// Attaches a callback and pumps once, so an empty result means the question is still open, which
// differs from an answer of no.
std::optional<bool> answerOf(const async::Future<bool>& future, async::FakeClock& clock) {
    std::optional<bool> answer;
    future.then([&answer](bool yes) { answer = yes; });
    clock.pump();
    return answer;
}

TEST(DeleteDirectConversationsDialogTest, AnswersEachQuestionOnceAndNoUnlessConfirmed) {
    async::FakeClock clock;
    // Held by pointer so that the test can destroy the dialog while a question is open.
    auto dialog = std::make_unique<DeleteDirectConversationsDialogModel>();
    EXPECT_FALSE(dialog->open());

    async::Future<bool> one = dialog->ask(1);
    EXPECT_TRUE(dialog->open());
    EXPECT_EQ(dialog->title(), QStringLiteral("Apagar conversa?"));
    // The first answer settles the question and closes the dialog; the one after it finds nothing
    // open and must not turn the yes into a no.
    dialog->answer(true);
    dialog->answer(false);  // a second tap while it closes
    EXPECT_FALSE(dialog->open());
    EXPECT_EQ(answerOf(one, clock), true);

    async::Future<bool> several = dialog->ask(3);
    // The count picks the wording: 1 gives the singular title without a number, 3 gives the plural
    // with it.
    EXPECT_EQ(dialog->title(), QStringLiteral("Apagar 3 conversas?"));
    {
        const testing::InterfaceLanguage english;
        // The same open question changes its title with the interface language, so the text is
        // worked out when read and not stored when asked.
        EXPECT_EQ(dialog->title(), QStringLiteral("Delete 3 chats?"));
    }
    // Asking over an open question settles the earlier future with no, so its caller is not left
    // waiting; the dialog now belongs to the new one.
    async::Future<bool> again = dialog->ask(2);
    EXPECT_EQ(answerOf(several, clock), false) << "a new question answers the open one no";
    dialog->dismiss();
    EXPECT_EQ(answerOf(again, clock), false);

    // Destroying the model has to settle the future as well, or the routine awaiting it would
    // never finish.
    async::Future<bool> orphan = dialog->ask(1);
    dialog.reset();
    EXPECT_EQ(answerOf(orphan, clock), false) << "a dialog that goes away answers no";
}

// Keeps the same contract as the deletion dialog, without a count in the question.
TEST(ClearGroupHistoryDialogTest, AnswersEachQuestionOnceAndNoUnlessConfirmed) {
    async::FakeClock clock;
    auto dialog = std::make_unique<ClearGroupHistoryDialogModel>();
    async::Future<bool> yes = dialog->ask();
    EXPECT_TRUE(dialog->open());
    dialog->answer(true);
    dialog->answer(false);
    EXPECT_FALSE(dialog->open());
    EXPECT_EQ(answerOf(yes, clock), true);

    async::Future<bool> first = dialog->ask();
    // Asked while the first is open, so the first is answered no and dismiss then applies to the
    // second.
    async::Future<bool> second = dialog->ask();
    EXPECT_EQ(answerOf(first, clock), false);
    dialog->dismiss();
    EXPECT_EQ(answerOf(second, clock), false);

    async::Future<bool> orphan = dialog->ask();
    dialog.reset();
    EXPECT_EQ(answerOf(orphan, clock), false);
}

// Without a screen, a session or the remote services nothing is asked and nothing removed.
TEST(DeleteDirectConversationsDialogTest, TheRoutineAsksNothingWhereItCannotRemove) {
    async::FakeClock clock;
    // An empty container with no overrides: there is no session that a removal could go through.
    state::ProviderContainer process;
    DeleteDirectConversationsDialogModel dialog;
    QObject screen;
    // The messenger is null and the clear dialog is left empty, as the routine should stop before
    // it needs either.
    ConversationScreenContext context{&process, &screen, nullptr, &dialog, {}};
    std::optional<QSet<QString>> removed;
    async::toFuture(confirmDeleteDirectConversations(context, {QStringLiteral("d1")}))
        .then([&removed](const QSet<QString>& ids) { removed = ids; });
    clock.pump();
    EXPECT_FALSE(dialog.open());
    // The routine must finish with an empty set; an unset optional would mean it is still waiting.
    ASSERT_TRUE(removed);
    EXPECT_TRUE(removed->isEmpty());

    ClearGroupHistoryDialogModel clearDialog;
    context.clearDialog = &clearDialog;
    Conversation group;
    group.id = QStringLiteral("g1");
    group.type = ConversationType::group;
    // A default conversation and a proper group both have to end in false without the dialog
    // opening.
    for (const Conversation& conversation : {Conversation{}, group}) {
        std::optional<bool> cleared;
        async::toFuture(confirmClearGroupHistory(context, conversation)).then([&cleared](bool done) { cleared = done; });
        clock.pump();
        EXPECT_FALSE(clearDialog.open());
        EXPECT_EQ(cleared, false);
    }
}

// The server side of the lifecycle repository: removals answer at once, or fail while `fail`.
class RecordingSource final : public DirectConversationLifecycleDataSource {
public:
    // Ids in the order they arrived, including those whose removal fails afterwards.
    std::vector<std::string> removals;
    bool fail = false;
    // While set, each removal waits until the test completes its gate.
    bool gated = false;
    // A deque keeps references to its elements valid when more are added at the end, so earlier
    // gates stay put while later removals add theirs.
    std::deque<async::Completer<void>> gates;

    // The operations these tests don't use finish at once and leave no record.
    QCoro::Task<void> archive(QString) override { co_return; }
    QCoro::Task<void> unarchive(QString) override { co_return; }
    QCoro::Task<void> mute(QString, DirectConversationMuteDuration) override { co_return; }
    QCoro::Task<void> unmute(QString) override { co_return; }
    QCoro::Task<void> pin(QString) override { co_return; }
    QCoro::Task<void> unpin(QString) override { co_return; }
    QCoro::Task<void> removeFromList(QString id) override {
        // Recorded before the wait and before the failure, so a test can see that a request was
        // sent whatever becomes of it.
        removals.push_back(id.toStdString());
        if (gated) {
            gates.emplace_back();
            co_await gates.back().future();
        }
        // Read after the gate opens, so a test may still decide on failure while the removal is
        // waiting.
        if (fail) throw DirectConversationException(DirectConversationErrorKind::network);
    }
    QCoro::Task<void> clearHistory(QString) override { co_return; }
    QCoro::Task<void> blockUser(QString) override { co_return; }
    QCoro::Task<void> unblockUser(QString) override { co_return; }
    QCoro::Task<DirectBlockStatus> getBlockStatus(QString) override {
        co_return DirectBlockStatus{DirectConnectionAvailability::available};
    }
};

// Satisfies the repository's loader with an empty list, so no test depends on what the server
// would return.
QCoro::Task<QList<ConversationSummary>> noConversations(ConversationListScope) { co_return QList<ConversationSummary>{}; }

// The session's clear action: each clear waits until the test settles it.
struct FakeClears {
    // Each request adds one id here and one completer to pending, so the two line up by position.
    std::vector<QString> asked;
    std::deque<async::Completer<void>> pending;
};

// Wraps a future as the task that the action must return. Taking it by value keeps it in the
// coroutine's own frame after the caller has returned.
QCoro::Task<void> awaitClear(async::Future<void> done) { co_await done; }

// A signed-in process with the API services whose session's lifecycle repository talks to
// `source`, whose clear action is `clears`, and whose deletion cache forgets from `registries`.
struct SignedIn {
    // Comes first so that it is destroyed last, since the messenger and the repository both use
    // it.
    async::FakeClock clock;
    std::shared_ptr<RecordingSource> source = std::make_shared<RecordingSource>();
    std::shared_ptr<FakeClears> clears = std::make_shared<FakeClears>();
    // The test keeps these pointers as well, so it can look at the drafts that the deletion cache
    // works on.
    MessageDeletionCache::Registries registries{std::make_shared<LocalMessageAttachments>(),
                                                std::make_shared<LocalMessageOverrides>(),
                                                std::make_shared<MessageReplies>(),
                                                std::make_shared<MessageReactions>(),
                                                std::make_shared<PinnedMessages>(),
                                                std::make_shared<StarredMessages>(),
                                                std::make_shared<ConversationDrafts>()};
    // A shared cell instead of a fixed value: the provider below reads it whenever it is
    // evaluated, so signOut can change it later.
    std::shared_ptr<auth::AuthState> auth =
        std::make_shared<auth::AuthState>(auth::AuthState::signedIn(QStringLiteral("ana"), 1));
    std::unique_ptr<state::ProviderContainer> process;
    navigation::Messenger messenger{clock};
    DeleteDirectConversationsDialogModel dialog;
    ClearGroupHistoryDialogModel clearDialog;
    QObject screen;

    SignedIn() {
        config::AppEnvironment environment = config::AppEnvironment::localDefaults();
        // API mode is what gives this process the remote services that the routines require.
        environment.mode = config::AppRuntimeMode::api;
        // Local copies let the overrides share ownership of the fakes without capturing this
        // object.
        std::shared_ptr<RecordingSource> server = source;
        std::shared_ptr<FakeClears> clearing = clears;
        async::Clock* time = &clock;
        auto cache = std::make_shared<MessageDeletionCache>([] { return true; }, registries);
        std::vector<state::Override> session{
            state::overrideWith(directConversationLifecycleRepositoryProvider,
                                [server, time](state::Ref&) {
                                    DirectConversationLifecycleRepository::Collaborators c;
                                    c.dataSource = server;
                                    c.scopeLoader = noConversations;
                                    c.clock = time;
                                    auto repository = std::make_unique<DirectConversationLifecycleRepository>(std::move(c));
                                    // Uses the same user id as the auth state and the followed
                                    // identity; all three have to agree for the session to count
                                    // as Ana's.
                                    repository->startSession(QStringLiteral("ana"));
                                    return repository;
                                }),
            state::overrideWithValue(messageDeletionCacheProvider, cache),
            state::overrideWithValue(clearGroupHistoryActionProvider,
                                     std::optional<ClearGroupHistoryAction>([clearing](QString id) {
                                         // Notes the id, adds a completer and returns a task on
                                         // that new completer, so the clear stays open until the
                                         // test settles it.
                                         clearing->asked.push_back(id);
                                         clearing->pending.emplace_back();
                                         return awaitClear(clearing->pending.back().future());
                                     })),
        };
        std::shared_ptr<auth::AuthState> state = auth;
        process = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            state::overrideWith(auth::sessionAuthStateProvider, [state](state::Ref&) { return *state; }),
            state::overrideWithValue(config::appEnvironmentProvider, environment),
            state::overrideWith(auth::sessionScopeProvider,
                                [session](state::Ref& ref) {
                                    // The session's overrides are handed to its scope, apart from
                                    // those of the process, so they apply to the session's
                                    // container.
                                    return std::make_shared<auth::SessionScope>(ref.container(), session);
                                }),
        });
        // Starts the session. Until this has run there is no session container for the routines to
        // work with.
        process->read(auth::sessionScopeProvider)->follow(auth::AuthenticatedSessionIdentity{QStringLiteral("ana"), 1});
        // Both conversations begin with a draft, so the tests can tell that deleting "d1" drops it
        // while clearing "g1" keeps it.
        registries.drafts->update(QStringLiteral("d1"), QStringLiteral("rascunho"));
        registries.drafts->update(QStringLiteral("g1"), QStringLiteral("rascunho"));
    }
    ~SignedIn() {
        // Completes whatever a test left open, so suspended coroutines can finish while the
        // members they use still exist. The scope closes next, and the last pump runs what that
        // released.
        for (auto& gate : source->gates) if (!gate.isCompleted()) gate.complete();
        for (auto& clear : clears->pending) if (!clear.isCompleted()) clear.complete();
        process->read(auth::sessionScopeProvider)->close();
        clock.pump();
    }

    // Holds addresses of this object's members, so a context must not outlive it.
    ConversationScreenContext context() { return {process.get(), &screen, &messenger, &dialog, &clearDialog}; }
    state::ProviderContainer* session() { return auth::openSessionContainer(*process); }

    void signOut() {
        *auth = auth::AuthState::signedOut();
        // The state is already changed at this point, so the provider reads the signed-out value
        // when evaluated again. Only then is the session told to end.
        process->invalidate(auth::sessionAuthStateProvider);
        process->read(auth::sessionScopeProvider)->follow(std::nullopt);
    }

    // Starts the routine for `ids`; answers the dialog with `yes` when it asks.
    std::optional<QSet<QString>> remove(QStringList ids, bool yes) {
        std::optional<QSet<QString>> removed;
        async::toFuture(confirmDeleteDirectConversations(context(), std::move(ids)))
            .then([&removed](const QSet<QString>& done) { removed = done; });
        // The first pump brings the routine up to its question; the second, after the answer,
        // carries out the removals.
        clock.pump();
        // The routine may end without asking, in which case there is nothing to answer.
        if (dialog.open()) dialog.answer(yes);
        clock.pump();
        return removed;
    }
};

Conversation groupChat() {
    Conversation group;
    // The same id as the group draft stored by SignedIn, which the clear tests look up afterwards.
    group.id = QStringLiteral("g1");
    group.type = ConversationType::group;
    return group;
}

TEST(DeleteDirectConversationsDialogTest, ConfirmedRemovalsGoThroughTheSessionsLifecycleRepository) {
    SignedIn f;
    // An empty set is the answer to a refusal; a routine that never finished would give an unset
    // optional and fail here.
    EXPECT_EQ(f.remove({QStringLiteral("d1")}, false), QSet<QString>{});
    EXPECT_TRUE(f.source->removals.empty()) << "a no sends nothing";

    // "d1" is passed twice but removed once: d1, d2, d1 reaches the server as d1, d2, in the order
    // first seen.
    EXPECT_EQ(f.remove({QStringLiteral("d1"), QStringLiteral("d2"), QStringLiteral("d1")}, true),
              (QSet<QString>{QStringLiteral("d1"), QStringLiteral("d2")}));
    EXPECT_EQ(f.source->removals, (std::vector<std::string>{"d1", "d2"}));
    EXPECT_FALSE(f.messenger.visible());

    EXPECT_EQ(f.registries.drafts->textFor(QStringLiteral("d1")), QString()) << "the draft goes with the conversation";

    f.source->fail = true;
    // The request is sent and fails, so "d3" is left out of the result and the messenger shows the
    // singular notice.
    EXPECT_EQ(f.remove({QStringLiteral("d3")}, true), QSet<QString>{});
    EXPECT_EQ(f.messenger.text(),
              QStringLiteral("Não foi possível apagar a conversa. Tente novamente quando estiver conectado."));
}

// Nobody else watches the lifecycle repository: the routine holds it while a removal runs and
// lets it go when it ends, and a sign-out during the removal answers nothing removed, silently.
TEST(DeleteDirectConversationsDialogTest, TheRepositoryLivesForTheRemovalsOfTheSessionThatAsked) {
    for (const bool signOut : {false, true}) {
        SCOPED_TRACE(signOut ? "signed out during the removal" : "removed");
        SignedIn f;
        f.source->gated = true;
        std::optional<QSet<QString>> removed;
        async::toFuture(confirmDeleteDirectConversations(f.context(), {QStringLiteral("d1")}))
            .then([&removed](const QSet<QString>& done) { removed = done; });
        f.clock.pump();
        EXPECT_FALSE(f.session()->holds(directConversationLifecycleRepositoryProvider)) << "nothing taken before the yes";
        f.dialog.answer(true);
        f.clock.pump();
        // Must stop the test when it fails, because front() on an empty deque is undefined.
        ASSERT_EQ(f.source->gates.size(), 1u);
        // The removal is suspended at its gate here, so this shows the repository being held in
        // the middle of the work.
        EXPECT_TRUE(f.session()->holds(directConversationLifecycleRepositoryProvider));
        // The server still completes the removal after this, yet the answer must be empty, because
        // the session that asked has ended.
        if (signOut) f.signOut();
        f.source->gates.front().complete();
        f.clock.pump();
        ASSERT_TRUE(removed);
        EXPECT_EQ(*removed, signOut ? QSet<QString>{} : QSet<QString>{QStringLiteral("d1")});
        // After a sign-out the session has ended, so its container is not asked again.
        if (!signOut) {
            EXPECT_FALSE(f.session()->holds(directConversationLifecycleRepositoryProvider));
        }
        EXPECT_FALSE(f.messenger.visible());
    }
}

TEST(ClearGroupHistoryDialogTest, AConfirmedClearRunsTheSessionsActionAndKeepsTheDraft) {
    const QString failed =
        QStringLiteral("Não foi possível confirmar a limpeza da conversa. Tente novamente quando estiver conectado.");
    // Each row gives the user's answer and what goes wrong when, followed by the expected
    // requests, result and notice. An empty notice means the messenger stays hidden.
    const struct Case {
        const char* name;
        bool yes;
        bool signOutWhileAsking;
        bool fails;
        bool signOutWhileClearing;
        std::vector<QString> asked;
        bool cleared;
        QString notice;
    } cases[] = {
        {"cleared", true, false, false, false, {QStringLiteral("g1")}, true, {}},
        {"refused", false, false, false, false, {}, false, {}},
        {"signed out while the dialog is open", true, true, false, false, {}, false, {}},
        {"the server failed", true, false, true, false, {QStringLiteral("g1")}, false, failed},
        {"signed out while clearing", true, false, false, true, {QStringLiteral("g1")}, false, {}},
        {"signed out while a clear fails", true, false, true, true, {QStringLiteral("g1")}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SignedIn f;
        std::optional<bool> cleared;
        async::toFuture(confirmClearGroupHistory(f.context(), groupChat())).then([&cleared](bool done) { cleared = done; });
        f.clock.pump();
        ASSERT_TRUE(f.clearDialog.open());
        // The yes that follows comes too late: the session is gone, so no clear is requested even
        // though the user confirmed.
        if (c.signOutWhileAsking) f.signOut();
        f.clearDialog.answer(c.yes);
        f.clock.pump();
        EXPECT_EQ(f.clears->asked, c.asked);
        // Stays empty when the answer was no or the session ended first, so there is nothing to
        // settle.
        if (!f.clears->pending.empty()) {
            // Signing out before the clear is settled makes both outcomes arrive in a session that
            // has ended: the result is false and even a failure shows no notice.
            if (c.signOutWhileClearing) f.signOut();
            if (c.fails) {
                f.clears->pending.front().completeError(std::make_exception_ptr(std::runtime_error("offline")));
            } else {
                f.clears->pending.front().complete();
            }
            f.clock.pump();
        }
        EXPECT_EQ(cleared, c.cleared);
        // A hidden messenger is read as an empty text, so one comparison covers both the wording
        // and the silence.
        EXPECT_EQ(f.messenger.visible() ? f.messenger.text() : QString(), c.notice);
        // Holds in all six cases: clearing the history, whether it succeeds or not, leaves the
        // unsent text alone.
        EXPECT_EQ(f.registries.drafts->textFor(QStringLiteral("g1")), QStringLiteral("rascunho"));
    }
}

}  // namespace
}  // namespace trivalo::conversations
