/*
 * Tests the outbox sheet's model without any QML, against plain values that stand for the outbox,
 * session, configuration and controller. The harness gives the model callbacks that read those
 * values each time, so a test changes a field and then calls refresh() or show(). Cancels are
 * recorded and left waiting on completers, and snack bars are collected as text. Pumping the fake
 * clock is what lets the model's waiting coroutines go on, so checks on their effects come after a
 * pump.
 */
#include "features/conversations/presentation/chat/outbox/local_outbox_actions_model.h"

#include "../../history_conversation_test_support.h"

#include <gtest/gtest.h>

#include <deque>

namespace trivalo::conversations::testing {
namespace {

std::string u(const QString& text) { return text.toStdString(); }

// Everything the sheet reads, as plain values the test moves; cancels wait until answered.
struct SheetHarness {
    async::FakeClock clock;
    LocalOutboxView outbox{identity, true, {record(1, QStringLiteral("na fila"), 1)}};
    AuthState auth = AuthState::signedIn(me, 3);
    config::AppEnvironment environment = config::AppEnvironment::localDefaults();
    QObject controllerA;
    QObject controllerB;
    // The model is given this address and nothing else about the controller. Pointing it at
    // controllerB is how a test swaps the controller under an open sheet.
    const QObject* controller = &controllerA;
    std::deque<async::Completer<bool>> cancels;
    std::vector<QString> cancelled;
    std::vector<QString> snackBars;
    std::unique_ptr<LocalOutboxActionsModel> sheet;

    // Built in the constructor body, when all the fields the callbacks reach through this are
    // initialised.
    SheetHarness() { sheet = std::make_unique<LocalOutboxActionsModel>(sources()); }
    // Cancels still unanswered are refused, and the sheet goes before the clock, so that every sheet the
    // test opened runs to its end.
    ~SheetHarness() {
        for (async::Completer<bool>& cancel : cancels) {
            // Tests complete some cancels themselves, so those already answered are skipped; a
            // completer takes one answer.
            if (!cancel.isCompleted()) cancel.complete(false);
        }
        // The first pump delivers the refusals while the sheet still exists; the second, after the
        // reset, runs whatever the sheet's destruction resumed.
        clock.pump();
        sheet.reset();
        clock.pump();
    }

    static QCoro::Task<bool> awaitAnswer(async::Future<bool> answer) { co_return co_await answer; }

    LocalOutboxActionsModel::Sources sources() {
        LocalOutboxActionsModel::Sources s;
        s.outbox = [this] { return outbox; };
        s.auth = [this] { return auth; };
        s.environment = [this] { return environment; };
        s.outboxController = [this] { return controller; };
        s.cancel = [this](QString clientId) {
            // The id is recorded as soon as the sheet asks, before any answer, so the list shows
            // requests and not successful cancels.
            cancelled.push_back(clientId);
            cancels.emplace_back();
            return awaitAnswer(cancels.back().future());
        };
        s.showSnackBar = [this](const QString& text) { snackBars.push_back(text); };
        return s;
    }

    // The message the chat shows for outbox record n.
    static ChatMessage message(int n = 1) {
        return Msg{QStringLiteral("local:") + uuid(n), me, QStringLiteral("na fila"), 1, uuid(n)}.make();
    }

    void setState(OutboxState state) {
        // Only a confirmed record is given a server message id; the other states pass none. The
        // refresh then makes an open sheet read the new state.
        outbox.records = {record(1, QStringLiteral("na fila"), 1, state,
                                 state == OutboxState::confirmed ? std::optional(QStringLiteral("cccccccccccccccccccccccc"))
                                                                 : std::nullopt)};
        sheet->refresh();
    }

