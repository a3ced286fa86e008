/*
 * Builds wallpaper galleries that follow one account's state, and pushes the page that shows the
 * full one. A derived provider joins the local history owner with the account's wallpaper, and a
 * subscription forwards its values to the gallery's update. Choices go the other way, through the
 * preference's controller. The compact gallery's button leads to openChatWallpaperPage, which
 * calls the same factory again for a full gallery and hands that one over to the page.
 */
#include "features/settings/presentation/chat_wallpaper_gallery_sources.h"

#include "core/navigation/messenger.h"
#include "core/navigation/navigator.h"
#include "core/navigation/route.h"
#include "core/platform/platform_providers.h"
#include "core/state/provider_container.h"
#include "core/state/subscription.h"
#include "features/conversations/application/local_history_providers.h"

#include <QUrl>

namespace trivalo::settings {

namespace {

using theme::ChatWallpaper;
using theme::WallpaperStyle;

const QUrl pageComponent(QStringLiteral("qrc:/qt/qml/Trivalo/Settings/ChatWallpaperPage.qml"));

// What a gallery shows: whether its account owns the local history and, only then, the
// account's wallpaper, which watching keeps alive.
struct GalleryInputs {
    bool owns = false;
    ChatWallpaper wallpaper;
    friend bool operator==(const GalleryInputs&, const GalleryInputs&) = default;
};

const state::ProviderFamily<GalleryInputs, QString> galleryInputsProvider{
    [](state::Ref& ref, const QString& userId) {
        GalleryInputs inputs;
        const auto owner = ref.watch(conversations::localHistoryOwnerProvider);
        // An empty id owns nothing, even if the owner's id were empty too. With owner "a", a
        // gallery for "b" gets owns = false.
        inputs.owns = owner.has_value() && !userId.isEmpty() && owner->userId == userId;
        // Watched only under ownership, so a gallery of another account neither loads nor keeps
        // alive that wallpaper; its inputs carry a default one.
        if (inputs.owns) inputs.wallpaper = ref.watch(theme::chatWallpaperProvider(userId));
        return inputs;
    },
    {.name = QStringLiteral("chatWallpaperGalleryInputs"), .autoDispose = true}};

// Holds the gallery's subscription; a child of the gallery, so it ends with it.
class Following final : public QObject {
public:
    using QObject::QObject;
    state::Subscription subscription;
};

}  // namespace

std::unique_ptr<ChatWallpaperGalleryModel> makeChatWallpaperGallery(const ChatWallpaperGalleryHost& host,
                                                                    QString userId, bool compact, QObject* parent) {
    state::ProviderContainer* container = host.container;
    auto* picker = new PlatformWallpaperImagePicker(container->read(platform::filePickerProvider));
    ChatWallpaperGalleryModel::Sources sources;
    sources.select = [container, userId](WallpaperStyle style, std::optional<QString> imagePath) {
        // The preference keeps itself alive while a choice runs, so leaving the page mid-choice
        // still stores it.
        return container->read(theme::chatWallpaperProvider(userId).controller).select(style, std::move(imagePath));
    };
    sources.picker = picker;
    sources.showNotice = [messenger = host.messenger](const QString& text) {
        if (messenger) messenger->showSnackBar(text);
    };
    // The full gallery leaves this empty, so its page cannot push a second copy of itself. The
    // host is captured by value because the caller's reference may be gone when the button is
    // pressed.
    if (compact) {
        sources.openGallery = [host, userId] { openChatWallpaperPage(host, userId); };
    }

    auto gallery = std::make_unique<ChatWallpaperGalleryModel>(userId, compact, std::move(sources), parent);
    // Sources needs the picker before the gallery exists and holds it as a raw pointer; parenting
    // it here ties its life to the gallery.
    picker->setParent(gallery.get());
    auto* following = new Following(gallery.get());
    following->subscription = container->listen(
        galleryInputsProvider(userId),
        [gallery = QPointer(gallery.get())](const std::optional<GalleryInputs>&, const GalleryInputs& inputs) {
            if (gallery) gallery->update(inputs.owns, inputs.wallpaper);
        },
        true);
    return gallery;
}

async::Future<QVariant> openChatWallpaperPage(const ChatWallpaperGalleryHost& host, QString userId) {
    // Checked before a gallery is made, so there is nothing to clean up on this path.
    if (!host.navigator) return async::Future<QVariant>::ready(QVariant());
    // From here no smart pointer owns the gallery, and the route carries just a plain QObject
    // pointer. The release callback below covers the case where it never gets a parent.
    ChatWallpaperGalleryModel* gallery = makeChatWallpaperGallery(host, userId, false).release();
    navigation::Route route(QStringLiteral("chat-wallpaper"), pageComponent,
                            {{QStringLiteral("gallery"), QVariant::fromValue<QObject*>(gallery)},
                             {QStringLiteral("navigator"), QVariant::fromValue<QObject*>(host.navigator.data())}});
    auto closed = host.navigator->push(route);
    // A page that was shown took the gallery; otherwise nobody did, and it goes with its route.
    const auto release = [gallery = QPointer(gallery)] {
        if (gallery && gallery->parent() == nullptr) gallery->deleteLater();
    };
    // Both outcomes release, so a route that ends in an error does not leave a parentless gallery
    // behind.
    closed.then([release](const QVariant&) { release(); }, [release](std::exception_ptr) { release(); });
    return closed;
}

}  // namespace trivalo::settings
