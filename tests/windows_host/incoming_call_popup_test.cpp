/*
 * Checks the logic of the incoming-call popup without a real window or image decoder. Tables cover
 * its static calculations: window placement, control layout, avatar checks and colour blending.
 * The other tests go through a fixture whose fake surface records what the popup tells it and
 * raises the events a person or the system would. A typical path is show(), update() with the
 * caller, a click, and takeDecision(), which returns the answer once. The notice language and the
 * system language probe are shared state that the fixture sets before each test and restores after
 * it.
 */
#include "notices/incoming_call_popup.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace trivalo::host::notices {
namespace {

// The popup's window as the logic drives it: what it was told last, and the events a person or
// the system would raise.
class FakeSurface final : public PopupSurface {
public:
    // Switches a test sets before acting; the popup reads them through the overrides below. The
    // defaults describe a working window on a 1920 × 1040 work area at base DPI.
    bool owner = true;
    bool createFails = false;
    bool postFails = false;
    bool visible = true;
    bool contrast = false;
    uint32_t windowColour = 0xFFFFFF;
    PopupScreen display{{0, 0, 1920, 1040}, kBaseDpi};

    int creates = 0;
    int closes = 0;
    int posts = 0;
    // True from a successful create() until close(), so a test can tell a closed window from one
    // whose last texts merely remain recorded.
    bool open = false;
    WindowRect createdAt;
    PopupTexts texts;
    std::optional<AvatarBitmap> avatar;
    bool shownContrast = false;
    WindowRect window;
    int fontDpi = 0;
    PopupLayout layout;
    // The sink given to create(), cleared by close(). A test that needs a late event must keep its
    // own copy of the pointer.
    PopupEvents* events = nullptr;

    bool ownerAlive() override { return owner; }
    PopupScreen screen() override { return display; }
    bool highContrast() override { return contrast; }
    uint32_t systemWindowColour() override { return windowColour; }
    bool create(const WindowRect& at, const PopupTexts& initial, PopupEvents& sink) override {
        // Counted before the failure check, so refused attempts count as well. A count of zero
        // then proves the popup never tried.
        ++creates;
        if (createFails) return false;
        open = true;
        createdAt = at;
        texts = initial;
        // A new window starts without a picture. Without this, one left from the previous window
        // could let a test pass wrongly.
        avatar.reset();
        events = &sink;
        return true;
    }
    void setTexts(const PopupTexts& next) override { texts = next; }
    void setAvatar(const std::optional<AvatarBitmap>& next) override { avatar = next; }
    void setHighContrast(bool on) override { shownContrast = on; }
    void place(const WindowRect& rect, int dpi) override {
        window = rect;
        fontDpi = dpi;
    }
    void arrange(const PopupLayout& next) override { layout = next; }
    bool showInactive() override { return visible; }
    void close() override {
        ++closes;
        open = false;
        events = nullptr;
    }
    bool postDecision() override {
        // Counts attempts, failed ones included. The result tells the popup whether its owner was
        // notified, which decides if the popup may close.
        ++posts;
        return !postFails;
    }

    void click(bool accept) {
        // A fatal assertion returns from this function only, so the calling test carries on after
        // it. Such assertions also need a function returning void.
        ASSERT_NE(events, nullptr) << "no window to click";
        events->buttonClicked(accept);
    }
};

// Hands back one prepared frame whatever the bytes, and counts how often it was asked.
class FakeDecoder final : public AvatarDecoder {
public:
    // Empty by default, which stands for bytes that cannot be decoded.
    std::optional<DecodedImage> frame;
    int calls = 0;

