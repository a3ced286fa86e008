#include "core/theme/chat_wallpaper.h"

namespace trivalo::theme {

QString wallpaperStyleName(WallpaperStyle style) {
    switch (style) {
    case WallpaperStyle::theme: return QStringLiteral("theme");
    case WallpaperStyle::plain: return QStringLiteral("plain");
    case WallpaperStyle::dunes: return QStringLiteral("dunes");
    case WallpaperStyle::tide: return QStringLiteral("tide");
    case WallpaperStyle::ridge: return QStringLiteral("ridge");
    case WallpaperStyle::grove: return QStringLiteral("grove");
    case WallpaperStyle::constellation: return QStringLiteral("constellation");
    case WallpaperStyle::arches: return QStringLiteral("arches");
    case WallpaperStyle::image: return QStringLiteral("image");
    }
    return QStringLiteral("theme");
}

std::optional<WallpaperStyle> wallpaperStyleNamed(const QString& name) {
    for (const WallpaperStyle style : allWallpaperStyles) {
        if (style != WallpaperStyle::image && wallpaperStyleName(style) == name) return style;
    }
    return std::nullopt;
}

QString wallpaperStyleLabel(WallpaperStyle style) {
    switch (style) {
    case WallpaperStyle::theme: return QStringLiteral("Padrão do tema");
    case WallpaperStyle::plain: return QStringLiteral("Fundo liso");
    case WallpaperStyle::dunes: return QStringLiteral("Dunas");
    case WallpaperStyle::tide: return QStringLiteral("Maré");
    case WallpaperStyle::ridge: return QStringLiteral("Serra");
    case WallpaperStyle::grove: return QStringLiteral("Jardim");
    case WallpaperStyle::constellation: return QStringLiteral("Constelações");
    case WallpaperStyle::arches: return QStringLiteral("Arcos");
    case WallpaperStyle::image: return QStringLiteral("Imagem pessoal");
    }
    return {};
}

ChatWallpaperPreference::~ChatWallpaperPreference() = default;

}  // namespace trivalo::theme
