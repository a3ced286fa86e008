/*
 * Tests the sticker picker's model without any UI, with a fake favourites store and a fake clock.
 * The harness builds the picker from callbacks that read its own fields, so a test can change the
 * account's store or the route after opening and see how the picker reacts. A test opens the
 * picker, taps through choose() or create(), completes the held reads or makers, and then reads
 * the phase, the cells and the result. Pumping the clock lets the asynchronous steps between these
 * calls run.
 */
#include "chat_attachments_test_support.h"

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

using Phase = ChatStickerPickerModel::Phase;

// The picker's callbacks capture this object, so it must outlive the picker; the tests declare it
// first for that reason.
struct PickerHarness {
    async::FakeClock clock;
    std::shared_ptr<FakeStickerFavorites> store = std::make_shared<FakeStickerFavorites>();
    // Starts as the same store the picker is given. Replacing it stands for another account, and
    // null for being signed out.
    std::shared_ptr<StickerFavorites> current = store;
    bool routeCurrent = true;
    int makerOpens = 0;
    // A deque keeps references to its elements valid when more are appended at the end, so adding
    // a maker does not move one still waiting.
    std::deque<async::Completer<void>> makers;

    // Finishes the makers still waiting and pumps once, so their continuations run while the
    // members they use are still alive.
    ~PickerHarness() {
        for (auto& c : makers) if (!c.isCompleted()) c.complete();
        clock.pump();
    }

    // The first load has been pumped when this returns, so phase and cells can be read at once.
    std::unique_ptr<ChatStickerPickerModel> open() {
        ChatStickerPickerModel::Sources s;
        s.currentStore = [this] { return current; };
        s.routeIsCurrent = [this] { return routeCurrent; };
        s.openStickerMaker = [this] {
            ++makerOpens;
            makers.emplace_back();
            return awaitOf(makers.back().future());
        };
        s.assistantName = [] { return QStringLiteral("Vilo"); };
        auto picker = std::make_unique<ChatStickerPickerModel>(store, QStringLiteral("Ana"), std::move(s));
        picker->reload();
        clock.pump();
        return picker;
    }

    static std::optional<std::optional<PhotoSticker>> resultOf(const ChatStickerPickerModel& picker) {
        std::optional<std::optional<PhotoSticker>> out;
        picker.result().then([&out](const std::optional<PhotoSticker>& value) { out = value; });
        return out;
    }
};

// The two optionals tell three outcomes apart: outer empty means the sheet is still open, outer
// set with inner empty means closed without a sticker, and both set means a sticker was chosen.
// The holder is shared because the callback stays registered after this returns and may fire
// later.
std::optional<std::optional<PhotoSticker>> settled(PickerHarness& h, const ChatStickerPickerModel& picker) {
    auto out = std::make_shared<std::optional<std::optional<PhotoSticker>>>();
    picker.result().then([out](const std::optional<PhotoSticker>& value) { *out = value; });
    h.clock.pump();
    return *out;
}

