/*
 * Runs the wallpaper galleries over the app's providers and looks at the far ends: the stored
 * preference, the picture file, the messenger's text and the navigator's route.
 * makeChatWallpaperGallery connects a gallery to the harness through a host of three pointers, and
 * a stored choice comes back to the galleries through the container they share. The signed-in
 * owner is a plain field that takes effect through setOwner. After a step the fake clock is pumped
 * so that the providers and the running choice can catch up.
 */
#include "features/settings/presentation/chat_wallpaper_gallery_sources.h"

#include "core/navigation/messenger.h"
#include "core/navigation/navigator.h"
#include "core/state/provider_container.h"
#include "core/theme/appearance_providers.h"
#include "core/theme/chat_wallpaper.h"
#include "features/conversations/application/local_history_providers.h"
#include "core/platform/platform_providers.h"
#include "support/fake_clock.h"
#include "support/fake_file_picker.h"
#include "support/fake_preferences.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace trivalo::settings {
namespace {

using theme::WallpaperStyle;
using Owner = std::optional<auth::StoredAuthenticatedSession>;

// The galleries over the app's real providers: the account's preference on fake preferences and a
// temporary support folder, the local history owner as the test sets it.
struct SourcesHarness {
    // The order of the members matters: the container's overrides use the folder, the preferences,
    // the files and ownerValue, and host points to the container, the navigator and the messenger,
    // so these stand above their users.
    async::FakeClock clock;
    QTemporaryDir support;
    std::shared_ptr<platform::FakePreferences> preferences = std::make_shared<platform::FakePreferences>();
    // Kept here as well as in the container, so that a test can see the requests and answer them.
    std::shared_ptr<platform::FakeFilePicker> files = std::make_shared<platform::FakeFilePicker>();
    Owner owner = auth::StoredAuthenticatedSession{QStringLiteral("u-1"), 1};
    // Reads the field when it is computed and does not notice later changes to it; setOwner has to
    // invalidate it.
    state::Provider<Owner> ownerValue{[this](state::Ref&) { return owner; }, {.name = QStringLiteral("testOwner")}};
    // The history owner watches ownerValue, so invalidating that one provider is enough to reach
    // the galleries.
    state::ProviderContainer container{{
        state::overrideWithValue(theme::appearanceStorageProvider, preferences),
        state::overrideWithValue(platform::filePickerProvider, std::shared_ptr<platform::FilePicker>(files)),
        state::overrideWithValue(theme::wallpaperDirectoryProvider,
                                 std::function<QString()>([path = support.path()] { return path; })),
        state::overrideWith(conversations::localHistoryOwnerProvider,
                            [this](state::Ref& ref) { return ref.watch(ownerValue); }),
    }};
    navigation::Navigator navigator;
    navigation::Messenger messenger{clock};
    ChatWallpaperGalleryHost host{&container, &navigator, &messenger};