    std::optional<DecodedImage> decodeFirstFrame(const std::vector<uint8_t>&) override {
        // Lets a test tell a picture refused before decoding from one refused after it.
        ++calls;
        return frame;
    }
};

// No PNG is encoded: the image just carries the PNG flag and width × height copies of one
// four-byte pixel. A 2 × 2 image therefore has 16 bytes.
DecodedImage solidPng(int width, int height, std::array<uint8_t, 4> bgra = {10, 20, 30, 255}) {
    DecodedImage image{true, width, height, {}};
    for (int i = 0; i < width * height; ++i) image.bgra.insert(image.bgra.end(), bgra.begin(), bgra.end());
    return image;
}

// At namespace scope so that the probe lambda can read it without a capture. TearDown does not
// reset it, so a test that changes it must put it back.
bool systemIsPortuguese = false;

class IncomingCallPopupTest : public testing::Test {
protected:
    void SetUp() override {
        auto ownedSurface = std::make_unique<FakeSurface>();
        auto ownedDecoder = std::make_unique<FakeDecoder>();
        // The raw pointers are taken before the move, since the popup owns both fakes from then
        // on. They are valid as long as the popup is.
        surface = ownedSurface.get();
        decoder = ownedDecoder.get();
        decoder->frame = solidPng(48, 48);
        popup = std::make_unique<IncomingCallPopup>(std::move(ownedSurface), std::move(ownedDecoder));
        // Fixes the language so that the expected texts do not depend on the machine running the
        // tests.
        noticeLanguage = int(NoticeLanguage::English);
        setSystemLanguageProbe([] { return systemIsPortuguese; });
    }
    void TearDown() override {
        noticeLanguage = int(NoticeLanguage::System);
        setSystemLanguageProbe(nullptr);
    }

