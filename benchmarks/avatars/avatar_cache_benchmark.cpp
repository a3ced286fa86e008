/*
 * Times two lookups in the avatar cache: a peek at a 50 KB entry held in memory, and a read of a
 * 200 KB entry after memory is cleared. Each writes its entry and pumps the fake clock before the
 * timed loop starts.
 */
#include "features/profile/data/avatar_image_cache.h"
#include "support/fake_clock.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QTemporaryDir>

namespace {

using trivalo::profile::AvatarImageCache;
using trivalo::profile::AvatarImageData;

const QString key = QString(64, u'a');

// Drives a read to its end by pumping before and after the callback is attached; a future still
// pending then gives nullopt, the same as a miss.
std::optional<AvatarImageData> settle(trivalo::async::FakeClock& clock,
                                      trivalo::async::Future<std::optional<AvatarImageData>> future) {
    clock.pump();
    std::optional<AvatarImageData> value;
    future.then([&](const std::optional<AvatarImageData>& image) { value = image; });
    clock.pump();
    return value;
}

void BM_MemoryPeek50KB(benchmark::State& state) {
    QTemporaryDir support;
    trivalo::async::FakeClock clock(QDateTime::currentDateTimeUtc());
    AvatarImageCache cache(support.path(), clock);
    auto writing = cache.write(key, {QByteArray(50 * 1024, 'x'), QStringLiteral("image/png")}, [] { return true; });
    clock.pump();
    for (auto _ : state) benchmark::DoNotOptimize(cache.peek(key));
}
BENCHMARK(BM_MemoryPeek50KB);

void BM_DiskRead200KB(benchmark::State& state) {
    QTemporaryDir support;
    trivalo::async::FakeClock clock(QDateTime::currentDateTimeUtc());
    AvatarImageCache cache(support.path(), clock);
    auto writing = cache.write(key, {QByteArray(200 * 1024, 'x'), QStringLiteral("image/png")}, [] { return true; });
    clock.pump();
    for (auto _ : state) {
        // Without this, later reads could be answered from memory; its own cost counts in the
        // measured time.
        cache.clearMemory();
        benchmark::DoNotOptimize(settle(clock, cache.read(key)));
    }
}
BENCHMARK(BM_DiskRead200KB)->Unit(benchmark::kMicrosecond);

}  // namespace