    // The field is set before the provider is invalidated, so that the new computation finds the
    // new owner.
    void setOwner(Owner next) {
        owner = std::move(next);
        container.invalidate(ownerValue);
        clock.pump();
    }
    // Rebuilds the key from the prefix and a hash of the API address and the user. It looks up
    // "u-1" whoever the owner is at the moment, and std::get throws if the value is not a text.
    std::optional<QString> stored() const {
        const auto key = QStringLiteral("chat-wallpaper-v1:") +
                         theme::wallpaperAccountHash(config::AppEnvironment::localDefaults().apiBaseUrl.toString(),
                                                     QStringLiteral("u-1"));
        const auto value = preferences->value(key);
        if (!value) return std::nullopt;
        return std::get<QString>(*value);
    }
    // deleteLater just posts an event, and no event loop runs in these tests, so the event is
    // delivered by hand.
    void deleteLaterNow() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

TEST(ChatWallpaperGallerySources, AChoiceIsStoredAndSeenByEveryGalleryOfTheAccount) {
    SourcesHarness h;
    auto strip = makeChatWallpaperGallery(h.host, QStringLiteral("u-1"), true);
    auto page = makeChatWallpaperGallery(h.host, QStringLiteral("u-1"), false);
    h.clock.pump();
    ASSERT_TRUE(strip->ownsPreference());
    EXPECT_EQ(strip->currentStyle(), QStringLiteral("theme"));

    // Chosen on the page but checked on the strip too, which can learn of it only through the
    // shared container.
    page->choose(QStringLiteral("dunes"));
    h.clock.pump();
    EXPECT_FALSE(page->busy());
    EXPECT_EQ(h.stored(), QStringLiteral("dunes"));
    EXPECT_EQ(strip->currentStyle(), QStringLiteral("dunes"));
    EXPECT_EQ(page->currentStyle(), QStringLiteral("dunes"));
    EXPECT_FALSE(h.messenger.visible());
}

TEST(ChatWallpaperGallerySources, LeavingThePageWhileAChoiceRunsStillStoresIt) {
    SourcesHarness h;
    auto page = makeChatWallpaperGallery(h.host, QStringLiteral("u-1"), false);
    h.clock.pump();
    page->choose(QStringLiteral("grove"));
    // The gallery goes before the clock is pumped, so whatever the choice still has to do is done
    // without it.
    page.reset();
    h.clock.pump();
    EXPECT_EQ(h.stored(), QStringLiteral("grove"));
    // Nobody watches the account any more once the choice is over.
    h.container.sweep();
    // sweep drops providers that nobody uses. If this one were still held, something would have
    // gone on watching after the choice ended.
    EXPECT_FALSE(h.container.holds(theme::chatWallpaperProvider(QStringLiteral("u-1"))));
}

TEST(ChatWallpaperGallerySources, ARefusedWriteShowsTheFixedTextAndAnotherOwnerEmptiesTheGallery) {
    SourcesHarness h;
    auto strip = makeChatWallpaperGallery(h.host, QStringLiteral("u-1"), true);
    h.clock.pump();
    // Switched on after the gallery has settled, so the refusal meets the choice below.
    h.preferences->failAllWrites(true);
    strip->choose(QStringLiteral("tide"));
    h.clock.pump();
    EXPECT_EQ(h.messenger.text(), QStringLiteral("Não foi possível aplicar o papel de parede. Tente novamente."));
    // A refused write must not look like a success: the current style stays what it was.
    EXPECT_EQ(strip->currentStyle(), QStringLiteral("theme"));
    EXPECT_FALSE(strip->busy());

    // The gallery still belongs to "u-1", so a session of "u-2" leaves it empty and unable to
    // choose.
    h.setOwner(auth::StoredAuthenticatedSession{QStringLiteral("u-2"), 1});
    EXPECT_FALSE(strip->ownsPreference());
    EXPECT_TRUE(strip->stripItems().empty());
    // The gallery stops holding the account it no longer shows.
    h.container.sweep();
    EXPECT_FALSE(h.container.holds(theme::chatWallpaperProvider(QStringLiteral("u-1"))));
    // Nobody signed in counts the same as somebody else.
    h.setOwner(std::nullopt);
    EXPECT_FALSE(strip->ownsPreference());
}

TEST(ChatWallpaperGallerySources, APictureChosenInTheDialogBecomesTheWallpaperAndUnusableOnesOrNoDialogSayWhy) {
    SourcesHarness h;
    QTemporaryDir home;
    const QString picture = home.filePath(QStringLiteral("mar.png"));
    // A picture that can really be decoded, unlike the empty file below, which has a fitting name
    // but no content.
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(picture));
    const QString empty = home.filePath(QStringLiteral("vazio.png"));
    // Opening for writing creates the file, and the temporary QFile closes it at the end of the
    // statement.
    QFile(empty).open(QIODevice::WriteOnly);

