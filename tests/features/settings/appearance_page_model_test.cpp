/*
 * Checks the appearance page's model without a view, then the miniature chat painted for the theme
 * cards. The page tests that need state build a fixture whose harness supplies the provider
 * container, the messenger, the stored preferences and a clock moved by hand. A test makes a
 * choice through the page, pumps the clock so the pending work can finish, then compares what the
 * page reports with what the providers and the store hold. Some tests act before the pump on
 * purpose, to destroy the page or start a second choice while the first may still be running. The
 * miniature is tested apart, by painting it into an image and reading single pixels.
 */
#include "features/settings/presentation/appearance_page_model.h"
#include "features/settings/presentation/appearance_sample_chat.h"
#include "features/settings/presentation/chat_wallpaper_gallery_model.h"
#include "features/settings/presentation/chat_wallpaper_gallery_sources.h"

#include "appearance_test_support.h"
#include "core/navigation/navigator.h"
#include "core/theme/trivalo_theme.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace trivalo::settings::testing {
namespace {

using theme::TrivaloThemePreference;
using theme::TrivaloUiLayout;

// The list arrives as its untyped base, so the cast is unchecked: Item must be the type the list
// was built with. An id that is not in the list gives null.
template <class Item>
const Item* find(const models::IdListModel* list, const QString& id) {
    const auto* typed = static_cast<const models::IdListModelOf<Item>*>(list);
    for (const Item& item : typed->items()) {
        if (item.id == id) return &item;
    }
    return nullptr;
}

// The harness is the base class, so its container and messenger exist before the page is made and
// outlive it. A test can therefore reset or replace the page at any point.
struct PageFixture : AppearanceHarness {
    std::unique_ptr<AppearancePageModel> page =
        std::make_unique<AppearancePageModel>(*container, QPointer<navigation::Messenger>(&messenger), false);

