#include "features/notifications/application/call_notice_caller.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>

#include <cmath>

namespace {

constexpr qsizetype limit = 5 * 1024 * 1024;

QByteArray jpeg(int width, int height, int quality) {
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(42);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) line[x] = 0xff000000u | (random.generate() & 0xffffffu);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return bytes;
}

// Noise defeats compression, so a picture of a few megapixels comes close to the download's
// 5 MiB limit: grow it towards the limit and keep the largest one that stays within.
QByteArray noisyJpegOfAbout5MiB(int quality) {
    int side = 1200;
    QByteArray best;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QByteArray candidate = jpeg(side * 4 / 3, side, quality);
        if (candidate.size() <= limit && candidate.size() > best.size()) best = candidate;
        if (candidate.size() <= limit && candidate.size() > limit * 97 / 100) break;
        side = int(side * std::sqrt(double(limit) * 0.985 / double(candidate.size())));
    }
    return best;
}

// The argument is the JPEG quality the noise was saved with (a camera's fine setting).
void BM_CallNoticeThumbnailOf5MiBJpeg(benchmark::State& state) {
    const QByteArray avatar = noisyJpegOfAbout5MiB(int(state.range(0)));
    state.counters["bytes"] = double(avatar.size());
    for (auto _ : state) benchmark::DoNotOptimize(trivalo::notifications::callNoticeThumbnail(avatar));
}
BENCHMARK(BM_CallNoticeThumbnailOf5MiBJpeg)->Arg(92)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace
