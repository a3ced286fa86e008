/*
 * Defines the identity-scoped provider with a builder that returns null, so whoever reads it has
 * to handle a missing store.
 */
#include "features/conversations/application/sticker_favorites.h"

namespace trivalo::conversations {

const state::Provider<std::shared_ptr<StickerFavorites>> stickerFavoritesProvider{
    [](state::Ref&) -> std::shared_ptr<StickerFavorites> { return nullptr; },
    {.name = QStringLiteral("stickerFavorites"), .scope = state::ScopeKind::Identity}};

}  // namespace trivalo::conversations