    // The row is looked up again on each call, so a check made after a choice reads the current
    // row. The id must be in the list, because the result is dereferenced at once.
    const ThemeCardItem& card(const char* id) const { return *find<ThemeCardItem>(page->themeCards(), id); }
    const AccentChoiceItem& accent(const char* id) const { return *find<AccentChoiceItem>(page->accents(), id); }
};

TEST(AppearancePageModelTest, ThemeCardsWrapByTheScaledTextSize) {
    struct Case {
        double width;
        double textScale;
        int columns;
    } cases[] = {
        {300, 1.0, 3},       // (300 + 8) / (14 × 5.6 + 16) = 3.26
        {250, 1.0, 2},
        {300, 20.0 / 14, 2},  // 14 scaled to 20
        {40, 1.0, 1},        // never fewer than one
        {2000, 1.0, 3},      // never more than three
        {1100, 1.3, 3},
    };
    // The quotient is rounded down, then held between 1 and 3. A width of 250 gives 258 / 94.4 =
    // 2.73, so 2. With 14 scaled to 20 the divisor is 20 × 5.6 + 16 = 128, and 308 / 128 = 2.41
    // gives 2 as well. A width of 40 gives 0.51, which would be no column at all without the lower
    // bound.
    for (const Case& c : cases) {
        EXPECT_EQ(AppearancePageModel::themeCardColumns(c.width, c.textScale), c.columns)
            << c.width << " at " << c.textScale;
    }
}

// Neon changes what the cards show, not the preference underneath. The test starts from light so
// that the dark card can only be selected because of the layout.
TEST(AppearancePageModelTest, NeonSelectsTheDarkCardDisablesAllAndSaysWhy) {
    PageFixture f;
    f.chooseTheme(TrivaloThemePreference::light);
    EXPECT_TRUE(f.card("light").selected);
    EXPECT_TRUE(f.card("light").enabled && f.card("dark").enabled && f.card("system").enabled);
    EXPECT_EQ(f.page->themeNote(), QString());

    f.chooseLayout(TrivaloUiLayout::neon);
    EXPECT_TRUE(f.page->neonActive());
    for (const char* id : {"light", "dark", "system"}) {
        EXPECT_EQ(f.card(id).selected, QString::fromLatin1(id) == u"dark") << id;
        EXPECT_FALSE(f.card(id).enabled) << id;
    }
    EXPECT_EQ(f.page->themeNote(), QStringLiteral("A paleta Neon usa fundo escuro."));
    // A tap on a disabled card changes nothing.
    f.page->chooseTheme(QStringLiteral("system"));
    f.clock.pump();
    // The preference is still light although the dark card shows as selected. That is what brings
    // the light card back once the layout choice is withdrawn below.
    EXPECT_EQ(f.container->read(theme::themeControllerProvider), TrivaloThemePreference::light);

    f.chooseLayout(std::nullopt);
    EXPECT_TRUE(f.card("light").selected);
    // The same call that was ignored under neon must work again here, which shows that the cards
    // were only disabled while neon was active.
    f.page->chooseTheme(QStringLiteral("dark"));
    f.clock.pump();
    EXPECT_EQ(f.container->read(theme::themeControllerProvider), TrivaloThemePreference::dark);
    EXPECT_TRUE(f.card("dark").selected);
    EXPECT_EQ(f.card("dark").accessibleName, QStringLiteral("Tema Escuro"));
}

TEST(AppearancePageModelTest, AutomaticAccentTakesThePrimaryOfTheBrightnessShown) {
    struct Case {
        TrivaloUiLayout layout;
        TrivaloThemePreference preference;
        bool dark;
    } cases[] = {
        {TrivaloUiLayout::graphiteCopper, TrivaloThemePreference::light, false},
        {TrivaloUiLayout::graphiteCopper, TrivaloThemePreference::dark, true},
        {TrivaloUiLayout::solarYellow, TrivaloThemePreference::system, false},  // the platform is light here
        {TrivaloUiLayout::neon, TrivaloThemePreference::light, true},          // neon shows dark whatever
    };
    for (const Case& c : cases) {
        // A fresh fixture for each case keeps the layout and theme chosen in one case from leaking
        // into the next.
        PageFixture f;
        f.chooseLayout(c.layout);
        f.chooseTheme(c.preference);
        const theme::TrivaloThemeData scheme =
            c.dark ? theme::TrivaloTheme::darkFor(c.layout) : theme::TrivaloTheme::lightFor(c.layout);
        // The expected scheme is built without an accent, so its primary is the layout's own
        // colour. For neon the preference is light but the dark scheme is expected: the brightness
        // shown decides, not the one chosen.
        EXPECT_EQ(f.accent("automatic").color, QColor::fromRgba(scheme.colorScheme.primary)) << toWire(c.layout).toStdString();
        // The other discs take their seed for the same brightness.
        EXPECT_EQ(f.accent("rose").color, QColor::fromRgba(*theme::accentSeed(theme::AppearanceAccent::rose, c.dark)));
        EXPECT_EQ(f.accent("automatic").label, QStringLiteral("Cor padrão do tema"));
    }
}

TEST(AppearancePageModelTest, AnAccentShowsAsChosenOnlyOnceStored) {
    PageFixture f;
    EXPECT_TRUE(f.accent("automatic").selected);
    f.page->chooseAccent(QStringLiteral("sky"));
    f.clock.pump();
    EXPECT_TRUE(f.accent("sky").selected);
    EXPECT_FALSE(f.accent("automatic").selected);
    EXPECT_EQ(f.page->accent(), QStringLiteral("sky"));
    EXPECT_TRUE(f.storedAppearance()->contains(QStringLiteral("\"accent\":\"sky\"")));
    // The check reads on its disc: black on the light sky seed, white on the dark blue one.
    f.chooseTheme(TrivaloThemePreference::light);
    // The brightness of the theme and that of the disc run opposite ways: the light theme uses the
    // darker seed and needs a white check, the dark theme the lighter seed and a black one.
    EXPECT_EQ(f.accent("sky").checkColor, QColor(Qt::white));
    f.chooseTheme(TrivaloThemePreference::dark);
    EXPECT_EQ(f.accent("sky").checkColor, QColor(Qt::black));
}

TEST(AppearancePageModelTest, ARefusedWriteSaysSoAndKeepsThePreviousChoice) {
    PageFixture f;
    f.preferences->failAllWrites(true);
    // Each of the three kinds of choice goes through its own call, and all must fail alike. Size
    // and font need their sheet open first, since a choice without an open sheet is dropped and
    // would never reach the failing write.
    for (const auto& choose : std::vector<std::function<void(AppearancePageModel&)>>{
             [](AppearancePageModel& page) { page.chooseAccent(QStringLiteral("rose")); },
             [](AppearancePageModel& page) {
                 page.openSizeSheet();
                 page.chooseSize(QStringLiteral("large"));
             },
             [](AppearancePageModel& page) {
                 page.openFontSheet();
                 page.chooseFont(QStringLiteral("lexend"));
             },
         }) {
        // Clearing first makes sure the message checked below comes from this choice and not from
        // the one before.
        f.messenger.clearAll();
        choose(*f.page);
        f.clock.pump();
        EXPECT_EQ(f.messenger.text(), QStringLiteral("Não foi possível salvar a aparência. Tente novamente."));
        EXPECT_EQ(f.container->read(theme::effectiveAppearanceProvider), theme::AppearancePreferences{});
    }
    EXPECT_EQ(f.page->sizeLabel(), QStringLiteral("Padrão"));
    EXPECT_EQ(f.page->fontFamily(), QStringLiteral("Roboto"));
    EXPECT_EQ(f.storedAppearance(), std::nullopt);

    // Nothing is said once the page has gone.
    f.messenger.clearAll();
    f.page->chooseAccent(QStringLiteral("amber"));
    // The page is destroyed before the pump, while the refused write may still be waiting to
    // report. Pumping first would let the page show its message and miss the case.
    f.page.reset();
    f.clock.pump();
    EXPECT_FALSE(f.messenger.visible());
}

TEST(AppearancePageModelTest, AFontChosenAfterTheAccountChangedIsDropped) {
    PageFixture f;
    f.page->openFontSheet();
    EXPECT_TRUE(f.page->fontSheetOpen());
    // The account changes between opening the sheet and choosing. The choice was meant for u1 but
    // would now land on u2, so neither account may end up with a stored font.
    f.signIn(QStringLiteral("u2"));
    f.page->chooseFont(QStringLiteral("nunito"));
    f.clock.pump();
    EXPECT_FALSE(f.page->fontSheetOpen());
    EXPECT_EQ(f.storedAppearance(QStringLiteral("u1")), std::nullopt);
    EXPECT_EQ(f.storedAppearance(QStringLiteral("u2")), std::nullopt);
    EXPECT_EQ(f.page->fontFamily(), QStringLiteral("Roboto"));

    // Dismissing the sheet stores nothing either; a choice in a fresh sheet is kept.
    f.page->openFontSheet();
    f.page->dismissFontSheet();
    f.page->chooseFont(QStringLiteral("nunito"));
    f.clock.pump();
    EXPECT_EQ(f.storedAppearance(QStringLiteral("u2")), std::nullopt);
    // This sheet is opened with u2 already signed in, so the same choice that was dropped twice
    // above is now stored, and under u2.
    f.page->openFontSheet();
    f.page->chooseFont(QStringLiteral("nunito"));
    f.clock.pump();
    EXPECT_EQ(f.page->fontFamily(), QStringLiteral("Nunito"));
    EXPECT_TRUE(f.storedAppearance(QStringLiteral("u2"))->contains(QStringLiteral("\"font\":\"nunito\"")));
    EXPECT_TRUE(find<SheetChoiceItem>(f.page->fonts(), QStringLiteral("nunito"))->selected);
}

// The view reports a sheet's close as a dismissal while the choice that closed it is still
// running; the choice must survive it.
TEST(AppearancePageModelTest, ASheetReportingItsCloseMidChoiceKeepsTheChoice) {
    PageFixture f;
    // The handler calls back into the page from inside the signal, while chooseFont is still on
    // the stack. If the dismissal cleared what the choice still needs, the font would be lost.
    QObject::connect(f.page.get(), &AppearancePageModel::fontSheetOpenChanged, f.page.get(), [&f] {
        if (!f.page->fontSheetOpen()) f.page->dismissFontSheet();
    });
    QObject::connect(f.page.get(), &AppearancePageModel::sizeSheetOpenChanged, f.page.get(), [&f] {
        if (!f.page->sizeSheetOpen()) f.page->dismissSizeSheet();
    });
    f.page->openFontSheet();
    f.page->chooseFont(QStringLiteral("spectral"));
    f.page->openSizeSheet();
    f.page->chooseSize(QStringLiteral("small"));
    // The clock is pumped only once, after both choices. The size must therefore build on the font
    // chosen just before it; starting from an older value would put the font back to its default.
    f.clock.pump();
    EXPECT_EQ(f.container->read(theme::effectiveAppearanceProvider),
              (theme::AppearancePreferences{theme::AppearanceFont::spectral, theme::AppearanceSize::small}));
}

TEST(AppearancePageModelTest, TheWallpaperPanelNeedsAHistoryOwnerAndFollowsIt) {
    PageFixture f;
    const ChatWallpaperGalleryHost host{f.container.get(), nullptr, &f.messenger};
    // The factory holds its own copy of the host, because the page calls it again later for
    // another owner. The replacement page is built before the assignment destroys the fixture's
    // first one.
    f.page = std::make_unique<AppearancePageModel>(
        *f.container, QPointer<navigation::Messenger>(&f.messenger), false,
        [host](const QString& userId) { return makeChatWallpaperGallery(host, userId, true); });
    EXPECT_TRUE(f.page->showsWallpaper());
    EXPECT_EQ(f.page->wallpaperUserId(), QStringLiteral("u1"));
    // A QPointer turns null when its object is deleted, so it can tell later whether the first
    // gallery is really gone.
    QPointer<ChatWallpaperGalleryModel> first = f.page->wallpaperGallery();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->compact());
    EXPECT_EQ(first->userId(), QStringLiteral("u1"));

