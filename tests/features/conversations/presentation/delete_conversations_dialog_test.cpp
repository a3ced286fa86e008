#include "features/conversations/presentation/conversation_confirmations.h"

#include "core/config/app_environment_providers.h"
#include "core/navigation/messenger.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/direct_conversation_lifecycle_providers.h"
#include "features/conversations/application/message_deletion_providers.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trivalo::conversations {
namespace {

std::optional<bool> answerOf(const async::Future<bool>& future, async::FakeClock& clock) {
    std::optional<bool> answer;
    future.then([&answer](bool yes) { answer = yes; });
    clock.pump();
    return answer;
}

TEST(DeleteDirectConversationsDialogTest, AnswersEachQuestionOnceAndNoUnlessConfirmed) {
    async::FakeClock clock;
    auto dialog = std::make_unique<DeleteDirectConversationsDialogModel>();
    EXPECT_FALSE(dialog->open());

    async::Future<bool> one = dialog->ask(1);
    EXPECT_TRUE(dialog->open());
    EXPECT_EQ(dialog->title(), QStringLiteral("Apagar conversa?"));
    dialog->answer(true);
    dialog->answer(false);  // a second tap while it closes
    EXPECT_FALSE(dialog->open());
    EXPECT_EQ(answerOf(one, clock), true);

    async::Future<bool> several = dialog->ask(3);
    EXPECT_EQ(dialog->title(), QStringLiteral("Apagar 3 conversas?"));
    {
        const testing::InterfaceLanguage english;
        EXPECT_EQ(dialog->title(), QStringLiteral("Delete 3 chats?"));
    }
    async::Future<bool> again = dialog->ask(2);
    EXPECT_EQ(answerOf(several, clock), false) << "a new question answers the open one no";
    dialog->dismiss();
    EXPECT_EQ(answerOf(again, clock), false);

    async::Future<bool> orphan = dialog->ask(1);
    dialog.reset();
    EXPECT_EQ(answerOf(orphan, clock), false) << "a dialog that goes away answers no";
}

// Without a screen, a session or the remote services nothing is asked and nothing removed.
TEST(DeleteDirectConversationsDialogTest, TheRoutineAsksNothingWhereItCannotRemove) {
    async::FakeClock clock;
    state::ProviderContainer process;
    DeleteDirectConversationsDialogModel dialog;
    QObject screen;
    ConversationScreenContext context{&process, &screen, nullptr, &dialog};
    std::optional<QSet<QString>> removed;
    async::toFuture(confirmDeleteDirectConversations(context, {QStringLiteral("d1")}))
        .then([&removed](const QSet<QString>& ids) { removed = ids; });
    clock.pump();
    EXPECT_FALSE(dialog.open());
    ASSERT_TRUE(removed);
    EXPECT_TRUE(removed->isEmpty());

    std::optional<bool> cleared;
    async::toFuture(confirmClearGroupHistory(context, Conversation{})).then([&cleared](bool done) { cleared = done; });
    clock.pump();
    EXPECT_EQ(cleared, false);
}

// The server side of the lifecycle repository: removals answer at once, or fail while `fail`.
class RecordingSource final : public DirectConversationLifecycleDataSource {
public:
    std::vector<std::string> removals;
    bool fail = false;