    void show(int n = 1) {
        // The identity passed is always the original owner's, even after a test has changed auth
        // or the outbox owner; that mismatch is what the refusal cases rely on.
        sheet->showLocalOutboxMessageActions(message(n), identity);
        clock.pump();
    }
};

TEST(LocalOutboxActions, TitleAndCancelRowPerState) {
    struct Case {
        OutboxState state;
        const char* title;
        bool cancelOffered;
    };
    const Case cases[] = {
        {OutboxState::queued, "Aguardando envio", true},
        {OutboxState::dispatched, "Aguardando confirmação", false},
        {OutboxState::confirmed, "Mensagem enviada", false},
        {OutboxState::failed, "Não foi possível enviar", false},
    };
    for (const Case& c : cases) {
        SheetHarness h;
        // The state is set before the sheet opens, so this covers what a sheet shows at opening,
        // not how it follows a change.
        h.setState(c.state);
        h.show();
        const std::string name = u(history::toWire(c.state));
        ASSERT_TRUE(h.sheet->open()) << name;
        EXPECT_EQ(u(h.sheet->title()), c.title) << name;
        EXPECT_EQ(h.sheet->cancelOffered(), c.cancelOffered) << name;
        EXPECT_EQ(h.sheet->clientId(), uuid(1)) << name;
        // The row that is not offered cannot be chosen either.
        h.sheet->cancelSending();
        h.clock.pump();
        EXPECT_EQ(h.cancelled.size(), c.cancelOffered ? 1u : 0u) << name;
        // Says something only where the cancel is offered: there, choosing it must have closed the
        // sheet. For the other states the condition is false whether the sheet is open or not.
        EXPECT_FALSE(c.cancelOffered && h.sheet->open()) << name;
    }
}

TEST(LocalOutboxActions, NothingOpensOutsideTheOwnersSessionOrWithoutARecord) {
    struct Case {
        const char* name;
        std::function<void(SheetHarness&)> change;
    };
    const Case cases[] = {
        {"another user signed in", [](SheetHarness& h) { h.auth = AuthState::signedIn(peer, 3); }},
        {"a new generation", [](SheetHarness& h) { h.auth = AuthState::signedIn(me, 4); }},
        {"signed out", [](SheetHarness& h) { h.auth = AuthState::signedOut(); }},
        {"the outbox has another owner", [](SheetHarness& h) { h.outbox.owner = StoredAuthenticatedSession{me, 2}; }},
        {"the record is gone", [](SheetHarness& h) { h.outbox.records.clear(); }},
    };
    for (const Case& c : cases) {
        SheetHarness h;
        // The change comes before show(), so each case is about refusing to open. The next test
        // makes its changes after opening.
        c.change(h);
        h.show();
        EXPECT_FALSE(h.sheet->open()) << c.name;
    }
    // While the session restores the outbox is still the user's.
    SheetHarness restoring;
    // The initial state names no user yet, unlike signedOut, which is in the refused cases above.
    restoring.auth = AuthState::initial();
    restoring.show();
    EXPECT_TRUE(restoring.sheet->open());
}

TEST(LocalOutboxActions, AContextThatMovesOnTurnsTheSheetUnavailable) {
    struct Case {
        const char* name;
        std::function<void(SheetHarness&)> change;
    };
    const Case cases[] = {
        {"the session changed", [](SheetHarness& h) { h.auth = AuthState::signedIn(me, 4); }},
        {"another outbox controller", [](SheetHarness& h) { h.controller = &h.controllerB; }},
        {"another configuration", [](SheetHarness& h) { h.environment.useRemoteApi = !h.environment.useRemoteApi; }},
        {"the record left the outbox", [](SheetHarness& h) { h.outbox.records.clear(); }},
    };
    for (const Case& c : cases) {
        SheetHarness h;
        h.show();
        c.change(h);
        // The fields changed silently, so the sheet compares its context only when told to
        // refresh.
        h.sheet->refresh();
        EXPECT_EQ(u(h.sheet->title()), "Mensagem indisponível") << c.name;
        EXPECT_FALSE(h.sheet->cancelOffered()) << c.name;
        // Called even though the row is gone, to show that the model itself refuses and does not
        // depend on the view hiding the row.
        h.sheet->cancelSending();
        h.clock.pump();
        EXPECT_TRUE(h.cancelled.empty()) << c.name;
        h.sheet->dismiss();
        EXPECT_FALSE(h.sheet->open()) << c.name;
    }
}

TEST(LocalOutboxActions, TheCancelsAnswer) {
    struct Case {
        const char* name;
        std::function<void(SheetHarness&)> answer;
        std::vector<std::string> snackBars;
    };
    // Each answer runs after the sheet has closed, so the snack bar is the only thing left to tell
    // the user. An empty list means that nothing may be shown.
    const Case cases[] = {
        {"taken out: the message just leaves with the next outbox view",
         [](SheetHarness& h) { h.cancels.front().complete(true); },
         {}},
        {"refused because it was dispatched meanwhile: its present state",
         [](SheetHarness& h) {
             // The state moves first and the refusal follows, because the text shown is the
             // record's state at the time the answer arrives: dispatched gives "Aguardando
             // confirmação".
             h.setState(OutboxState::dispatched);
             h.cancels.front().complete(false);
         },
         {"Aguardando confirmação"}},
        {"refused and the record is gone: nothing to say",
         [](SheetHarness& h) {
             h.outbox.records.clear();
             h.cancels.front().complete(false);
         },
         {}},
        {"failed", [](SheetHarness& h) { h.cancels.front().completeError(std::make_exception_ptr(Exception(QStringLiteral("db")))); },
         {"Não foi possível cancelar o envio. Tente novamente."}},
        {"failed after the session changed: dropped",
         [](SheetHarness& h) {
             h.auth = AuthState::signedIn(peer, 1);
             h.cancels.front().completeError(std::make_exception_ptr(Exception(QStringLiteral("db"))));
         },
         {}},
        {"refused after the controller changed: dropped",
         [](SheetHarness& h) {
             // The same refusal as in the dispatched case, but under another controller, so the
             // message that case shows must not appear here.
             h.controller = &h.controllerB;
             h.setState(OutboxState::dispatched);
             h.cancels.front().complete(false);
         },
         {}},
    };
    for (const Case& c : cases) {
        SheetHarness h;
        h.show();
        h.sheet->cancelSending();
        h.clock.pump();
        // Fatal, because the answers below use cancels.front(), which exists only if exactly this
        // request was made.
        ASSERT_EQ(h.cancelled, std::vector<QString>{uuid(1)}) << c.name;
        EXPECT_FALSE(h.sheet->open()) << c.name;
        c.answer(h);
        h.clock.pump();
        std::vector<std::string> shown;
        for (const QString& text : h.snackBars) shown.push_back(u(text));
        EXPECT_EQ(shown, c.snackBars) << c.name;
    }
}

TEST(LocalOutboxActions, ASecondSheetReplacesTheFirstAndAGoneSheetEndsQuietly) {
    SheetHarness h;
    // The second record must be in the outbox before show(2), as a message without a record opens
    // nothing.
    h.outbox.records.push_back(record(2, QStringLiteral("outra"), 2));
    h.show(1);
    h.show(2);
    EXPECT_TRUE(h.sheet->open());
    EXPECT_EQ(h.sheet->clientId(), uuid(2));
    h.sheet->cancelSending();
    h.clock.pump();
    // Only the sheet on screen asked; the replaced one closed with no choice.
    EXPECT_EQ(h.cancelled, std::vector<QString>{uuid(2)});

    SheetHarness gone;
    gone.show();
    // Destroying the sheet while it waits for a choice must end that wait without a cancel or a
    // snack bar; the pump runs anything the destruction resumed.
    gone.sheet.reset();
    gone.clock.pump();
    EXPECT_TRUE(gone.cancelled.empty());
    EXPECT_TRUE(gone.snackBars.empty());
}

}  // namespace
}  // namespace trivalo::conversations::testing
