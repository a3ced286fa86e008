#pragma once

#include "core/state/provider.h"
#include "features/conversations/application/attachments/media_export_controllers.h"
#include "features/conversations/data/media_export/media_export_services.h"

#include <memory>

namespace trivalo::conversations {

// ---- process scope -------------------------------------------------------------------------

// Whether the destination is offered on this desktop: Pictures for photos and videos.
extern const state::Provider<bool> imageGalleryPlatformSupportedProvider;
extern const state::Provider<bool> videoGalleryPlatformSupportedProvider;

// The copy into the user's Pictures folder.
extern const state::Provider<std::shared_ptr<MediaSaveGateway>> imageGalleryGatewayProvider;
extern const state::Provider<std::shared_ptr<MediaSaveGateway>> videoGalleryGatewayProvider;

// ---- session scope (state::ScopeKind::Identity) --------------------------------------------

// The export services over the session's cache: the image service asks the cache itself, the
// video service takes the download manager's file only while its entry is available.
extern const state::Provider<std::shared_ptr<ImageGalleryExporter>> imageGalleryExportServiceProvider;
extern const state::Provider<std::shared_ptr<VideoGalleryExporter>> videoGalleryExportServiceProvider;

// The save states of the session's attachments, one controller per kind.
extern const state::ControllerProvider<ImageGalleryExportController> imageGalleryExportControllerProvider;
extern const state::ControllerProvider<VideoGalleryExportController> videoGalleryExportControllerProvider;

}  // namespace trivalo::conversations