    auto page = makeChatWallpaperGallery(h.host, QStringLiteral("u-1"), false);
    h.clock.pump();
    struct Case {
        const char* what;
        bool dialogShown;
        QString chosen;  // the path the dialog answers; empty: an entry that is no local file
        QString notice;  // empty: the picture is applied
    };
    // One page goes through the cases in turn. The usable picture comes last, since the checks
    // after the loop look at the wallpaper it leaves.
    const Case cases[] = {
        {"no dialog can be shown", false, {}, QStringLiteral("Não foi possível abrir a escolha de ficheiros.")},
        {"an entry that is no local file", true, {}, QStringLiteral("Não foi possível abrir esta imagem.")},
        {"an empty file", true, empty, QStringLiteral("Escolha uma imagem de até 32 MB.")},
        {"a picture", true, picture, QString()},
    };
    for (const Case& c : cases) {
        // Removes the notice of the case before, which could otherwise pass for this one's.
        h.messenger.clearAll();
        h.files->unavailable = !c.dialogShown;
        h.files->requests.clear();
        page->choose(QStringLiteral("image"));
        // The request is recorded even when no dialog can be shown, so these checks hold for the
        // first case too.
        ASSERT_EQ(h.files->requests.size(), 1u) << c.what;
        EXPECT_FALSE(h.files->requests[0].multiple) << c.what;
        EXPECT_EQ(h.files->requests[0].nameFilters, PlatformWallpaperImagePicker::nameFilters()) << c.what;
        h.files->answer({c.chosen});
        h.clock.pump();
        EXPECT_FALSE(page->busy()) << c.what;
        // A messenger that shows nothing is turned into an empty text, which is what the case with
        // the usable picture expects.
        EXPECT_EQ(h.messenger.visible() ? h.messenger.text() : QString(), c.notice) << c.what;
    }
    EXPECT_EQ(page->currentStyle(), QStringLiteral("image"));
    EXPECT_EQ(page->imageButtonText(), QStringLiteral("Trocar imagem"));
    ASSERT_TRUE(h.stored().has_value());
    // The value stored begins with "image-" and is not the chosen path. The file in use lies in
    // the support folder's wallpapers, so the wallpaper does not depend on the picture in home.
    EXPECT_TRUE(h.stored()->startsWith(QStringLiteral("image-")));
    EXPECT_TRUE(QFileInfo(page->currentImageFile()).isFile());
    EXPECT_TRUE(page->currentImageFile().startsWith(h.support.path() + QStringLiteral("/wallpapers/")));
}

TEST(ChatWallpaperGallerySources, ViewGalleryPushesThePageWhoseGalleryGoesWithIt) {
    SourcesHarness h;
    // Gives the pop below a page to return to, and makes the depth 2 once the gallery page is
    // open.
    h.navigator.push(navigation::Route(QStringLiteral("home"), QUrl(QStringLiteral("qrc:/home.qml"))));
    auto strip = makeChatWallpaperGallery(h.host, QStringLiteral("u-1"), true);
    h.clock.pump();
    strip->openGallery();
    h.clock.pump();
    ASSERT_EQ(h.navigator.depth(), 2);
    const navigation::Route route = *h.navigator.current();
    EXPECT_EQ(route.component(), QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Settings/ChatWallpaperPage.qml")));
    // A QPointer turns null when its object is deleted, so the last check can tell that the
    // gallery is gone without touching it.
    QPointer<ChatWallpaperGalleryModel> page =
        qobject_cast<ChatWallpaperGalleryModel*>(route.arguments().value(QStringLiteral("gallery")).value<QObject*>());
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->compact());
    EXPECT_EQ(page->userId(), QStringLiteral("u-1"));
    EXPECT_TRUE(page->ownsPreference());

    // A page never shown took no gallery: it goes when its route leaves.
    h.navigator.pop();
    h.clock.pump();
    // The pop and the pump may leave the gallery waiting for its deferred deletion. The copy in
    // route is still alive here and must not keep it.
    h.deleteLaterNow();
    EXPECT_FALSE(page);
}

}  // namespace
}  // namespace trivalo::settings
