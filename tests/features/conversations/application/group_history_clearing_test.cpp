/*
 * Scripts every step the routine is given, lets it run to its end on a fake clock, and compares
 * the ordered log and the final boolean with a table. The step closures share two flags, one for
 * the session and one for the screen, and one Outcome. A flag drops inside the scripted dialog or
 * clear itself, so the routine finds the change when that step hands control back.
 */
#include "features/conversations/application/group_history_clearing.h"

#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace trivalo::conversations {
namespace {

// A coroutine, so the throw is kept in the task and surfaces where the task is awaited, not at the
// call.
QCoro::Task<void> outcome(bool fails) {
    if (fails) throw std::runtime_error("offline");
    co_return;
}

Conversation conversation(ConversationType type) {
    Conversation c;
    c.id = QStringLiteral("g1");
    c.type = type;
    return c;
}

// One run of the routine against a scripted screen, dialog and clear action.
struct Script {
    ConversationType type = ConversationType::group;
    bool offered = true;                // the session has a clear action
    std::optional<bool> answer = true;  // none: the dialog is never asked
    bool fails = false;
    // When the session moves on: "start", "confirm" (while the dialog is open) or "clear".
    std::string endSessionAt;
    // When the screen goes: "confirm" or "clear".
    std::string screenGoneAt;
};

struct Outcome {
    std::vector<std::string> log;
    // Stays empty until the routine delivers its result, which tells "never ended" apart from
    // false.
    std::optional<bool> cleared;
};

Outcome run(const Script& script) {
    async::FakeClock clock;
    Outcome r;
    // "start" is applied here because it must hold before any step has run; the other moments wait
    // for moment().
    bool current = script.endSessionAt != "start";
    bool shown = true;
    const auto moment = [&](const std::string& at) {
        if (script.endSessionAt == at) current = false;
        if (script.screenGoneAt == at) shown = false;
    };
    GroupHistoryClearSteps steps;
    steps.screenShown = [&shown] { return shown; };
    // A closed screen also ends currency, while a session that moved on leaves screenShown true.
    steps.isCurrent = [&current, &shown] { return current && shown; };
    if (script.offered) {
        steps.action = [&](QString id) {
            r.log.push_back("clear " + id.toStdString());
            moment("clear");
            return outcome(script.fails);
        };
    }
    steps.confirm = [&] {
        r.log.push_back("ask");
        moment("confirm");
        // With no scripted answer an unexpected question gets a no, and its "ask" in the log fails
        // the case.
        return async::Future<bool>::ready(script.answer.value_or(false));
    };
    steps.notice = [&](const QString& text) { r.log.push_back("notice: " + text.toStdString()); };
    steps.capture = [&](const QString& id) -> std::function<void()> {
        r.log.push_back("capture " + id.toStdString());
        // Copies id, since the reference it came from need not live until the forgetting; r
        // outlives the pump below.
        return [&r, id] { r.log.push_back("forget " + id.toStdString()); };
    };
    async::toFuture(clearGroupHistoryAfterConfirmation(conversation(script.type), std::move(steps)))
        .then([&r](bool cleared) { r.cleared = cleared; });
    clock.pump();
    return r;
}

TEST(GroupHistoryClearingTest, AsksThenClearsAndForgetsOnlyAfterASuccess) {
    const std::string failed =
        "notice: Não foi possível confirmar a limpeza da conversa. Tente novamente quando estiver conectado.";
    const struct Case {
        const char* name;
        Script script;
        std::vector<std::string> log;
        // Not implied by the log: signing out during a successful clear still forgets, yet the
        // result is false.
        bool cleared;
    } cases[] = {
        {"cleared", {}, {"ask", "capture g1", "clear g1", "forget g1"}, true},
        {"a direct conversation asks nothing", {.type = ConversationType::direct}, {}, false},
        {"without the clear action", {.offered = false}, {}, false},
        {"a session that ended before the routine", {.endSessionAt = "start"}, {}, false},
        {"a no clears nothing", {.answer = false}, {"ask"}, false},
        {"signed out while the dialog is open", {.endSessionAt = "confirm"}, {"ask"}, false},
        {"the screen closed while the dialog is open", {.screenGoneAt = "confirm"}, {"ask"}, false},
        {"the server failed", {.fails = true}, {"ask", "capture g1", "clear g1", failed}, false},
        {"signed out during the clear that went through", {.endSessionAt = "clear"},
         {"ask", "capture g1", "clear g1", "forget g1"}, false},
        {"signed out during a failing clear shows nothing", {.fails = true, .endSessionAt = "clear"},
         {"ask", "capture g1", "clear g1"}, false},
        {"the screen closed during a failing clear shows nothing", {.fails = true, .screenGoneAt = "clear"},
         {"ask", "capture g1", "clear g1"}, false},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.script);
        // Stops here on an empty result, which is dereferenced below.
        ASSERT_TRUE(r.cleared) << c.name << ": the routine never ended";
        EXPECT_EQ(r.log, c.log) << c.name;
        EXPECT_EQ(*r.cleared, c.cleared) << c.name;
    }
}

}  // namespace
}  // namespace trivalo::conversations
