/*
 * Checks the default reaction picker with its session, its preferred reaction and its save
 * replaced by plain fields. A tap starts a save that stays pending in a queue until succeed() or
 * fail() answers the oldest one and pumps the clock. That gap between tap and answer is where the
 * tests change the session, close the sheet or open it again, to see whether a late result still
 * counts.
 */
#include "features/conversations/presentation/chat/actions/default_reaction_picker_model.h"

#include "core/async/completer.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <vector>

namespace trivalo::conversations {
namespace {

using auth::AuthenticatedSessionIdentity;

QString u(const char* text) { return QString::fromUtf8(text); }

const QString saveFailed = QStringLiteral("Não foi possível salvar a reação. Tente novamente.");

// Adapts a completer's future to the task type a save returns. An error put in the future is
// rethrown by co_await, so the picker meets it as a failed save.
QCoro::Task<void> waitFor(async::Future<void> future) { co_await future; }

// The picker over plain values; every save waits until the test answers it.
struct Harness {
    async::FakeClock clock;
    std::optional<AuthenticatedSessionIdentity> identity = AuthenticatedSessionIdentity{QStringLiteral("ana"), 1};
    std::optional<QString> preferred;
    std::vector<QString> saves;
    // The callback handed over with each save, at the same index as its emoji in saves. Keeping it
    // lets a test ask later whether that write is still wanted.
    std::vector<std::function<bool()>> checks;
    // Unanswered saves, oldest in front. succeed() and fail() take the front one, so a save must
    // be pending when either is called.
    std::deque<async::Completer<void>> answers;
    int invalidations = 0;
    std::unique_ptr<DefaultReactionPickerModel> picker;
    bool closed = false;

    Harness() {
        DefaultReactionPickerModel::Sources s;
        s.sessionIdentity = [this] { return identity; };
        s.preferredReaction = [this] { return preferred; };
        s.save = [this](QString emoji, std::function<bool()> isCurrent) {
            saves.push_back(emoji);
            checks.push_back(std::move(isCurrent));
            answers.emplace_back();
            return waitFor(answers.back().future());
        };
        s.invalidatePreferredReaction = [this] { ++invalidations; };
        picker = std::make_unique<DefaultReactionPickerModel>(std::move(s));
    }
    // A sheet still open when the test ends closes with its model; its waiters resume on the pump.
    ~Harness() {
        // The pending saves are answered first so that their waiting coroutines can finish. The
        // last pump has to happen here, while the members still exist, because the continuation
        // from show() writes closed.
        for (async::Completer<void>& c : answers) if (!c.isCompleted()) c.complete();
        picker.reset();
        clock.pump();
    }

