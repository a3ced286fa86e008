/*
 * Measures normalizeWallpaperImage on a generated 24-megapixel JPEG, from file path to returned
 * bytes. The picture is drawn and saved once, before the timed loop, and later repetitions reuse
 * it.
 */
#include "core/theme/chat_wallpaper.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace trivalo::theme {
namespace {

constexpr int kRepetitions = 7;

// A 6000x4000 JPEG with gradients and fine detail, so the decoder meets something closer to a
// photo than a flat fill (which decodes unrealistically fast).
const QString& photoPath() {
    // Declared before the path because the initialiser below writes into this folder; it is
    // deleted with its contents at program exit.
    static QTemporaryDir folder;
    static const QString path = [] {
        QImage image(6000, 4000, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient sky(0, 0, 6000, 4000);
        sky.setColorAt(0, QColor(30, 60, 140));
        sky.setColorAt(0.5, QColor(230, 150, 80));
        sky.setColorAt(1, QColor(20, 90, 40));
        painter.fillRect(image.rect(), sky);
        // A fixed seed repeats the same sequence of colours and coordinates in each run, which
        // keeps timings comparable.
        QRandomGenerator random(7);
        for (int i = 0; i < 20000; ++i) {
            painter.setPen(QColor::fromRgb(random.generate() | 0xff000000u));
            painter.drawLine(random.bounded(6000), random.bounded(4000), random.bounded(6000), random.bounded(4000));
        }
        // The painter must let go of the image before it is saved.
        painter.end();
        const QString file = folder.filePath(QStringLiteral("photo.jpg"));
        image.save(file, "JPEG", 90);
        return file;
    }();
    return path;
}

void Normalize24MegapixelJpeg(benchmark::State& state) {
    const QString& path = photoPath();
    for (auto _ : state) {
        const QByteArray png = normalizeWallpaperImage(path);
        benchmark::DoNotOptimize(png.size());
    }
}

// One call per repetition, seven in all, so the spread between single calls shows in the
// aggregates.
BENCHMARK(Normalize24MegapixelJpeg)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->UseRealTime();

}  // namespace
}  // namespace trivalo::theme
