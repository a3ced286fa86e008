#pragma once

#include "core/async/completer.h"
#include "features/settings/presentation/chat_wallpaper_gallery_model.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <memory>

namespace trivalo::navigation {
class Messenger;
class Navigator;
}  // namespace trivalo::navigation
namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::settings {

// Where a gallery reads and shows things: the container of the local history owner and of the
// account wallpapers (it must outlive every gallery made from it), the navigator the full page is
// pushed on (none: "Ver galeria" does nothing) and the messenger that shows its failures.
struct ChatWallpaperGalleryHost {
    state::ProviderContainer* container = nullptr;
    QPointer<navigation::Navigator> navigator;
    QPointer<navigation::Messenger> messenger;
};

// A gallery of `userId`'s wallpaper, compact (the appearance page's strip, whose "Ver galeria"
// pushes the full page) or full. While it lives it follows the local history owner and, while
// the account owns it, keeps the account's wallpaper alive and shows it. A choice keeps the
// account's wallpaper alive until it ends, so leaving the page never drops it half-way.
std::unique_ptr<ChatWallpaperGalleryModel> makeChatWallpaperGallery(const ChatWallpaperGalleryHost& host,
                                                                    QString userId, bool compact,
                                                                    QObject* parent = nullptr);

// Pushes the full gallery page of `userId` on the host's navigator; completes when the page
// leaves. The page's gallery lives as long as the page (or until the route leaves, if the page
// was never shown). Completes at once, empty, without a navigator.
async::Future<QVariant> openChatWallpaperPage(const ChatWallpaperGalleryHost& host, QString userId);

}  // namespace trivalo::settings