TEST(ChatStickerPicker, TheSheetIs64PercentOfTheScreenAtMost360High) {
    // 500 × 0.64 = 320 stays under the limit, 800 × 0.64 = 512 is cut to 360, and 562.5 × 0.64 =
    // 360 is exactly the limit.
    const struct {
        double screen, sheet;
    } cases[] = {{500, 320}, {800, 360}, {562.5, 360}, {0, 0}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(ChatStickerPickerModel::sheetHeightFor(c.screen), c.sheet) << c.screen;
}

TEST(ChatStickerPicker, ShowsTheFavouritesNewestFirstWithTheirLabels) {
    PickerHarness h;
    const QString older = h.store->addValid(pngHead + "1");
    const QString newer = h.store->addValid(pngHead + "2");
    auto picker = h.open();
    EXPECT_EQ(picker->phase(), Phase::Ready);
    ASSERT_EQ(picker->cells().size(), 2u);
    EXPECT_EQ(picker->cells()[0].id, newer);
    EXPECT_EQ(picker->cells()[1].id, older);
    // Labels count from 1 by position, so the older sticker in cell 1 is number 2.
    EXPECT_EQ(picker->cells()[1].label, QStringLiteral("Enviar figurinha 2"));
    EXPECT_EQ(picker->hintText(), QStringLiteral("Toque para enviar para Ana."));
    EXPECT_EQ(picker->createText(), QStringLiteral("Criar com Vilo"));
}

TEST(ChatStickerPicker, ALoadFailureOffersARetryAndAnEmptyListTheMaker) {
    PickerHarness h;
    h.store->failList = true;
    auto picker = h.open();
    EXPECT_EQ(picker->phase(), Phase::Failed);
    // The same picker recovers once the store answers again. Nothing was saved, so it ends as
    // Empty and not Ready.
    h.store->failList = false;
    picker->reload();
    h.clock.pump();
    EXPECT_EQ(picker->phase(), Phase::Empty);
}

TEST(ChatStickerPicker, TwoFastTapsReadOnlyTheFirst) {
    PickerHarness h;
    const QString a = h.store->addValid(pngHead + "a");
    const QString b = h.store->addValid(pngHead + "b");
    // Keeps the first read open, so the second tap arrives while the picker is still busy with it.
    h.store->holdReads = true;
    auto picker = h.open();
    picker->choose(a);
    picker->choose(b);
    EXPECT_EQ(h.store->reads, std::vector<QString>{a});
    h.store->readWaits.back().complete();
    const auto result = settled(h, *picker);
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ((*result)->id, a);
}

TEST(ChatStickerPicker, ABrokenFavouriteKeepsTheSheetOpenWithTheError) {
    PickerHarness h;
    const QString good = h.store->addValid(pngHead + "g");
    h.store->saved.prepend(SavedSticker{QString(64, QLatin1Char('c')), QStringLiteral("/stickers/missing.png")});
    auto picker = h.open();
    picker->choose(QString(64, QLatin1Char('c')));
    h.clock.pump();
    EXPECT_EQ(picker->errorText(), QStringLiteral("Não foi possível abrir essa figurinha."));
    EXPECT_FALSE(picker->busy());
    // An empty outer optional: the error has not ended the sheet, so the next choice can still
    // give the result.
    EXPECT_FALSE(settled(h, *picker).has_value());
    picker->choose(good);
    const auto result = settled(h, *picker);
    ASSERT_TRUE(result && *result);
    EXPECT_EQ((*result)->id, good);
}

TEST(ChatStickerPicker, ClosedWhileReadingReturnsNothingAndShowsNoError) {
    PickerHarness h;
    const QString a = h.store->addValid(pngHead);
    h.store->holdReads = true;
    auto picker = h.open();
    picker->choose(a);
    // The close settles the result with no sticker. The read that completes afterwards must
    // neither replace that nor raise an error.
    picker->close();
    h.store->readWaits.back().complete();
    const auto result = settled(h, *picker);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(picker->errorText(), QString());
}

TEST(ChatStickerPicker, AnotherAccountsStoreOrAnotherRouteIgnoresTaps) {
    // Each change happens after a normal load. The last case keeps the phase Ready and still
    // expects taps to be ignored, so the phase alone does not decide whether a tap counts.
    const struct {
        const char* name;
        std::function<void(PickerHarness&)> change;
        Phase phase;
    } cases[] = {
        {"another account", [](PickerHarness& h) { h.current = std::make_shared<FakeStickerFavorites>(); },
         Phase::AccountChanged},
        {"signed out", [](PickerHarness& h) { h.current = nullptr; }, Phase::AccountChanged},
        {"a page on top", [](PickerHarness& h) { h.routeCurrent = false; }, Phase::Ready},
    };
    for (const auto& c : cases) {
        PickerHarness h;
        const QString a = h.store->addValid(pngHead);
        auto picker = h.open();
        c.change(h);
        picker->refresh();
        EXPECT_EQ(picker->phase(), c.phase) << c.name;
        picker->choose(a);
        picker->create();
        h.clock.pump();
        EXPECT_TRUE(h.store->reads.empty()) << c.name;
        EXPECT_EQ(h.makerOpens, 0) << c.name;
        EXPECT_FALSE(settled(h, *picker).has_value()) << c.name;
    }
}

TEST(ChatStickerPicker, ANewStickerFromTheMakerAppearsInTheGrid) {
    PickerHarness h;
    auto picker = h.open();
    EXPECT_EQ(picker->phase(), Phase::Empty);
    picker->create();
    EXPECT_TRUE(picker->busy());
    // The second call comes while the first maker is open and must not open another.
    picker->create();
    EXPECT_EQ(h.makerOpens, 1);
    // The maker's future carries no value, so the picker can find the new sticker only by reading
    // the store again after it completes. The sticker therefore has to be saved before that.
    const QString made = h.store->addValid(pngHead + "new");
    h.makers.back().complete();
    h.clock.pump();
    EXPECT_FALSE(picker->busy());
    ASSERT_EQ(picker->cells().size(), 1u);
    EXPECT_EQ(picker->cells()[0].id, made);
}

}  // namespace
}  // namespace trivalo::conversations::testing