    // Another owner gets a gallery of its own; the old one goes.
    f.signIn(QStringLiteral("u2"));
    ASSERT_TRUE(f.page->wallpaperGallery());
    EXPECT_EQ(f.page->wallpaperGallery()->userId(), QStringLiteral("u2"));
    // An object released with deleteLater lives until its deferred-delete event is delivered. The
    // test runs no event loop of its own, so it delivers those events here before looking at the
    // old gallery.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);

    f.signIn(std::nullopt);
    EXPECT_FALSE(f.page->showsWallpaper());
    EXPECT_EQ(f.page->wallpaperGallery(), nullptr);
    // Without an owner nothing is stored and nothing changes.
    f.page->chooseAccent(QStringLiteral("violet"));
    f.clock.pump();
    EXPECT_TRUE(f.accent("automatic").selected);
    // The filter matches the prefix for whichever user follows it, so this also rules out a value
    // stored under u1, u2 or an empty id.
    EXPECT_TRUE(f.preferences->keys().filter(QStringLiteral("appearance-v1:")).isEmpty());
}

// The colour at a pixel of a miniature painted into a w × h image.
QColor miniaturePixel(TrivaloThemePreference preference, QPoint at) {
    // The image starts transparent, so a spot the miniature leaves unpainted cannot pass for a
    // surface colour.
    QImage image(225, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintSampleChat(painter, QRectF(0, 0, 225, 100), {preference, TrivaloUiLayout::midnightEmerald});
    painter.end();
    return image.pixelColor(at);
}

TEST(AppearanceSampleChatTest, TheSystemCardIsLightLeftAndDarkRightOfASlantedEdge) {
    const QColor light = QColor::fromRgba(theme::TrivaloTheme::lightFor(TrivaloUiLayout::midnightEmerald).colorScheme.surface);
    const QColor dark = QColor::fromRgba(theme::TrivaloTheme::darkFor(TrivaloUiLayout::midnightEmerald).colorScheme.surface);
    // If both surfaces were equal, the pixel checks below would pass whichever side was painted.
    ASSERT_NE(light, dark);
    struct Case {
        TrivaloThemePreference preference;
        QPoint at;
        QColor expected;
    } cases[] = {
        {TrivaloThemePreference::light, {220, 50}, light},
        {TrivaloThemePreference::dark, {4, 50}, dark},
        {TrivaloThemePreference::system, {4, 50}, light},
        {TrivaloThemePreference::system, {220, 50}, dark},
        // The edge runs from (0.66 w, 0) down to (0.34 w, h): the middle column is light at the
        // top and dark at the bottom.
        {TrivaloThemePreference::system, {112, 2}, light},
        {TrivaloThemePreference::system, {112, 97}, dark},
    };
    // With w = 225 and h = 100 the edge runs from x = 148.5 at the top to x = 76.5 at the bottom.
    // At y = 2 it lies near 147, right of column 112, so that pixel is light; at y = 97 it lies
    // near 79, left of it, so that one is dark. The single-theme cards are read on the side where
    // the system card shows the opposite colour.
    for (const Case& c : cases) {
        EXPECT_EQ(miniaturePixel(c.preference, c.at), c.expected) << c.at.x() << "," << c.at.y();
    }
}

}  // namespace
}  // namespace trivalo::settings::testing