    FakeSurface* surface = nullptr;
    FakeDecoder* decoder = nullptr;
    std::unique_ptr<IncomingCallPopup> popup;
    NoticeConfig config;
};

TEST(IncomingCallPopupPlacement, SitsTwelveDipFromTheTopRightCornerWithinBounds) {
    struct Case {
        const char* what;
        WindowRect workArea;
        int dpi;
        WindowRect expected;
    };
    // The x position is the work area's right edge minus margin and width: 1920 - 12 - 348 = 1560.
    // At DPI 120 the height 174 × 1.25 = 217.5 is cut to 217. A work area 300 wide leaves 300 - 2
    // × 12 = 276 for the window, and one 20 wide would leave -4, so the size stops at 1.
    const Case cases[] = {
        {"full size", {0, 0, 1920, 1040}, 96, {1560, 12, 348, 174}},
        {"DPI 144 scales margin and size", {0, 0, 1920, 1040}, 144, {1380, 18, 522, 261}},
        {"work area below a top panel", {0, 32, 1280, 768}, 96, {920, 44, 348, 174}},
        {"monitor left of the primary, DPI 120", {-1280, 0, 1280, 1024}, 120, {-450, 15, 435, 217}},
        {"narrow work area shrinks the width", {100, 50, 300, 180}, 96, {112, 62, 276, 156}},
        {"tiny work area keeps one pixel", {0, 0, 20, 20}, 96, {7, 12, 1, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IncomingCallPopup::placement(c.workArea, c.dpi), c.expected) << c.what;
    }
}

TEST(IncomingCallPopupLayout, PlacesEveryControl) {
    struct Case {
        const char* what;
        int width, height, dpi;
        bool hasCallerName;
        PopupLayout expected;
    };
    // Both buttons share the width left after two margins of 16 and a gap of 8: (348 - 40) / 2 =
    // 154. At width 349 the spare pixel goes to the second button. Buttons are measured from the
    // bottom, 174 - 15 - 38 = 121. At DPI 144 each length is scaled and cut separately, so the
    // button top is 261 - 22 - 57 = 182, not 121 × 1.5 cut to 181.
    const Case cases[] = {
        {"full size without caller", 348, 174, 96, false,
         {{41, 10, 291, 24}, {78, 51, 254, 29}, {78, 70, 254, 22}, {16, 121, 154, 38}, {178, 121, 154, 38}}},
        {"a caller's name moves the name up", 348, 174, 96, true,
         {{41, 10, 291, 24}, {78, 41, 254, 29}, {78, 70, 254, 22}, {16, 121, 154, 38}, {178, 121, 154, 38}}},
        {"odd button room goes to Decline", 349, 174, 96, false,
         {{41, 10, 292, 24}, {78, 51, 255, 29}, {78, 70, 255, 22}, {16, 121, 154, 38}, {178, 121, 155, 38}}},
        {"DPI 144 scales each length by itself", 522, 261, 144, true,
         {{61, 15, 437, 36}, {117, 61, 381, 43}, {117, 105, 381, 33}, {24, 182, 231, 57}, {267, 182, 231, 57}}},
        {"300-DIP work area", 276, 174, 96, false,
         {{41, 10, 219, 24}, {78, 51, 182, 29}, {78, 70, 182, 22}, {16, 121, 118, 38}, {142, 121, 118, 38}}},
        {"one pixel: nothing negative", 1, 1, 96, true,
         {{41, 10, 0, 24}, {78, 41, 0, 29}, {78, 70, 0, 22}, {16, 0, 0, 38}, {24, 0, 0, 38}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IncomingCallPopup::layout(c.width, c.height, c.dpi, c.hasCallerName), c.expected) << c.what;
    }
}

// Whatever the work area, the window the placement gives lays out without a negative length.
TEST(IncomingCallPopupLayout, NeverNegativeOnAnyWorkArea) {
    for (const int dpi : {96, 144, 192}) {
        // Starts at an empty work area and goes past 372, the width at which a full-size window
        // with both margins fits at DPI 96. At the two higher DPIs the window is still shrunk at
        // the end of the range.
        for (int side = 0; side <= 420; side += 7) {
            const WindowRect window = IncomingCallPopup::placement({0, 0, side, side / 2}, dpi);
            ASSERT_GE(window.width, 1);
            ASSERT_GE(window.height, 1);
            const PopupLayout layout = IncomingCallPopup::layout(window.width, window.height, dpi, true);
            for (const WindowRect& r : {layout.header, layout.name, layout.detail, layout.accept, layout.decline}) {
                ASSERT_GE(r.width, 0) << "side " << side << " dpi " << dpi;
                // The vertical position needs its own check because the buttons are placed upwards
                // from the bottom edge, which a low window would push above zero.
                ASSERT_GE(r.y, 0) << "side " << side << " dpi " << dpi;
            }
        }
    }
}

TEST_F(IncomingCallPopupTest, ShowMakesOneInactiveWindowAtTheCorner) {
    config.appName = u"Trivalo Beta";
    ASSERT_TRUE(popup->show(7, config));
    EXPECT_EQ(popup->popupId(), 7u);
    // The window is first created as one pixel in the top right corner of the work area, 1920 - 1
    // = 1919, and gets its real size from the place() call that follows.
    EXPECT_EQ(surface->createdAt, (WindowRect{1919, 0, 1, 1}));
    EXPECT_EQ(surface->window, (WindowRect{1560, 12, 348, 174}));
    EXPECT_EQ(surface->layout, IncomingCallPopup::layout(348, 174, 96, false));
    // With no caller known, the default text takes the name line and the detail line stays empty.
    const PopupTexts expected{u"Trivalo Beta", u"Trivalo Beta", u"Incoming call", u"", u"Accept", u"Decline"};
    EXPECT_EQ(surface->texts, expected);

    // An empty app name leaves the header empty but still titles the window.
    popup->close();
    config.appName.clear();
    ASSERT_TRUE(popup->show(8, config));
    EXPECT_EQ(surface->texts.title, u"Incoming call");
    EXPECT_EQ(surface->texts.header, u"");
}

TEST_F(IncomingCallPopupTest, ShowRefusals) {
    // Zero is what popupId() returns when no popup is open, so it cannot name a notice.
    EXPECT_FALSE(popup->show(0, config)) << "id 0";
    surface->owner = false;
    EXPECT_FALSE(popup->show(3, config)) << "owner gone";
    // Zero attempts shows that the owner is checked before any window is made.
    EXPECT_EQ(surface->creates, 0);

    surface->owner = true;
    surface->createFails = true;
    EXPECT_FALSE(popup->show(3, config)) << "window cannot be made";
    EXPECT_EQ(popup->popupId(), 0u);
    // Uses the id whose show() just failed, to prove that the failed attempt did not leave it as
    // the current one.
    popup->update(3, {u"Ana", u"Voice call", {}});
    EXPECT_TRUE(surface->texts.name.empty()) << "an update reaches no window that was never made";

    surface->createFails = false;
    // A failure leaves nothing behind that would block a later attempt with the same id.
    EXPECT_TRUE(popup->show(3, config));
    EXPECT_EQ(popup->popupId(), 3u);
}

TEST_F(IncomingCallPopupTest, SameIdTwiceKeepsTheWindowAndItsCaller) {
    ASSERT_TRUE(popup->show(5, config));
    popup->update(5, {u"Ana Souza", u"Video call", {1, 2, 3}});
    ASSERT_TRUE(popup->show(5, config));
    EXPECT_EQ(surface->creates, 1);
    EXPECT_EQ(surface->closes, 0);
    EXPECT_EQ(surface->texts.name, u"Ana Souza");
    EXPECT_TRUE(surface->avatar.has_value());
    // The name line at 41 instead of 51 shows that the layout for a known caller was kept too.
    EXPECT_EQ(surface->layout.name.y, 41);
}

TEST_F(IncomingCallPopupTest, AnotherIdReplacesTheWindowAndDropsAPendingDecision) {
    ASSERT_TRUE(popup->show(5, config));
    // The click posts its decision and closes the window, but nobody takes it, so it is still
    // pending when the next call arrives.
    surface->click(true);
    ASSERT_TRUE(popup->show(6, config));
    EXPECT_FALSE(popup->takeDecision().present) << "a decision for the old call must not answer the new one";

    popup->update(6, {u"Bruno", u"", {}});
    ASSERT_TRUE(popup->show(9, config));
    // One window each for 5, 6 and 9; a different id never reuses the open window.
    EXPECT_EQ(surface->creates, 3);
    EXPECT_EQ(surface->texts.name, u"Incoming call") << "the new window starts without the old caller";
    EXPECT_EQ(surface->layout.name.y, 51);
    EXPECT_EQ(popup->popupId(), 9u);
}

TEST_F(IncomingCallPopupTest, OneDecisionPerClick) {
    ASSERT_TRUE(popup->show(11, config));
    // Copied because the surface clears its own pointer on close. The sink still exists, so clicks
    // can arrive after the window has gone.
    PopupEvents* window = surface->events;
    window->buttonClicked(true);
    window->buttonClicked(true);  // a second click of the same burst, before the window went
    EXPECT_EQ(surface->posts, 1);
    EXPECT_FALSE(surface->open) << "a posted decision closes the popup";
    EXPECT_EQ(popup->popupId(), 0u);

    const PopupDecision taken = popup->takeDecision();
    EXPECT_TRUE(taken.present);
    // The decision carries its own notice id, since popupId() is already back to 0 by now.
    EXPECT_EQ(taken.noticeId, 11u);
    EXPECT_TRUE(taken.accepted);
    EXPECT_FALSE(popup->takeDecision().present) << "taking clears it";

    window->buttonClicked(false);  // late click on the gone window
    EXPECT_EQ(surface->posts, 1);
    EXPECT_FALSE(popup->takeDecision().present);
}

TEST_F(IncomingCallPopupTest, FailedPostKeepsThePopupOpenForAnotherClick) {
    ASSERT_TRUE(popup->show(12, config));
    surface->postFails = true;
    surface->click(false);
    EXPECT_TRUE(surface->open);
    EXPECT_EQ(popup->popupId(), 12u);
    // A decision whose post failed is dropped, not kept pending, so the later click starts afresh
    // and may even choose differently.
    EXPECT_FALSE(popup->takeDecision().present) << "nobody was told of it";

    surface->postFails = false;
    surface->click(false);
    const PopupDecision taken = popup->takeDecision();
    EXPECT_TRUE(taken.present);
    EXPECT_FALSE(taken.accepted);
    EXPECT_EQ(taken.noticeId, 12u);
}

TEST_F(IncomingCallPopupTest, EscapeAndCloseRequestCloseWithoutDecision) {
    ASSERT_TRUE(popup->show(13, config));
    // Closes the popup as a click would, but posts nothing, so the call is left unanswered.
    surface->events->dismissed();
    EXPECT_FALSE(surface->open);
    EXPECT_EQ(popup->popupId(), 0u);
    EXPECT_EQ(surface->posts, 0);
    EXPECT_FALSE(popup->takeDecision().present);
}

TEST_F(IncomingCallPopupTest, ForgetOnlyTheDecisionOfThatNotice) {
    ASSERT_TRUE(popup->show(14, config));
    surface->click(true);
    popup->close();  // the notice ending closes the window; the decision stays for the owner
    // An id that does not match must leave the pending decision for 14 alone. Closing does not
    // drop it either, unlike showing another id.
    popup->forgetDecision(15);
    EXPECT_TRUE(popup->takeDecision().present);

    ASSERT_TRUE(popup->show(16, config));
    surface->click(false);
    popup->forgetDecision(16);
    EXPECT_FALSE(popup->takeDecision().present);
}

TEST_F(IncomingCallPopupTest, UpdateFillsInTheCaller) {
    struct Case {
        const char* what;
        CallerInfo info;
        std::u16string name;
        std::u16string detail;
        bool avatar;
        int nameTop;
    };
    // The name line falls back in steps: caller name, then call kind, then the default text. When
    // the kind moves up to the name line the detail line is left empty, so it is not shown twice.
    // The name line sits at 41 only when there is a real caller name.
    const Case cases[] = {
        {"name, kind, picture", {u"Ana", u"Video call", {1}}, u"Ana", u"Video call", true, 41},
        {"name without kind", {u"Ana", u"", {}}, u"Ana", u"Incoming call", false, 41},
        {"no name: the kind is the name line", {u"", u"Voice call", {1}}, u"Voice call", u"", false, 51},
        {"nothing: the default name line", {u"", u"", {}}, u"Incoming call", u"", false, 51},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(popup->show(20, config));
        // Fills in a full caller first, so that any text or picture the next update fails to clear
        // shows up as an error.
        popup->update(20, {u"Previous", u"Voice call", {1}});
        popup->update(20, c.info);
        EXPECT_EQ(surface->texts.name, c.name) << c.what;
        EXPECT_EQ(surface->texts.detail, c.detail) << c.what;
        EXPECT_EQ(surface->avatar.has_value(), c.avatar) << c.what;
        EXPECT_EQ(surface->layout.name.y, c.nameTop) << c.what;
        // Needed because showing the same id again would keep the open window, and each case
        // should start from a new one.
        popup->close();
    }
}

TEST_F(IncomingCallPopupTest, UpdateForAnotherNoticeIsIgnored) {
    ASSERT_TRUE(popup->show(21, config));
    popup->update(22, {u"Someone else", u"Voice call", {1}});
    EXPECT_EQ(surface->texts.name, u"Incoming call");
    EXPECT_FALSE(surface->avatar.has_value());
}

TEST_F(IncomingCallPopupTest, TextsFollowTheNoticeLanguage) {
    struct Case {
        NoticeLanguage language;
        bool systemPortuguese;
        std::u16string name, accept, decline;
    };
    // The probe matters only for the System setting. An explicit language wins even when the
    // system says the opposite, as the last two rows show.
    const Case cases[] = {
        {NoticeLanguage::System, true, u"Chamada recebida", u"Aceitar", u"Recusar"},
        {NoticeLanguage::System, false, u"Incoming call", u"Accept", u"Decline"},
        {NoticeLanguage::English, true, u"Incoming call", u"Accept", u"Decline"},
        {NoticeLanguage::Portuguese, false, u"Chamada recebida", u"Aceitar", u"Recusar"},
    };
    for (const Case& c : cases) {
        noticeLanguage = int(c.language);
        systemIsPortuguese = c.systemPortuguese;
        ASSERT_TRUE(popup->show(30, config));
        EXPECT_EQ(surface->texts.name, c.name) << int(c.language) << c.systemPortuguese;
        EXPECT_EQ(surface->texts.accept, c.accept);
        EXPECT_EQ(surface->texts.decline, c.decline);
        // An empty update picks the default text again, so this checks a second place where the
        // language is applied.
        popup->update(30, {u"", u"", {}});
        EXPECT_EQ(surface->texts.name, c.name) << "the default name line of an update";
        // The next round uses the same id, and an open window would keep its texts in the previous
        // language.
        popup->close();
    }
    systemIsPortuguese = false;
}

TEST_F(IncomingCallPopupTest, DpiAndDisplayChangesPlaceTheWindowAgain) {
    ASSERT_TRUE(popup->show(40, config));
    popup->update(40, {u"Ana", u"", {}});
    // The fake screen still reports the base DPI, so the new size can only come from the value the
    // event carries.
    surface->events->dpiChanged(144);
    EXPECT_EQ(surface->window, (WindowRect{1380, 18, 522, 261}));
    EXPECT_EQ(surface->fontDpi, 144);
    EXPECT_EQ(surface->layout, IncomingCallPopup::layout(522, 261, 144, true));

    surface->display = {{0, 0, 1280, 720}, 144};
    surface->contrast = true;
    // This event carries no values, so the popup must ask the surface again for both the screen
    // and the contrast setting. The new x is 1280 - 18 - 522 = 740.
    surface->events->displayChanged();
    EXPECT_TRUE(surface->shownContrast);
    EXPECT_EQ(surface->window, (WindowRect{740, 18, 522, 261}));
}

TEST_F(IncomingCallPopupTest, HighContrastBlendsThePictureOverTheWindowColour) {
    surface->contrast = true;
    // An alpha of 0 makes the pixel's own colours irrelevant, so the result shows just the
    // background that was used for blending.
    decoder->frame = solidPng(2, 2, {200, 100, 50, 0});
    ASSERT_TRUE(popup->show(41, config));
    EXPECT_TRUE(surface->shownContrast);
    popup->update(41, {u"Ana", u"", {1}});
    ASSERT_TRUE(surface->avatar.has_value());
    // Four pixels of four bytes each. The alpha byte is 0xFF as well, since the blended picture is
    // opaque.
    EXPECT_EQ(surface->avatar->bgra, std::vector<uint8_t>(16, 0xFF)) << "transparent pixels show the white window";
}

TEST(IncomingCallPopupAvatar, OnlyFitPicturesAreShown) {
    struct Case {
        const char* what;
        std::size_t bytes;
        std::optional<DecodedImage> frame;
        bool shown;
        bool decoded;
    };
    // Differs from an accepted picture in its PNG flag alone, so that flag must be the reason for
    // the refusal.
    DecodedImage jpeg = solidPng(40, 40);
    jpeg.png = false;
    DecodedImage truncated = solidPng(4, 4);
    // A 4 × 4 picture needs 64 bytes. Accepting one with 12 would mean reading past the end of its
    // pixels.
    truncated.bgra.resize(12);
    // The limits are inclusive: 65,536 bytes and 96 pixels on each side are accepted, and one more
    // of either is refused. The byte count is checked before decoding; format, size and pixel
    // count can only be checked after it.
    const Case cases[] = {
        {"48 × 48 PNG", 100, solidPng(48, 48), true, true},
        {"largest byte count", 65536, solidPng(96, 96), true, true},
        {"96 × 1", 100, solidPng(96, 1), true, true},
        {"no bytes", 0, solidPng(48, 48), false, false},
        {"65,537 bytes are not even decoded", 65537, solidPng(48, 48), false, false},
        {"97 × 97", 100, solidPng(97, 97), false, true},
        {"96 × 97", 100, solidPng(96, 97), false, true},
        {"JPEG", 100, jpeg, false, true},
        {"unreadable", 100, std::nullopt, false, true},
        {"fewer pixels than its size says", 100, truncated, false, true},
    };
    for (const Case& c : cases) {
        FakeDecoder decoder;
        decoder.frame = c.frame;
        // The content of the bytes does not matter to the fake decoder, so only their count is
        // under test here.
        const std::optional<AvatarBitmap> bitmap =
            IncomingCallPopup::decodeAvatar(std::vector<uint8_t>(c.bytes, 0x89), popup_look::background, decoder);
        EXPECT_EQ(bitmap.has_value(), c.shown) << c.what;
        EXPECT_EQ(decoder.calls > 0, c.decoded) << c.what;
    }
}

TEST(IncomingCallPopupAvatar, BlendsEachChannelOverTheBackgroundAndKeepsRowOrder) {
    struct Case {
        uint8_t background, channel, alpha, expected;
    };
    // The result is the average of background and channel weighted by alpha, rounded to the
    // nearest whole number. For the last row, (100 × 204 + 200 × 51) / 255 = 120. For the third,
    // 128 / 255 is just over one half and rounds up to 1.
    const Case cases[] = {
        {0x22, 0xFF, 0, 0x22},    // transparent: the background
        {0x22, 0x40, 255, 0x40},  // opaque: the channel
        {0, 1, 128, 1},           // rounds, where plain division would give 0
        {0, 255, 128, 128},
        {255, 0, 1, 254},
        {100, 200, 51, 120},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IncomingCallPopup::blendChannel(c.background, c.channel, c.alpha), c.expected)
            << int(c.background) << " " << int(c.channel) << " " << int(c.alpha);
    }

    // One column: an opaque red pixel on top, a transparent one under it.
    FakeDecoder decoder;
    // Pixels are stored as blue, green, red, alpha, so 0, 0, 255, 255 is opaque red.
    decoder.frame = DecodedImage{true, 1, 2, {0, 0, 255, 255, 9, 9, 9, 0}};
    const std::optional<AvatarBitmap> bitmap = IncomingCallPopup::decodeAvatar({1}, 0x171F22, decoder);
    ASSERT_TRUE(bitmap.has_value());
    EXPECT_EQ(bitmap->width, 1);
    EXPECT_EQ(bitmap->height, 2);
    // The background is written as 0xRRGGBB, so its bytes come out reversed in the bitmap: 0x22,
    // 0x1F, 0x17. The red pixel staying first proves that the rows are not flipped.
    EXPECT_EQ(bitmap->bgra, (std::vector<uint8_t>{0, 0, 255, 255, 0x22, 0x1F, 0x17, 255}));
}

}  // namespace
}  // namespace trivalo::host::notices
