/*
 * Checks the deletion routine for direct conversations by running it against scripted steps and
 * comparing the exact order of what it did. A script says what the dialog answers, which removals
 * fail and when the session or screen goes away; run() turns it into callbacks that append to one
 * log. Each table row then compares that log and the set of ids the routine returned. The log and
 * the set are separate results: an id can be removed and forgotten in the log and still be absent
 * from the set.
 */
#include "features/conversations/application/direct_conversation_deletion.h"

#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace trivalo::conversations {
namespace {

// The throw happens inside the coroutine, so the failure travels in the task and reaches the
// routine where it awaits it, not where the step is called.
QCoro::Task<void> outcome(bool fails) {
    if (fails) throw std::runtime_error("offline");
    co_return;
}

// One run of the routine against scripted screen, dialog and repository.
struct Script {
    // The defaults describe a run in which everything succeeds, so a table row names only what
    // differs.
    bool api = true;
    std::optional<bool> answer = true;  // none: the dialog is never asked
    std::set<std::string> failing;      // removals (or read-backs) that fail
    std::set<std::string> acceptedBefore;  // the server took the removal earlier; only the read-back is left
    std::set<std::string> acceptedOnFailure;  // the server takes it, then the read-back fails
    // When the session moves on: "start" (already before the routine), "confirm" (while the
    // dialog is open), or an id, during its removal.
    std::string endSessionAt;
    bool screenGoneAtConfirm = false;
};

// An empty optional means the routine never finished, which is different from finishing with an
// empty set.
struct Outcome {
    std::vector<std::string> log;
    std::optional<QSet<QString>> removed;
};

Outcome run(const Script& script, QStringList ids) {
    async::FakeClock clock;
    Outcome r;
    // With "start" the session is already over when the routine makes its first check.
    bool current = script.endSessionAt != "start";
    bool shown = true;
    std::set<std::string> awaiting = script.acceptedBefore;
    DirectConversationDeletionSteps steps;
    steps.useApiServices = script.api;
    steps.screenShown = [&shown] { return shown; };
    // A closed screen also makes the run no longer current, even when the session itself goes on.
    steps.isCurrent = [&current, &shown] { return current && shown; };
    // The question is logged before the session or screen changes, and both change before the
    // answer is delivered, so the routine resumes into the new situation. A script without an
    // answer still leaves an "ask" entry if the dialog is opened, which fails its row.
    steps.confirm = [&](int count) {
        r.log.push_back("ask " + std::to_string(count));
        if (script.endSessionAt == "confirm") current = false;
        if (script.screenGoneAtConfirm) shown = false;
        return async::Future<bool>::ready(script.answer.value_or(false));
    };
    steps.notice = [&](const QString& text) { r.log.push_back("notice: " + text.toStdString()); };
    steps.begin = [&r] { r.log.push_back("hold"); };
    // Capturing logs nothing. The "forget" entry appears when the routine calls the returned
    // function, so its place in the log shows that this comes after the removal.
    steps.capture = [&](const QString& id) -> std::function<void()> {
        return [&r, id] { r.log.push_back("forget " + id.toStdString()); };
    };
    const auto step = [&](const char* what, QString id) {
        const std::string key = id.toStdString();
        // The parentheses are needed: they make a std::string first, whereas adding two character
        // pointers would not compile.
        r.log.push_back(what + (" " + key));
        const bool fails = script.failing.contains(key);
        // A failure that the server nevertheless accepted marks the id as awaiting its read-back,
        // so removalAwaitsReadBack answers true afterwards. A success clears the mark.
        if (fails && script.acceptedOnFailure.contains(key)) awaiting.insert(key);
        if (!fails) awaiting.erase(key);
        // The session ends before the task is handed back, so the routine finds it over once the
        // await returns, whether the removal succeeded or failed.
        if (script.endSessionAt == key) current = false;
        return outcome(fails);
    };
    // Removal and read-back share one step and differ only in the logged word, so the log shows
    // which of the two the routine chose for an id.
    steps.removeFromList = [&](QString id) { return step("remove", std::move(id)); };
    steps.retryReadBack = [&](QString id) { return step("read back", std::move(id)); };
    steps.removalAwaitsReadBack = [&](const QString& id) { return awaiting.contains(id.toStdString()); };

    async::toFuture(deleteDirectConversations(std::move(ids), std::move(steps)))
        .then([&r](const QSet<QString>& removed) { r.removed = removed; });
    // The callbacks refer to locals of this function, so pending work is run here, before the
    // result is returned.
    clock.pump();
    return r;
}

QSet<QString> set(std::initializer_list<const char*> ids) {
    QSet<QString> s;
    for (const char* id : ids) s.insert(QString::fromUtf8(id));
    return s;
}

TEST(DirectConversationDeletionTest, AsksOnceAndRemovesOneAfterAnotherUntilTheFirstFailure) {
    const QStringList abc{"a", "b", "c"};
    // Take the row where the second of a, b and c fails: a is removed and forgotten, b is tried
    // and throws, the notice counts 1, c is never tried, and the set holds a alone. When the
    // session ends during a removal, that id is still forgotten, but the set comes back empty and
    // no notice is shown.
    const struct Case {
        const char* name;
        Script script;
        QStringList ids;
        std::vector<std::string> log;
        QSet<QString> removed;
    } cases[] = {
        {"nothing to delete asks nothing", {}, {}, {}, {}},
        {"a repeated id is asked and removed once", {}, {"a", "a", "a"}, {"ask 1", "hold", "remove a", "forget a"}, set({"a"})},
        {"distinct ids keep the order given", {}, {"c", "a", "c", "b"},
         {"ask 3", "hold", "remove c", "forget c", "remove a", "forget a", "remove b", "forget b"}, set({"a", "b", "c"})},
        {"a no removes nothing", {.answer = false}, abc, {"ask 3"}, {}},
        {"without the remote services", {.api = false, .answer = std::nullopt}, abc,
         {"notice: Conecte sua conta para apagar a conversa."}, {}},
        {"a session that ended before the routine", {.answer = std::nullopt, .endSessionAt = "start"}, abc,
         {"notice: Conecte sua conta para apagar a conversa."}, {}},
        {"the first fails", {.failing = {"a"}}, abc,
         {"ask 3", "hold", "remove a",
          "notice: Não foi possível apagar a conversa. Tente novamente quando estiver conectado."},
         {}},
        {"the second fails: the first stays removed, the third untouched", {.failing = {"b"}}, abc,
         {"ask 3", "hold", "remove a", "forget a", "remove b",
          "notice: 1 conversa(s) apagada(s). Não foi possível concluir as restantes."},
         set({"a"})},
        {"the third fails", {.failing = {"c"}}, abc,
         {"ask 3", "hold", "remove a", "forget a", "remove b", "forget b", "remove c",
          "notice: 2 conversa(s) apagada(s). Não foi possível concluir as restantes."},
         set({"a", "b"})},
        {"a removal the server took earlier only reads back", {.acceptedBefore = {"b"}}, {"a", "b"},
         {"ask 2", "hold", "remove a", "forget a", "read back b", "forget b"}, set({"a", "b"})},
        {"its read-back failing again", {.failing = {"a"}, .acceptedBefore = {"a"}}, {"a"},
         {"ask 1", "hold", "read back a",
          "notice: A conversa foi apagada no servidor. Aguardando sincronizar o histórico."},
         {}},
        {"the server takes the second but its read-back fails", {.failing = {"b"}, .acceptedOnFailure = {"b"}}, abc,
         {"ask 3", "hold", "remove a", "forget a", "remove b",
          "notice: A conversa foi apagada no servidor. Aguardando sincronizar o histórico."},
         set({"a"})},
        {"signed out while the dialog is open", {.endSessionAt = "confirm"}, abc, {"ask 3"}, {}},
        {"the screen closed while the dialog is open", {.screenGoneAtConfirm = true}, abc, {"ask 3"}, {}},
        {"signed out during the first removal", {.endSessionAt = "a"}, abc, {"ask 3", "hold", "remove a", "forget a"}, {}},
        {"signed out during the last removal", {.endSessionAt = "c"}, abc,
         {"ask 3", "hold", "remove a", "forget a", "remove b", "forget b", "remove c", "forget c"}, {}},
        {"signed out during a failing removal shows nothing", {.failing = {"b"}, .endSessionAt = "b"}, abc,
         {"ask 3", "hold", "remove a", "forget a", "remove b"}, {}},
        {"signed out during a read-back", {.acceptedBefore = {"a"}, .endSessionAt = "a"}, {"a"},
         {"ask 1", "hold", "read back a", "forget a"}, {}},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.script, c.ids);
        // This guards the dereference below. Being fatal, it also ends the whole table at the
        // first routine that did not finish.
        ASSERT_TRUE(r.removed) << c.name << ": the routine never ended";
        // The whole log is compared, so an extra, missing or reordered step fails the row as well.
        EXPECT_EQ(r.log, c.log) << c.name;
        EXPECT_EQ(*r.removed, c.removed) << c.name;
    }
}

// The flag chooses the language: false gives the Portuguese text, true the English one, with the
// same count in both.
TEST(DirectConversationDeletionTest, ThePartialNoticeCountsInEitherLanguage) {
    EXPECT_EQ(direct_deletion_texts::partiallyDeleted(2, false),
              QStringLiteral("2 conversa(s) apagada(s). Não foi possível concluir as restantes."));
    EXPECT_EQ(direct_deletion_texts::partiallyDeleted(2, true),
              QStringLiteral("Deleted 2 chats. Could not finish deleting the others."));
}

}  // namespace
}  // namespace trivalo::conversations
