/*
 * Measures how long one full wallpaper frame takes to paint into an off-screen image, for nine
 * cases in a light and a dark variant. The benchmarks are registered from a table while the
 * program's statics are initialised, and they all run the same paint function with different
 * arguments.
 */
#include "core/theme/chat_wallpaper_layer.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

namespace {

using trivalo::theme::ChatWallpaper;
using trivalo::theme::ChatWallpaperLook;
using trivalo::theme::WallpaperStyle;

// One frame of a style at 1920 × 1080. The picture cache lives across frames as in the layer, so
// the neon case measures drawing the decoded picture, not decoding it.
void paintWallpaper(benchmark::State& state, WallpaperStyle style, bool dark, bool neon, bool rounded) {
    // Allocated once, outside the loop, so frames are painted over one another and allocation
    // isn't timed.
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    const ChatWallpaperLook look{QColor(0xF2, 0xF0, 0xED), QColor(0x6B, 0x65, 0x5E), dark, neon, rounded};
    trivalo::theme::WallpaperPictureCache pictures;
    for (auto _ : state) {
        QPainter painter(&image);
        trivalo::theme::paintChatWallpaper(painter, QSizeF(image.size()), ChatWallpaper{style, {}}, look, pictures);
        // Ends painting inside the timed section, before the pixels are touched.
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void registerAll() {
    const struct {
        const char* name;
        WallpaperStyle style;
        bool neon;
        bool rounded;
    } cases[] = {
        {"theme_rounded_pattern", WallpaperStyle::theme, false, true},
        {"theme_neon_picture", WallpaperStyle::theme, true, true},
        {"plain", WallpaperStyle::plain, false, false},
        {"dunes", WallpaperStyle::dunes, false, false},
        {"tide", WallpaperStyle::tide, false, false},
        {"ridge", WallpaperStyle::ridge, false, false},
        {"grove", WallpaperStyle::grove, false, false},
        {"constellation", WallpaperStyle::constellation, false, false},
        {"arches", WallpaperStyle::arches, false, false},
    };
    for (const auto& c : cases) {
        for (const bool dark : {false, true}) {
            // Gives names such as WallpaperPaint1080p/dunes/dark, which a benchmark filter can
            // pick out.
            const std::string name = std::string("WallpaperPaint1080p/") + c.name + (dark ? "/dark" : "/light");
            // The arguments are copied into the registration, so the local table may go away when
            // this function returns.
            benchmark::RegisterBenchmark(name.c_str(), paintWallpaper, c.style, dark, c.neon, c.rounded)
                ->Unit(benchmark::kMillisecond)
                ->Repetitions(5)
                ->ReportAggregatesOnly(true);
        }
    }
}

// Initialising this constant is what calls registerAll() before main runs; the comma supplies a
// value, as the function returns void.
const bool registered = (registerAll(), true);

}  // namespace