    QCoro::Task<void> archive(QString) override { co_return; }
    QCoro::Task<void> unarchive(QString) override { co_return; }
    QCoro::Task<void> mute(QString, DirectConversationMuteDuration) override { co_return; }
    QCoro::Task<void> unmute(QString) override { co_return; }
    QCoro::Task<void> pin(QString) override { co_return; }
    QCoro::Task<void> unpin(QString) override { co_return; }
    QCoro::Task<void> removeFromList(QString id) override {
        removals.push_back(id.toStdString());
        if (fail) throw DirectConversationException(DirectConversationErrorKind::network);
        co_return;
    }
    QCoro::Task<void> clearHistory(QString) override { co_return; }
    QCoro::Task<void> blockUser(QString) override { co_return; }
    QCoro::Task<void> unblockUser(QString) override { co_return; }
    QCoro::Task<DirectBlockStatus> getBlockStatus(QString) override {
        co_return DirectBlockStatus{DirectConnectionAvailability::available};
    }
};

QCoro::Task<QList<ConversationSummary>> noConversations(ConversationListScope) { co_return QList<ConversationSummary>{}; }

// A signed-in process with the API services whose session's lifecycle repository talks to `source`.
struct SignedIn {
    async::FakeClock clock;
    std::shared_ptr<RecordingSource> source = std::make_shared<RecordingSource>();
    std::unique_ptr<state::ProviderContainer> process;
    navigation::Messenger messenger{clock};
    DeleteDirectConversationsDialogModel dialog;
    QObject screen;

    SignedIn() {
        config::AppEnvironment environment = config::AppEnvironment::localDefaults();
        environment.mode = config::AppRuntimeMode::api;
        std::shared_ptr<RecordingSource> server = source;
        async::Clock* time = &clock;
        std::vector<state::Override> session{
            state::overrideWith(directConversationLifecycleRepositoryProvider,
                                [server, time](state::Ref&) {
                                    DirectConversationLifecycleRepository::Collaborators c;
                                    c.dataSource = server;
                                    c.scopeLoader = noConversations;
                                    c.clock = time;
                                    auto repository = std::make_unique<DirectConversationLifecycleRepository>(std::move(c));
                                    repository->startSession(QStringLiteral("ana"));
                                    return repository;
                                }),
            state::overrideWithValue(messageDeletionCacheProvider, std::shared_ptr<MessageDeletionCache>()),
        };
        process = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            state::overrideWithValue(auth::sessionAuthStateProvider, auth::AuthState::signedIn(QStringLiteral("ana"), 1)),
            state::overrideWithValue(config::appEnvironmentProvider, environment),
            state::overrideWith(auth::sessionScopeProvider,
                                [session](state::Ref& ref) {
                                    return std::make_shared<auth::SessionScope>(ref.container(), session);
                                }),
        });
        process->read(auth::sessionScopeProvider)->follow(auth::AuthenticatedSessionIdentity{QStringLiteral("ana"), 1});
    }
    ~SignedIn() {
        process->read(auth::sessionScopeProvider)->close();
        clock.pump();
    }

    // Starts the routine for `ids`; answers the dialog with `yes` when it asks.
    std::optional<QSet<QString>> remove(QStringList ids, bool yes) {
        std::optional<QSet<QString>> removed;
        async::toFuture(confirmDeleteDirectConversations({process.get(), &screen, &messenger, &dialog}, std::move(ids)))
            .then([&removed](const QSet<QString>& done) { removed = done; });
        clock.pump();
        if (dialog.open()) dialog.answer(yes);
        clock.pump();
        return removed;
    }
};

TEST(DeleteDirectConversationsDialogTest, ConfirmedRemovalsGoThroughTheSessionsLifecycleRepository) {
    SignedIn f;
    EXPECT_EQ(f.remove({QStringLiteral("d1")}, false), QSet<QString>{});
    EXPECT_TRUE(f.source->removals.empty()) << "a no sends nothing";

    EXPECT_EQ(f.remove({QStringLiteral("d1"), QStringLiteral("d2"), QStringLiteral("d1")}, true),
              (QSet<QString>{QStringLiteral("d1"), QStringLiteral("d2")}));
    EXPECT_EQ(f.source->removals, (std::vector<std::string>{"d1", "d2"}));
    EXPECT_FALSE(f.messenger.visible());

    f.source->fail = true;
    EXPECT_EQ(f.remove({QStringLiteral("d3")}, true), QSet<QString>{});
    EXPECT_EQ(f.messenger.text(),
              QStringLiteral("Não foi possível apagar a conversa. Tente novamente quando estiver conectado."));
}

}  // namespace
}  // namespace trivalo::conversations