    void show() {
        closed = false;
        // The task from show() ends when the sheet closes, so closed records that the opener was
        // told, apart from what open() says.
        async::toFuture(picker->show()).then([this] { closed = true; });
        clock.pump();
    }
    void succeed() {
        answers.front().complete();
        answers.pop_front();
        clock.pump();
    }
    void fail() {
        // The exception's own text is not what the sheet shows; the test expects the fixed text in
        // saveFailed.
        answers.front().completeError(std::make_exception_ptr(std::runtime_error("500")));
        answers.pop_front();
        clock.pump();
    }
};

TEST(DefaultReactionPicker, OneSaveAtATimeAndASuccessInvalidatesAndCloses) {
    Harness h;
    h.show();
    ASSERT_TRUE(h.picker->open());
    h.picker->select(u("🔥"));
    h.picker->select(u("😮"));
    EXPECT_EQ(h.saves, std::vector<QString>{u("🔥")}) << "a second tap while a save runs does nothing";
    EXPECT_TRUE(h.picker->busy());
    h.succeed();
    EXPECT_EQ(h.invalidations, 1);
    EXPECT_FALSE(h.picker->open());
    EXPECT_TRUE(h.closed) << "whoever opened it hears it close";
    EXPECT_FALSE(h.picker->busy());
}

TEST(DefaultReactionPicker, AFailedSaveKeepsTheSheetWithItsErrorUntilALaterSuccess) {
    Harness h;
    h.show();
    h.picker->select(u("🔥"));
    h.fail();
    EXPECT_TRUE(h.picker->open());
    EXPECT_FALSE(h.picker->busy()) << "the buttons are usable again";
    EXPECT_EQ(h.picker->errorText(), saveFailed);
    EXPECT_EQ(h.invalidations, 0);
    // The failed save was already popped, so this tap's completer is the front one that succeed()
    // answers.
    h.picker->select(u("🔥"));
    EXPECT_TRUE(h.picker->errorText().isEmpty()) << "a new try clears the error";
    h.succeed();
    EXPECT_FALSE(h.picker->open());
    EXPECT_EQ(h.invalidations, 1);
}

TEST(DefaultReactionPicker, ASaveOfAnotherSessionOrAnEarlierOpeningIsIgnored) {
    // Each case changes something between the tap and the answer. A changed session leaves the
    // sheet open because nothing closed it; after a reopening, the answer to the first opening
    // must not close the second.
    const struct Case {
        const char* name;
        void (*meanwhile)(Harness&);
        bool succeed;
        bool openAfter;
    } cases[] = {
        {"the session changed, the save succeeded",
         [](Harness& h) { h.identity = AuthenticatedSessionIdentity{QStringLiteral("ana"), 2}; }, true, true},
        {"the session changed, the save failed", [](Harness& h) { h.identity.reset(); }, false, true},
        {"the sheet was closed and opened again", [](Harness& h) { h.picker->close(); h.show(); }, true, true},
        {"the sheet was closed", [](Harness& h) { h.picker->close(); }, false, false},
    };
    for (const Case& c : cases) {
        Harness h;
        h.show();
        h.picker->select(u("🔥"));
        c.meanwhile(h);
        // The check turns false as soon as the session or opening has changed, before the save is
        // answered.
        EXPECT_FALSE(h.checks.back()()) << c.name << ": the write's own check fails too";
        if (c.succeed) h.succeed(); else h.fail();
        EXPECT_EQ(h.picker->open(), c.openAfter) << c.name;
        EXPECT_EQ(h.invalidations, 0) << c.name;
        EXPECT_TRUE(h.picker->errorText().isEmpty()) << c.name;
        // An ignored result must still not leave the buttons locked.
        EXPECT_FALSE(h.picker->busy()) << c.name;
    }
}

TEST(DefaultReactionPicker, NothingIsSentSignedOutClosedOrForAnEmojiOutsideTheCatalogue) {
    // The heart here lacks U+FE0F. Emoji are matched by their exact text, so it does not count as
    // the catalogue's heart.
    for (const char* emoji : {"🐙", "\u2764", ""}) {
        Harness h;
        h.show();
        h.picker->select(u(emoji));
        EXPECT_TRUE(h.saves.empty()) << emoji;
    }
    Harness signedOut;
    signedOut.identity.reset();
    signedOut.show();
    signedOut.picker->select(u("🔥"));
    EXPECT_TRUE(signedOut.saves.empty());
    EXPECT_FALSE(signedOut.picker->busy());
    Harness closed;
    closed.picker->select(u("🔥"));
    EXPECT_TRUE(closed.saves.empty()) << "a picker that is not shown takes no tap";
}

TEST(DefaultReactionPicker, HighlightsThePreferredReactionOnlyWhenOneIsKnown) {
    Harness h;
    h.show();
    EXPECT_EQ(h.picker->currentEmoji(), QString()) << "loading or failed: nothing highlighted";
    h.preferred = u("😮");
    // Changing the field tells the picker nothing; refresh() makes it read the source again.
    h.picker->refresh();
    EXPECT_EQ(h.picker->currentEmoji(), u("😮"));
}

}  // namespace
}  // namespace trivalo::conversations
