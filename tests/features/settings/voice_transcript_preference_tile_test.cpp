/*
 * Checks the settings tile that shows and changes when voice messages are transcribed, against a
 * fake account whose server support and mode each test sets. A tap opens a sheet, and a pick in it
 * is saved through the account and closes the sheet. The tests follow that path, the cases where a
 * pick is refused or dropped, and the notice after a failed save.
 */
#include "features/settings/presentation/voice_transcript_preference_tile_model.h"

#include "core/localization/ui_language.h"
#include "features/conversations/presentation/chat/transcripts/fake_voice_transcript_account.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace trivalo::settings {
namespace {

using conversations::testing::FakeVoiceTranscriptAccount;
using localization::VoiceTranscriptMode;

// The tile keeps to the account and the notice callback, so both the account and the notices are
// declared before it. Tests pump the clock after a pick to let the save finish.
struct Fixture {
    async::FakeClock clock;
    FakeVoiceTranscriptAccount account;
    QStringList notices;
    VoiceTranscriptPreferenceTileModel tile{account, [this](const QString& text) { notices.append(text); }};
};

// Server support has three states, and it is judged before the mode: unset gives "…" even with a
// mode at hand, and false gives "Indisponível" even with `manual`. Support without a mode reads as
// unavailable too.
TEST(VoiceTranscriptPreferenceTile, TheSubtitleSaysTheModeOrWhyThereIsNone) {
    const struct Case {
        std::optional<bool> available;
        std::optional<VoiceTranscriptMode> mode;
        const char* pt;
        const char* en;
    } cases[] = {
        {std::nullopt, VoiceTranscriptMode::manual, "…", "…"},
        {true, VoiceTranscriptMode::automatic, "Automaticamente", "Automatically"},
        {true, VoiceTranscriptMode::manual, "Quando eu tocar", "When I tap"},
        {true, VoiceTranscriptMode::never, "Nunca", "Never"},
        {false, VoiceTranscriptMode::manual, "Indisponível neste servidor", "Unavailable on this server"},
        {true, std::nullopt, "Indisponível neste servidor", "Unavailable on this server"},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.account.set([&c](FakeVoiceTranscriptAccount& a) {
            a.offered = c.available;
            a.current = c.mode;
        });
        EXPECT_EQ(f.tile.subtitle(), QString::fromUtf8(c.pt));
        // The language belongs to one shared instance. The same tile must answer in the new
        // language at once, and the switch back at the end keeps the next case's Portuguese check
        // valid.
        localization::UiLanguage::instance().setEnglish(true);
        EXPECT_EQ(f.tile.subtitle(), QString::fromUtf8(c.en));
        EXPECT_EQ(f.tile.title(), QStringLiteral("Transcribe voice messages"));
        localization::UiLanguage::instance().setEnglish(false);
    }
}

TEST(VoiceTranscriptPreferenceTile, ATapOpensTheSheetOnceTheModeIsKnownAndAsksAgainUnlessOffered) {
    Fixture f;
    f.account.set([](FakeVoiceTranscriptAccount& a) { a.current.reset(); });
    f.tile.tap();
    EXPECT_FALSE(f.tile.sheetOpen()) << "nothing before the mode is restored";

    f.account.set([](FakeVoiceTranscriptAccount& a) { a.current = VoiceTranscriptMode::manual; });
    f.tile.tap();
    EXPECT_TRUE(f.tile.sheetOpen());
    EXPECT_EQ(f.account.asks, 0) << "a server that said yes is not asked again";
    f.tile.dismiss();
    EXPECT_FALSE(f.tile.sheetOpen());
    EXPECT_TRUE(f.account.selected.empty());

    // Each of these taps asks the server once more, taking the count from 0 to 2, and the sheet
    // opens without waiting for the answer.
    for (const std::optional<bool> available : {std::optional<bool>(false), std::optional<bool>()}) {
        f.account.set([&available](FakeVoiceTranscriptAccount& a) { a.offered = available; });
        f.tile.tap();
        EXPECT_TRUE(f.tile.sheetOpen());
        f.tile.dismiss();
    }
    EXPECT_EQ(f.account.asks, 2);
}

TEST(VoiceTranscriptPreferenceTile, PickingAModeStoresItForTheSameAccountOnly) {
    Fixture f;
    f.account.set([](FakeVoiceTranscriptAccount& a) { a.current = VoiceTranscriptMode::manual; });
    f.tile.tap();
    f.tile.pick(QStringLiteral("never"));
    f.clock.pump();
    EXPECT_FALSE(f.tile.sheetOpen());
    EXPECT_EQ(f.account.selected, (std::vector<VoiceTranscriptMode>{VoiceTranscriptMode::never}));
    EXPECT_EQ(f.tile.mode(), QStringLiteral("never"));

    // Without transcripts on the server, `automatic` cannot be picked; `manual` still can.
    f.account.set([](FakeVoiceTranscriptAccount& a) { a.offered = false; });
    f.tile.tap();
    f.tile.pick(QStringLiteral("automatic"));
    // The refused pick leaves the sheet open, so the next pick needs no new tap.
    EXPECT_TRUE(f.tile.sheetOpen());
    f.tile.pick(QStringLiteral("manual"));
    f.clock.pump();
    EXPECT_EQ(f.account.selected.back(), VoiceTranscriptMode::manual);

    // The account changed while the sheet was open: its pick is not given to the next one.
    f.tile.tap();
    // Another holder means another account behind the same object. The list of saved modes stays
    // at two, `never` and `manual`.
    f.account.set([](FakeVoiceTranscriptAccount& a) { a.holder = 2; });
    f.tile.pick(QStringLiteral("never"));
    f.clock.pump();
    EXPECT_EQ(f.account.selected.size(), 2u);
}

TEST(VoiceTranscriptPreferenceTile, AFailedSaveShowsItsNotice) {
    Fixture f;
    f.account.selectFails = true;
    f.tile.tap();
    f.tile.pick(QStringLiteral("manual"));
    f.clock.pump();
    // Comparing the whole list also proves that the notice came just once.
    EXPECT_EQ(f.notices, QStringList{QStringLiteral("Não foi possível salvar a preferência.")});
}

}  // namespace
}  // namespace trivalo::settings
