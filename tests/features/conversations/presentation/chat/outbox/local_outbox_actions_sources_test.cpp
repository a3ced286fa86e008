/*
 * Tests the sheet as it is wired from the provider container, with the app's own outbox controller
 * between the sheet and a recorded history. Overrides supply the clock, session, configuration and
 * history state from fixture fields, and a test changes a field and then invalidates its provider
 * to make the container read it again. A cancel travels from the sheet through the controller to
 * the history, which drops the record; the controller's view and the sheet then follow.
 */
#include "features/conversations/presentation/chat/outbox/local_outbox_actions_sources.h"

#include "../../history_conversation_test_support.h"
#include "core/config/app_environment_providers.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/local_history_outbox_access.h"
#include "features/conversations/application/local_outbox_providers.h"

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

// The history's outbox as the app's outbox controller reaches it: a list of records, and a
// cancel that takes a queued one out.
class RecordedOutboxHistory final : public LocalHistoryOutboxAccess {
public:
    // Empty until SetUp gives it the signed-in identity, which marks this history as the one shown
    // for that user.
    std::optional<StoredAuthenticatedSession> shown;
    std::vector<OutboxRecord> records;
    std::vector<QString> cancelled;

    std::optional<StoredAuthenticatedSession> shownIdentity() const override { return shown; }
    bool localStorageReady() const override { return true; }
    QCoro::Task<std::vector<OutboxRecord>> outgoing(StoredAuthenticatedSession) override {
        // A copy made here: a member named in co_return would be moved out of.
        std::vector<OutboxRecord> copy = records;
        co_return copy;
    }
    QCoro::Task<OutboxRecord> enqueueOutgoing(StoredAuthenticatedSession, OutboxRecord r,
                                              std::optional<QString>) override {
        // Hands the record back without storing it; these tests put records into the list
        // directly.
        co_return r;
    }
    QCoro::Task<std::optional<bool>> conversationAvailable(StoredAuthenticatedSession, QString) override {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<OutboxRecord>> markOutgoingDispatched(StoredAuthenticatedSession, QString) override {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<OutboxRecord>> confirmOutgoing(StoredAuthenticatedSession, QString,
                                                             history::VersionedPayload) override {
        co_return std::nullopt;
    }
    QCoro::Task<bool> failOutgoing(StoredAuthenticatedSession, QString) override { co_return false; }
    QCoro::Task<bool> cancelOutgoing(StoredAuthenticatedSession, QString clientId) override {
        cancelled.push_back(clientId);
        // The answer comes from comparing sizes: cancelling uuid(1) while it is queued takes the
        // list from 1 to 0 and gives true, while an unknown id or a dispatched record leaves the
        // size alone and gives false.
        const auto before = records.size();
        std::erase_if(records, [&](const OutboxRecord& r) {
            return r.clientId() == clientId && r.state() == OutboxState::queued;
        });
        co_return records.size() != before;
    }
    QCoro::Task<void> requestSynchronization() override { co_return; }
};

// The sheet made from a container over the app's own outbox controller, bound to a history that
// holds one queued record of the signed-in user.
class LocalOutboxActionsSourcesTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    // Shared, because the container's override holds the history too, while the fixture keeps its
    // own typed pointer to move records and read the cancels.
    std::shared_ptr<RecordedOutboxHistory> history = std::make_shared<RecordedOutboxHistory>();
    LocalHistoryOutboxState historyState{identity, true, 1};
    // Takes the generation from the identity itself, so the session and the outbox owner agree
    // from the start.
    AuthState auth = AuthState::signedIn(me, identity.generation);
    config::AppEnvironment environment = config::AppEnvironment::localDefaults();
    // The session, configuration and history state overrides are functions reading the fields
    // above, so they give a new value when run again; the clock, the enabled flag and the history
    // are fixed. The container is declared after the fields it reads, and so is destroyed before
    // them.
    state::ProviderContainer container{{
        state::overrideWithValue(platform::clockProvider, &clock),
        state::overrideWithValue(auth::localHistoryEnabledProvider, true),
        state::overrideWithValue(localHistoryOutboxAccessProvider, std::static_pointer_cast<LocalHistoryOutboxAccess>(history)),
        state::overrideWith(localHistoryOutboxStateProvider, [this](state::Ref&) { return historyState; }),
        state::overrideWith(auth::sessionAuthStateProvider, [this](state::Ref&) { return auth; }),
        state::overrideWith(config::appEnvironmentProvider, [this](state::Ref&) { return environment; }),
    }};
    std::vector<QString> snackBars;
    std::unique_ptr<LocalOutboxActionsModel> sheet;

    void SetUp() override {
        history->shown = identity;
        // The record has to be in place before the first read of localOutboxProvider, which is
        // expected to show it straight away.
        history->records = {record(1, QStringLiteral("na fila"), 1)};
        clock.pump();
        ASSERT_EQ(container.read(localOutboxProvider).records.size(), 1u);
        // Made last, over a container whose outbox is already loaded. The callback writes to a
        // fixture field, which outlives the sheet.
        sheet = makeLocalOutboxActions(container, [this](const QString& text) { snackBars.push_back(text); });
    }
    // A sheet still open answers its wait as it goes; the clock runs what that resumes.
    void TearDown() override {
        sheet.reset();
        clock.pump();
    }

    void show() {
        sheet->showLocalOutboxMessageActions(
            Msg{QStringLiteral("local:") + uuid(1), me, QStringLiteral("na fila"), 1, uuid(1)}.make(), identity);
        clock.pump();
    }
};

TEST_F(LocalOutboxActionsSourcesTest, TheSheetFollowsTheConfigurationAndTheSessionOnItsOwn) {
    show();
    ASSERT_TRUE(sheet->open());
    EXPECT_EQ(sheet->title(), QStringLiteral("Aguardando envio"));
    EXPECT_TRUE(sheet->cancelOffered());

    // No host calls refresh: the sheet hears of the change itself.
    QStringList titles;
    QObject::connect(sheet.get(), &LocalOutboxActionsModel::titleChanged, [&] { titles << sheet->title(); });
    environment.useRemoteApi = !environment.useRemoteApi;
    // Changing the field alone reaches nobody; invalidating makes the override run again and
    // return the flipped configuration, and the pump delivers the change to the sheet.
    container.invalidate(config::appEnvironmentProvider);
    clock.pump();
    // The comparison covers the whole list, so the title must have changed exactly once, straight
    // to the unavailable text.
    EXPECT_EQ(titles, QStringList{QStringLiteral("Mensagem indisponível")});
    EXPECT_FALSE(sheet->cancelOffered());
    sheet->cancelSending();
    clock.pump();
    EXPECT_TRUE(history->cancelled.empty());
}

TEST_F(LocalOutboxActionsSourcesTest, CancellingGoesThroughTheOutboxAndTheMessageLeavesIt) {
    show();
    sheet->cancelSending();
    clock.pump();
    EXPECT_EQ(history->cancelled, std::vector<QString>{uuid(1)});
    // Read through the controller's provider and not from the history, so this shows that the
    // app's view of the outbox dropped the record as well.
    EXPECT_TRUE(container.read(localOutboxProvider).records.empty());
    EXPECT_TRUE(snackBars.empty()) << "a cancel that took the record says nothing";

    // A sign-out while a sheet is open: it goes blank and cannot cancel.
    history->records = {record(2, QStringLiteral("outra"), 2)};
    // The list was replaced behind the controller's back, so it has to load again before a sheet
    // for record 2 can find its record.
    container.read(localOutboxProvider.controller).refresh();
    clock.pump();
    sheet->showLocalOutboxMessageActions(
        Msg{QStringLiteral("local:") + uuid(2), me, QStringLiteral("outra"), 2, uuid(2)}.make(), identity);
    clock.pump();
    ASSERT_TRUE(sheet->open());
    // The record is still queued and the configuration unchanged, so the session alone is what
    // makes this sheet unavailable.
    auth = AuthState::signedOut();
    container.invalidate(auth::sessionAuthStateProvider);
    clock.pump();
    EXPECT_EQ(sheet->title(), QStringLiteral("Mensagem indisponível"));
    EXPECT_FALSE(sheet->cancelOffered());
}

}  // namespace
}  // namespace trivalo::conversations::testing
