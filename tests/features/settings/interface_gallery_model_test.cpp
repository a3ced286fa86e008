/*
 * Checks the models behind the interface gallery and its previews: which button a preview offers,
 * what pressing it stores, how gallery rows are labelled, and when each model is destroyed. An
 * AppearanceHarness supplies the container, preferences, clock and signed-in user. Models read the
 * choice through its container, so a change made in the harness shows up in a model that already
 * exists. A press finishes when the clock is pumped, so results are checked after that.
 */
#include "features/settings/presentation/interface_gallery_model.h"
#include "features/settings/presentation/settings_pages.h"

#include "appearance_test_support.h"
#include "core/navigation/navigator.h"
#include "support/qml_test_support.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace trivalo::settings::testing {
namespace {

using Button = InterfacePreviewModel::Button;
using theme::TrivaloThemePreference;
using theme::TrivaloUiLayout;

// Each close adds one to the caller's counter, if one is given. The counter is kept as a pointer,
// so it has to outlive the model.
std::unique_ptr<InterfacePreviewModel> preview(AppearanceHarness& h, TrivaloUiLayout layout, int* closed = nullptr) {
    return std::make_unique<InterfacePreviewModel>(*h.container, layout, false, [closed] {
        if (closed) ++*closed;
    });
}

TEST(InterfacePreviewModelTest, TheButtonFollowsTheStoredChoiceAndTheAppDefault) {
    constexpr auto none = std::optional<TrivaloUiLayout>();
    struct Case {
        std::optional<TrivaloUiLayout> stored;
        TrivaloUiLayout previewed;
        // With no stored choice, the default needs no button. Once another layout is stored, both
        // that layout and the default offer to restore; every remaining layout offers to apply.
        Button button;
    } cases[] = {
        {none, TrivaloUiLayout::panoramaDark, Button::none},                             // the app default
        {none, TrivaloUiLayout::violetBloom, Button::apply},
        {TrivaloUiLayout::violetBloom, TrivaloUiLayout::violetBloom, Button::restore},    // the choice
        {TrivaloUiLayout::violetBloom, TrivaloUiLayout::panoramaDark, Button::restore},   // the default
        {TrivaloUiLayout::violetBloom, TrivaloUiLayout::neon, Button::apply},
        {TrivaloUiLayout::neon, TrivaloUiLayout::graphiteCopper, Button::apply},
    };
    for (const Case& c : cases) {
        // A new harness for each case keeps one stored choice from leaking into the next.
        AppearanceHarness h(TrivaloUiLayout::panoramaDark);
        h.chooseLayout(c.stored);
        EXPECT_EQ(preview(h, c.previewed)->buttonKind(), c.button)
            << (c.stored ? toWire(*c.stored).toStdString() : "none") << " / " << toWire(c.previewed).toStdString();
    }
    // Without a signed-in user there is no key, and never a button.
    AppearanceHarness signedOut;
    // The harness starts with a user, so signing out is an explicit step.
    signedOut.signIn(std::nullopt);
    EXPECT_EQ(preview(signedOut, TrivaloUiLayout::violetBloom)->buttonKind(), Button::none);
}

TEST(InterfacePreviewModelTest, ApplyingAndRestoringStoreTheChoiceAndClose) {
    AppearanceHarness h;
    int closed = 0;
    auto violet = preview(h, TrivaloUiLayout::violetBloom, &closed);
    EXPECT_EQ(violet->buttonText(), QStringLiteral("Aplicar Violeta"));
    {
        ::trivalo::testing::InterfaceLanguage english;
        // The same model gives both texts, so the label follows the current language instead of
        // being fixed at construction. The guard ends with the block, and Portuguese is back for
        // the checks below.
        EXPECT_EQ(violet->buttonText(), QStringLiteral("Apply Violet"));
    }
    violet->press();
    // Storing the choice is asynchronous; the close callback and the new layout are checked once
    // it has run.
    h.clock.pump();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(h.container->read(theme::activeUiLayoutProvider), TrivaloUiLayout::violetBloom);
    // The existing preview turns from apply to restore, because its layout is now the stored
    // choice.
    EXPECT_EQ(violet->buttonKind(), Button::restore);
    EXPECT_EQ(violet->buttonText(), QStringLiteral("Restaurar interface padrão"));

    auto panorama = preview(h, TrivaloUiLayout::panoramaDark, &closed);
    // Violet is stored and panorama is the default, so this preview restores instead of applying.
    EXPECT_EQ(panorama->buttonKind(), Button::restore);
    panorama->press();
    h.clock.pump();
    EXPECT_EQ(closed, 2);
    // Restoring clears the choice rather than storing the default by name, so the user follows the
    // app default again. The entry in the preferences is gone as well.
    EXPECT_EQ(h.container->read(theme::demoInterfacePreferenceProvider), std::nullopt);
    EXPECT_EQ(h.preferences->value(QStringLiteral("trivalo-demo-neon-v1:https://api.example/:u1")), std::nullopt);
}

TEST(InterfacePreviewModelTest, APressAfterTheAccountChangedDoesNothing) {
    AppearanceHarness h;
    int closed = 0;
    auto violet = preview(h, TrivaloUiLayout::violetBloom, &closed);
    // The preview was made for the first user, and its press must not write a choice for the
    // second.
    h.signIn(QStringLiteral("u2"));
    violet->press();
    h.clock.pump();
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(h.container->read(theme::activeUiLayoutProvider), TrivaloUiLayout::panoramaDark);
    // Looks at all keys with this prefix, so a write under either account's key would be noticed.
    EXPECT_TRUE(h.preferences->keys().filter(QStringLiteral("trivalo-demo-neon-v1:")).isEmpty());
}

TEST(InterfacePreviewModelTest, NeonIsAlwaysPreviewedDark) {
    AppearanceHarness h;
    h.chooseTheme(TrivaloThemePreference::light);
    // The light theme is chosen, yet neon is dark; solar yellow shows that other layouts do follow
    // the choice.
    EXPECT_TRUE(preview(h, TrivaloUiLayout::neon)->dark());
    EXPECT_FALSE(preview(h, TrivaloUiLayout::solarYellow)->dark());
    h.chooseTheme(TrivaloThemePreference::dark);
    EXPECT_TRUE(preview(h, TrivaloUiLayout::solarYellow)->dark());
    // The chat colour must come from the dark set, matching the mode reported above.
    EXPECT_EQ(preview(h, TrivaloUiLayout::solarYellow)->chatBackground(),
              QColor::fromRgba(theme::chatColorSet(TrivaloUiLayout::solarYellow, true).background));
}

TEST(InterfaceGalleryModelTest, MarksTheActiveLayoutAndTheAppDefaultInTheirPreviewThemes) {
    AppearanceHarness h;
    h.chooseTheme(TrivaloThemePreference::light);
    // Declared before the gallery, whose callback refers to it, so it is destroyed after the
    // gallery.
    std::vector<TrivaloUiLayout> opened;
    InterfaceGalleryModel gallery(*h.container, false, [&opened](TrivaloUiLayout layout) { opened.push_back(layout); });
    // Reads the rows anew on each call, so changes made after construction are seen. An unknown id
    // gives an empty item, which makes the text checks fail instead of crashing.
    const auto row = [&gallery](TrivaloUiLayout layout) {
        for (const InterfaceRowItem& item : gallery.rows()) {
            if (item.id == toWire(layout)) return item;
        }
        return InterfaceRowItem{};
    };
    ASSERT_EQ(gallery.rows().size(), 6u);
    EXPECT_EQ(gallery.rows().front().id, QStringLiteral("graphite_copper"));
    // Panorama is both the active layout and the default here, and the label for the active one
    // wins.
    EXPECT_EQ(row(TrivaloUiLayout::panoramaDark).subtitle, QStringLiteral("Interface atual"));
    EXPECT_TRUE(row(TrivaloUiLayout::panoramaDark).active);
    // Light swatches, except neon's.
    EXPECT_EQ(row(TrivaloUiLayout::graphiteCopper).background,
              QColor::fromRgba(theme::chatColorSet(TrivaloUiLayout::graphiteCopper, false).background));
    EXPECT_EQ(row(TrivaloUiLayout::neon).background,
              QColor::fromRgba(theme::chatColorSet(TrivaloUiLayout::neon, true).background));

    h.chooseLayout(TrivaloUiLayout::violetBloom);
    EXPECT_EQ(row(TrivaloUiLayout::violetBloom).subtitle, QStringLiteral("Interface atual"));
    EXPECT_TRUE(row(TrivaloUiLayout::violetBloom).active);
    // The default gets its own label once another layout is active; a row that is neither has no
    // subtitle.
    EXPECT_EQ(row(TrivaloUiLayout::panoramaDark).subtitle, QStringLiteral("Padrão do aplicativo"));
    EXPECT_FALSE(row(TrivaloUiLayout::panoramaDark).active);
    EXPECT_EQ(row(TrivaloUiLayout::neon).subtitle, QString());

    gallery.openPreview(QStringLiteral("solar_yellow"));
    // Ids are matched with their exact case, so this call opens nothing and the list keeps a
    // single entry.
    gallery.openPreview(QStringLiteral("Solar_Yellow"));
    EXPECT_EQ(opened, std::vector<TrivaloUiLayout>{TrivaloUiLayout::solarYellow});
}

// The pages' models live exactly as long as their routes: a preview that applies its layout
// leaves the navigator, and its model goes with it.
TEST(SettingsPagesTest, EachModelLeavesWithItsRoute) {
    AppearanceHarness h;
    navigation::Navigator navigator;
    // A home route lies at the bottom, so the gallery makes two routes and its preview three.
    navigator.push(navigation::Route(QStringLiteral("/"), QUrl(QStringLiteral("qrc:/home.qml"))));
    auto pages = std::make_unique<SettingsPages>(*h.container, navigator, h.messenger, false);
    pages->openInterfaceGallery();
    ASSERT_EQ(navigator.routes().size(), 2u);
    auto* gallery = qobject_cast<InterfaceGalleryModel*>(pages->modelOf(navigator.routes().back()));
    ASSERT_NE(gallery, nullptr);
    gallery->openPreview(QStringLiteral("graphite_copper"));
    ASSERT_EQ(navigator.routes().size(), 3u);
    // A QPointer turns null when its object is destroyed, which makes the end of the model visible
    // to the test.
    QPointer<InterfacePreviewModel> preview = qobject_cast<InterfacePreviewModel*>(pages->modelOf(navigator.routes().back()));
    ASSERT_TRUE(preview);
    preview->press();
    h.clock.pump();
    // No event loop runs here, so an object given to deleteLater would stay alive. Sending the
    // deferred deletes by hand carries them out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(preview);
    // Applying closed the preview's route and left the gallery open beneath it.
    EXPECT_EQ(navigator.routes().size(), 2u);
    EXPECT_EQ(h.container->read(theme::activeUiLayoutProvider), TrivaloUiLayout::graphiteCopper);

    QPointer<QObject> galleryAlive = gallery;
    // Closing by model removes its route, which leaves the home route alone in the navigator.
    pages->close(gallery);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(galleryAlive);
    EXPECT_EQ(navigator.routes().size(), 1u);

    // Whatever is still open goes with the pages.
    pages->openAppearance();
    QPointer<QObject> appearance = pages->modelOf(navigator.routes().back());
    // Destroying the pages takes the open model along at once, with no deferred delete to send.
    pages.reset();
    EXPECT_FALSE(appearance);
}

}  // namespace
}  // namespace trivalo::settings::testing
